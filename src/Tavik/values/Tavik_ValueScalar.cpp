/*
 * Implements the boxed bool and number values: how they are made or shared, cast, described,
 * hashed, compared for equality and ordered. Bool is written out by hand around two shared
 * instances, while the ten number classes get the same set of members from one macro, differing
 * only in payload, type object and word. Text is built in layers, description wrapping
 * representation and descriptionIn returning description. Equality and ordering both ask a
 * ValueHelper prelude first and look at the payloads only when it leaves the matter open.
 */
#include "Tavik_ValueScalar.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueHelper.h"

#include <cstring>
#include <type_traits>

namespace Tavik {

namespace {

// The payload's kind picks the branch at compile time, so each number class compiles only the
// conversion it needs. The integer branches widen to 64 bits with the sign kept or absent as in
// the payload: an int8_t of -5 gives "-5" and a uint8_t of 200 gives "200", a number and not a
// character.
template <class T> std::string numberText(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    return StringHelper::str(value);
  } else if constexpr (std::is_signed_v<T>) {
    return std::to_string(static_cast<int64_t>(value));
  } else {
    // Unsigned payloads need their own branch: the largest uint64_t, 18446744073709551615, would
    // come out as "-1" through the signed one.
    return std::to_string(static_cast<uint64_t>(value));
  }
}

} // namespace

// bool

namespace {
// Handed to ValueHelper by cast, equal and compare; checkType passes on its caller's component
// instead.
const std::string BoolComponent = "Tavik.ValueBool";
}

// Made on the first call and kept until the program ends; the language makes that first
// initialisation safe when several threads race to it. Every caller gets the same object, so a
// change to its payload would show in all holders.
std::shared_ptr<ValueBool> ValueBool::True() {
  static const std::shared_ptr<ValueBool> value = std::make_shared<ValueBool>(Token(), true);
  return value;
}

std::shared_ptr<ValueBool> ValueBool::False() {
  static const std::shared_ptr<ValueBool> value = std::make_shared<ValueBool>(Token(), false);
  return value;
}

// Picks one of the two shared instances and allocates nothing once both exist: reading a thousand
// bools one by one through here makes at most two ValueBool objects.
std::shared_ptr<ValueBool> ValueBool::from(bool value) { return value ? True() : False(); }

std::shared_ptr<ValueBool> ValueBool::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueBool>(value, TypeCode::Bool, BoolComponent, Lexicon::Bool);
}

std::shared_ptr<Type> ValueBool::type() const { return TypeBool::Instance(); }

// The component and context are the caller's, so the check runs under the name of the operation
// that asked for it.
void ValueBool::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCode(this, component, context, expected);
}

std::string ValueBool::representation() const { return value ? "true" : "false"; }

std::string ValueBool::description() const { return StringHelper::typed(representation(), Lexicon::Bool); }

// The text of a bool holds nothing that depends on a namespace, so the argument is ignored.
std::string ValueBool::descriptionIn(const NameSpace &) const { return description(); }

// Agrees with equal: equal payloads give equal hashes, 1 for true and 0 for false.
std::size_t ValueBool::hash() const { return value ? 1 : 0; }

bool ValueBool::equal(const std::shared_ptr<Value const> &other) const {
  // The condition tests whether the prelude reached an answer, not what the answer is: a decided
  // false enters the branch too and is returned.
  if (auto decided = ValueHelper::equalPrelude(this, other, BoolComponent)) {
    return *decided;
  }
  // The static_cast checks nothing at run time. It is valid only for a ValueBool, so the prelude
  // has to settle null and values of other classes before this line.
  return value == static_cast<const ValueBool &>(*other).value;
}

int ValueBool::compare(const std::shared_ptr<Value const> &other) const {
  // As in equal, a decided 0 still counts as an answer and is returned here, and the unchecked
  // cast below relies on the prelude in the same way.
  if (auto decided = ValueHelper::comparePrelude(this, other, BoolComponent)) {
    return *decided;
  }
  return ValueHelper::order(value, static_cast<const ValueBool &>(*other).value);
}

// numbers

