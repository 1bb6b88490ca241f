#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class TypeKey;
class ValueKey;

// The wire form of a document key: the instance id first, then the runtime id
// of the instance's own concept. It names a key without its key type, so it
// travels between stores and processes; toKey gives it a key type again.
class Key {
public:
  Key() = default;
  Key(const UUId &instanceId, const UUId &conceptRuntimeId)
      : instanceId(instanceId), conceptRuntimeId(conceptRuntimeId) {}

  // A key of typeKey for the concept registered under conceptRuntimeId (the
  // nil id gives the invalid concept); an unregistered concept raises the
  // registry's unregistered-runtime-id error. Whether the concept fits the
  // key type is not checked. A null argument raises
  // ContainerErrors::unexpectedNullValue.
  std::shared_ptr<ValueKey> toKey(const std::shared_ptr<TypeKey> &typeKey,
                                  const std::shared_ptr<Definitions const> &definitions) const;

  bool operator==(const Key &other) const {
    return instanceId == other.instanceId && conceptRuntimeId == other.conceptRuntimeId;
  }
  bool operator!=(const Key &other) const { return !(*this == other); }
  // By instance id, then by concept runtime id.
  bool operator<(const Key &other) const {
    if (instanceId != other.instanceId) {
      return instanceId < other.instanceId;
    }
    return conceptRuntimeId < other.conceptRuntimeId;
  }

  UUId instanceId;
  UUId conceptRuntimeId;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
