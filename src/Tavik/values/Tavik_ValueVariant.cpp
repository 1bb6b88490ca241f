/*
 * Wraps one value together with the variant type that admits it, and passes text, hash, equality
 * and order on to that value. The Token parameter leaves make and copy as the ways to build one;
 * make and wrap both run checkMember, so the reading methods use the held value without testing
 * for null. wrap changes the value but never the variant type.
 */
#include "Tavik_ValueVariant.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueHelper.h"
#include "Tavik_ValueWalkLevel.h"

namespace Tavik {

const std::string ValueVariant::Component = "Tavik.ValueVariant";

namespace {

void checkMember(const std::shared_ptr<TypeVariant> &type, const std::shared_ptr<Value> &value,
                 const std::string &context) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(ValueVariant::Component, context);
  }
  // The value's own type is what counts: a variant passed in is looked up by its variant type, not
  // by the type of the value inside it.
  std::shared_ptr<Type> valueType = value->type();
  if (!type->isMember(valueType)) {
    throw TypeErrors::notAVariantMember(ValueVariant::Component, context, type, valueType);
  }
}

} // namespace

ValueVariant::ValueVariant(Token, std::shared_ptr<TypeVariant> type, std::shared_ptr<Value> value)
    : Value(TypeCode::Variant), _type(std::move(type)), _value(std::move(value)) {
  // This reads the field, because the parameter was emptied by the move above.
  ValueContainment::hold(_value);
}

// The temporary teardown ends with this statement, before the fields are destroyed.
ValueVariant::~ValueVariant() { ValueContainment::Teardown().take(_value); }

std::shared_ptr<ValueVariant> ValueVariant::make(const std::shared_ptr<TypeVariant> &type,
                                                 std::shared_ptr<Value> value) {
  // checkMember calls into the type without testing it, so a null type has to be stopped here. It
  // raises the same error and context as a null value.
  if (!type) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  checkMember(type, value, "make");
  return std::make_shared<ValueVariant>(Token(), type, std::move(value));
}

std::shared_ptr<ValueVariant> ValueVariant::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueVariant>(value, TypeCode::Variant, Component, Lexicon::Variant);
}

std::shared_ptr<ValueVariant const> ValueVariant::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueVariant>(value, TypeCode::Variant, Component, Lexicon::Variant);
}

void ValueVariant::wrap(std::shared_ptr<Value> value) {
  checkMember(_type, value, "wrap");
  // Both checks come before the assignment, so a refused value leaves the earlier one held.
  ValueContainment::check(Component, "wrap", this, value);
  ValueContainment::hold(value);
  _value = std::move(value);
}

std::shared_ptr<ValueVariant> ValueVariant::copy() const {
  const ValueWalkLevel level(Component, "copy");
  // The membership test is not repeated: the held value passed it on its way in, and the copy
  // keeps the same variant type.
  return std::make_shared<ValueVariant>(Token(), _type, Value::copy(_value));
}

// Gives the variant type, whatever is held; for the held value's type, ask the value from
// unwrap().
std::shared_ptr<Type> ValueVariant::type() const { return _type; }

void ValueVariant::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCodeAndId(this, component, context, expected);
}

std::string ValueVariant::representation() const {
  const ValueWalkLevel level(Component, "representation");
  // The text carries no sign of the box: a variant whose value reads "5" reads "5" too.
  return _value->representation();
}

std::string ValueVariant::description() const {
  const ValueWalkLevel level(Component, "description");
  return _value->description();
}

std::string ValueVariant::descriptionIn(const NameSpace &nameSpace) const {
  const ValueWalkLevel level(Component, "descriptionIn");
  return _value->descriptionIn(nameSpace);
}

std::size_t ValueVariant::hash() const {
  const ValueWalkLevel level(Component, "hash");
  // Nothing of the variant type is mixed in, which keeps the hash in step with equal: two variants
  // of different types that hold equal values must hash alike.
  return _value->hash();
}

bool ValueVariant::equal(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "equal");
  if (auto decided = ValueHelper::equalPrelude(this, other, Component)) {
    return *decided;
  }
  // The cast is unchecked and relies on the prelude having answered for null and for other kinds
  // of value. Both boxes are opened, so the held values meet directly.
  return _value->equal(static_cast<const ValueVariant &>(*other)._value);
}

int ValueVariant::compare(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "compare");
  if (auto decided = ValueHelper::comparePrelude(this, other, Component)) {
    return *decided;
  }
  return _value->compare(static_cast<const ValueVariant &>(*other)._value);
}

} // namespace Tavik
