#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_ValueOpcode.h"

#include <memory>
#include <set>
#include <string>

namespace Tavik {

class CommitMutableState;
class CommitState;
class Path;
class Type;
class Value;
class ValueProgram;

// The blob ids that values refer to.
class BlobIdCollector {
public:
  BlobIdCollector() = delete;

  // Whether a value of the type can hold a blob id: blob_id and any, and every
  // type that contains one through an element, key, member or field type.
  // Keys, concepts, clubs, enumerations, vec and mat never do. Never fails.
  static bool useBlobId(const std::shared_ptr<Type> &type);

  // The distinct valid ids that the input refers to, in id order; the
  // all-zero id never shows. Only what the types say can hold an id is
  // opened, walked with an explicit stack. A null input raises
  // ContainerErrors::unexpectedNullValue.
  static std::set<BlobId> collect(const std::shared_ptr<Value const> &value);
  // The values that the path's components hold.
  static std::set<BlobId> collect(const std::shared_ptr<Path const> &path);
  // Each opcode's path, then its payload.
  static std::set<BlobId> collect(const ValueOpcodes &opcodes);
  static std::set<BlobId> collect(const std::shared_ptr<ValueProgram const> &program);
  // The programs of every evaluation action of the state, enabled or not.
  static std::set<BlobId> collect(const std::shared_ptr<CommitState const> &state);
  // The opcodes recorded by the mutable state.
  static std::set<BlobId> collect(const std::shared_ptr<CommitMutableState const> &state);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
