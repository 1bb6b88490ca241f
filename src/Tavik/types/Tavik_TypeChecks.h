#pragma once

#include "Tavik_Cxx20Check.h"

// Checks shared by the type factories. Internal to the type classes.

#include "Tavik_Type.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeHelper.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik::TypeChecks {

// Null arguments are refused, never dereferenced.
inline void requireType(const std::string &component, const std::string &operation,
                        const std::shared_ptr<Type> &type) {
  if (!type) {
    throw TypeErrors::unexpectedNullType(component, operation);
  }
}

// Containers hold values, and abstractions have none: a key to them is what a
// container holds instead.
inline void refuseAbstraction(const std::string &component, const std::shared_ptr<Type> &type) {
  requireType(component, "make", type);
  if (TypeHelper::isAbstraction(type->typeCode)) {
    throw TypeErrors::expectedAbstractionKey(component, "make", type);
  }
}

// The depth of the deepest of types, 0 for none.
inline uint32_t deepest(const std::vector<std::shared_ptr<Type>> &types) {
  uint32_t depth = 0;
  for (const auto &type : types)
    depth = type && type->depth > depth ? type->depth : depth;
  return depth;
}

// The footprint of a tuple of types: the sum of theirs, at least a slot.
inline uint64_t footprintSum(const std::vector<std::shared_ptr<Type>> &types) {
  uint64_t sum = 0;
  for (const auto &type : types)
    sum = type ? Type::footprintSum(sum, type->footprint) : sum;
  return sum < Type::SlotBytes ? Type::SlotBytes : sum;
}

template <class T>
std::shared_ptr<T> cast(const std::shared_ptr<Type> &type, TypeCode code, const std::string &component,
                        const std::string &kindWord) {
  requireType(component, "cast", type);
  if (type->typeCode != code) {
    throw TypeErrors::unexpectedType(component, "cast", type, kindWord);
  }
  return std::static_pointer_cast<T>(type);
}

} // namespace Tavik::TypeChecks
