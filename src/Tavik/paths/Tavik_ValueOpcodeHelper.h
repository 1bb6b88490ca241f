#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ValueOpcode.h"

#include <memory>
#include <string>

namespace Tavik {

class Path;
class Value;
class ValueMap;
class ValueSet;
class ValueStructure;

// The opcodes that turn one document into another.
class ValueOpcodeHelper {
public:
  ValueOpcodeHelper() = delete;

  // Opcodes, all with key, that replayed onto a copy of from give to; none
  // when the two are equal. Sets and maps are diffed element by element,
  // structures field by field (nested structures only when recursive, sets
  // and maps that are fields always), everything else is replaced whole. The
  // same two values always give the same opcodes in the same order. from and
  // to must have one type: a set, map or structure of another type raises
  // TypeErrors::unexpectedType.
  static ValueOpcodes diff(const ValueOpcodeKey &key, const std::shared_ptr<const Value> &from,
                           const std::shared_ptr<const Value> &to, bool recursive);

private:
  static void diffSet(const ValueOpcodeKey &key, const std::shared_ptr<const Path> &path,
                      const std::shared_ptr<const ValueSet> &from, const std::shared_ptr<const ValueSet> &to,
                      ValueOpcodes &opcodes);
  static void diffMap(const ValueOpcodeKey &key, const std::shared_ptr<const Path> &path,
                      const std::shared_ptr<const ValueMap> &from, const std::shared_ptr<const ValueMap> &to,
                      ValueOpcodes &opcodes);
  static void diffStructure(const ValueOpcodeKey &key, const std::shared_ptr<const Path> &path,
                            const std::shared_ptr<const ValueStructure> &from,
                            const std::shared_ptr<const ValueStructure> &to, bool recursive,
                            ValueOpcodes &opcodes);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
