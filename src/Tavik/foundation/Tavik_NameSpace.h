#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace Tavik {

// A namespace of user types: an identity and a display name. The id alone
// decides identity (equality, order, hash); the name only serves text forms.
// The global namespace has the nil id; its name is never looked at.
class NameSpace {
public:
  NameSpace() = default;
  NameSpace(const UUId &uuid, std::string name) : uuid(uuid), name(std::move(name)) {}

  static NameSpace Global() { return NameSpace(); }

  bool isGlobal() const { return !uuid.isValid(); }

  // name + "::" + the given name, or the bare name in the global namespace.
  std::string representation(const std::string &name) const;
  // The bare name when seen from this same namespace, else the qualified one.
  std::string representationIn(const NameSpace &other, const std::string &name) const;

  bool operator<(const NameSpace &other) const { return uuid < other.uuid; }
  bool operator==(const NameSpace &other) const { return uuid == other.uuid; }
  bool operator!=(const NameSpace &other) const { return uuid != other.uuid; }

  uint64_t hash() const { return uuid.hash(); }

  UUId uuid;
  std::string name;
};

} // namespace Tavik

template <> struct std::hash<Tavik::NameSpace> {
  size_t operator()(const Tavik::NameSpace &nameSpace) const noexcept {
    return static_cast<size_t>(nameSpace.hash());
  }
};
