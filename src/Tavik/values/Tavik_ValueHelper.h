#pragma once

#include "Tavik_Cxx20Check.h"

// The steps every value class shares: the prelude of equal and compare, the
// code-only type check of the primitive kinds and the checked down-cast.
// Internal to the value classes.

#include "Tavik_ContainerErrors.h"
#include "Tavik_Type.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_Value.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace Tavik::ValueHelper {

inline const std::string &equalContext() {
  static const std::string context = "equal";
  return context;
}

inline const std::string &compareContext() {
  static const std::string context = "compare";
  return context;
}

// The hash of a number value: an integer's value (a signed one sign-extended
// to 64 bits), a float's or double's bits, and 0 for both zeros. Shared by
// the scalars, the numeric arrays and the numbers a vector keeps.
template <class T> uint64_t numberHash(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    if (value == T(0)) {
      return 0;
    }
    if constexpr (sizeof(T) == 4) {
      uint32_t bits;
      std::memcpy(&bits, &value, sizeof(bits));
      return bits;
    } else {
      uint64_t bits;
      std::memcpy(&bits, &value, sizeof(bits));
      return bits;
    }
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<uint64_t>(static_cast<int64_t>(value));
  } else {
    return static_cast<uint64_t>(value);
  }
}

// 0, 1 or 2 as a is below, equal to or above b.
template <class T> int order(const T &a, const T &b) { return a < b ? 0 : (b < a ? 2 : 1); }

// The order of numbers in compare, shared by scalars and numeric arrays. For
// float and double it is total, so that sets and maps stay consistent: a NaN
// equals a NaN and is above every number; +0.0 and -0.0 are equal.
template <class T> int orderNumbers(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    bool aNaN = std::isnan(a), bNaN = std::isnan(b);
    if (aNaN || bNaN) {
      return aNaN && bNaN ? 1 : (aNaN ? 2 : 0);
    }
  }
  return a == b ? 1 : (a < b ? 0 : 2);
}

inline int orderCodes(TypeCode a, TypeCode b) {
  return order(static_cast<uint8_t>(a), static_cast<uint8_t>(b));
}

// Answers when null, identity or the kind decide; nothing when contents must.
inline std::optional<bool> equalPrelude(const Value *self, const ValueConstPtr &other,
                                        const std::string &component) {
  if (!other) {
    throw ContainerErrors::unexpectedNullValue(component, equalContext());
  }
  if (other.get() == self) {
    return true;
  }
  if (other->code() != self->code()) {
    return false;
  }
  return std::nullopt;
}

// The refusal of a null operand of compare, out of line, so that the prelude
// is inlined into each compare whole: an answer returned through memory would
// stall every comparison of a set or map search.
[[noreturn, gnu::cold, gnu::noinline]] inline void refuseNullCompared(const std::string &component) {
  throw ContainerErrors::unexpectedNullValue(component, compareContext());
}

[[gnu::always_inline]] inline std::optional<int> comparePrelude(const Value *self, const ValueConstPtr &other,
                                                                const std::string &component) {
  if (!other) [[unlikely]] {
    refuseNullCompared(component);
  }
  if (other.get() == self) {
    return 1;
  }
  if (other->code() != self->code()) {
    return orderCodes(self->code(), other->code());
  }
  return std::nullopt;
}

// The expected type must be given; a value fits when the code matches.
inline void checkCode(const Value *self, const std::string &component, const std::string &context,
                      Type *expected) {
  if (!expected) {
    throw TypeErrors::unexpectedNullType(component, context);
  }
  if (expected->typeCode != self->code()) {
    throw TypeErrors::unexpectedType(component, context, self->type(), expected);
  }
}

// Code and runtime id must both match: the rule of values holding a type.
inline void checkCodeAndId(const Value *self, const std::string &component, const std::string &context,
                           Type *expected) {
  checkCode(self, component, context, expected);
  if (expected->runtimeId != self->type()->runtimeId) {
    throw TypeErrors::unexpectedType(component, context, self->type(), expected);
  }
}

// The same for a value that holds its type object as own: the type is looked
// at in place, without a shared pointer made for it.
inline void checkCodeAndId(const Value *self, const Type &own, const std::string &component,
                           const std::string &context, Type *expected) {
  checkCode(self, component, context, expected);
  if (expected != &own && expected->runtimeId != own.runtimeId) {
    throw TypeErrors::unexpectedType(component, context, self->type(), expected);
  }
}

// Two types are the same type when they are one object or share code and id;
// otherwise they order by code, then by runtime id.
inline int orderTypes(const Type &a, const Type &b) {
  if (&a == &b) {
    return 1;
  }
  if (a.typeCode != b.typeCode) {
    return orderCodes(a.typeCode, b.typeCode);
  }
  return a.runtimeId.compare(b.runtimeId);
}

template <class T>
std::shared_ptr<T> cast(const ValuePtr &value, TypeCode code, const std::string &component,
                        const std::string &word) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(component, "cast");
  }
  if (value->code() != code) {
    throw TypeErrors::unexpectedType(component, "cast", value->type(), word);
  }
  return std::static_pointer_cast<T>(value);
}

// The same, taking over a temporary pointer instead of copying it.
template <class T>
std::shared_ptr<T> cast(ValuePtr &&value, TypeCode code, const std::string &component,
                        const std::string &word) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(component, "cast");
  }
  if (value->code() != code) {
    throw TypeErrors::unexpectedType(component, "cast", value->type(), word);
  }
  return std::static_pointer_cast<T>(std::move(value));
}

template <class T>
std::shared_ptr<T const> cast(const ValueConstPtr &value, TypeCode code, const std::string &component,
                              const std::string &word) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(component, "cast");
  }
  if (value->code() != code) {
    throw TypeErrors::unexpectedType(component, "cast", value->type(), word);
  }
  return std::static_pointer_cast<T const>(value);
}

} // namespace Tavik::ValueHelper