#define TAVIK_DEFINE_VALUE_NUMBER(ClassName, Payload, TypeClass, Word)                                       \
  namespace {                                                                                                \
  const std::string ClassName##Component = "Tavik." #ClassName;                                              \
  }                                                                                                          \
                                                                                                             \
  std::shared_ptr<ClassName> ClassName::Zero() {                                                             \
    static const std::shared_ptr<ClassName> value = make(Payload(0));                                        \
    return value;                                                                                            \
  }                                                                                                          \
                                                                                                             \
  std::shared_ptr<ClassName> ClassName::One() {                                                              \
    static const std::shared_ptr<ClassName> value = make(Payload(1));                                        \
    return value;                                                                                            \
  }                                                                                                          \
                                                                                                             \
  std::shared_ptr<ClassName> ClassName::_checkedCast(const std::shared_ptr<Value> &value) {                  \
    return ValueHelper::cast<ClassName>(value, TypeCode::Word, ClassName##Component, Lexicon::Word);         \
  }                                                                                                          \
                                                                                                             \
  std::shared_ptr<Type> ClassName::type() const { return TypeClass::Instance(); }                            \
                                                                                                             \
  void ClassName::checkType(const std::string &component, const std::string &context, Type *expected)        \
      const {                                                                                                \
    ValueHelper::checkCode(this, component, context, expected);                                              \
  }                                                                                                          \
                                                                                                             \
  std::string ClassName::representation() const { return numberText(value); }                                \
                                                                                                             \
  std::string ClassName::description() const {                                                               \
    return StringHelper::typed(representation(), Lexicon::Word);                                             \
  }                                                                                                          \
                                                                                                             \
  std::string ClassName::descriptionIn(const NameSpace &) const { return description(); }                    \
                                                                                                             \
  std::size_t ClassName::hash() const { return ValueHelper::numberHash(value); }                             \
                                                                                                             \
  bool ClassName::equal(const std::shared_ptr<Value const> &other) const {                                   \
    if (auto decided = ValueHelper::equalPrelude(this, other, ClassName##Component)) {                       \
      return *decided;                                                                                       \
    }                                                                                                        \
    return value == static_cast<const ClassName &>(*other).value;                                            \
  }                                                                                                          \
                                                                                                             \
  int ClassName::compare(const std::shared_ptr<Value const> &other) const {                                  \
    if (auto decided = ValueHelper::comparePrelude(this, other, ClassName##Component)) {                     \
      return *decided;                                                                                       \
    }                                                                                                        \
    return ValueHelper::orderNumbers(value, static_cast<const ClassName &>(*other).value);                   \
  }

// The last argument serves twice, as the TypeCode and as the Lexicon entry, so both must exist
// under that word. Beyond the prelude, float and double payloads are compared with ==: 0.0 equals
// -0.0, which obliges numberHash to give both the same hash, and NaN differs from NaN. Ordering
// goes through orderNumbers, where bool uses order.
TAVIK_DEFINE_VALUE_NUMBER(ValueUInt8, std::uint8_t, TypeUInt8, UInt8)
TAVIK_DEFINE_VALUE_NUMBER(ValueUInt16, std::uint16_t, TypeUInt16, UInt16)
TAVIK_DEFINE_VALUE_NUMBER(ValueUInt32, std::uint32_t, TypeUInt32, UInt32)
TAVIK_DEFINE_VALUE_NUMBER(ValueUInt64, std::uint64_t, TypeUInt64, UInt64)
TAVIK_DEFINE_VALUE_NUMBER(ValueInt8, std::int8_t, TypeInt8, Int8)
TAVIK_DEFINE_VALUE_NUMBER(ValueInt16, std::int16_t, TypeInt16, Int16)
TAVIK_DEFINE_VALUE_NUMBER(ValueInt32, std::int32_t, TypeInt32, Int32)
TAVIK_DEFINE_VALUE_NUMBER(ValueInt64, std::int64_t, TypeInt64, Int64)
TAVIK_DEFINE_VALUE_NUMBER(ValueFloat, float, TypeFloat, Float)
TAVIK_DEFINE_VALUE_NUMBER(ValueDouble, double, TypeDouble, Double)

#undef TAVIK_DEFINE_VALUE_NUMBER

std::shared_ptr<ValueUInt64 const> ValueUInt64::cast(const std::shared_ptr<Value const> &value) {
  // The counterpart of _checkedCast for pointers to const, written only for this class.
  // ValueUInt64Component comes from the macro's expansion above, so this definition has to stay
  // below the ValueUInt64 line.
  return ValueHelper::cast<ValueUInt64>(value, TypeCode::UInt64, ValueUInt64Component, Lexicon::UInt64);
}

} // namespace Tavik
