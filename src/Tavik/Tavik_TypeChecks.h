#pragma once

// Checks shared by the type factories. Internal to the type classes.

#include "Tavik_Type.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeHelper.h"

#include <memory>
#include <string>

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
