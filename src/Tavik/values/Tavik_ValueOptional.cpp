/*
 * Implements a box that holds one shared value or nothing, a null _value standing for nil
 * throughout. Content comes in at construction or through wrap; both report it to
 * ValueContainment::hold, and the destructor passes it to a ValueContainment teardown. Copying,
 * text, hashing and comparison settle the nil cases here and otherwise recurse into the held
 * value, each under a ValueWalkLevel that lasts for the whole call.
 */
#include "Tavik_ValueOptional.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueHelper.h"
#include "Tavik_ValueWalkLevel.h"

#include <utility>

namespace Tavik {

const std::string ValueOptional::Component = "Tavik.ValueOptional";

namespace {} // namespace

ValueOptional::ValueOptional(Token, std::shared_ptr<TypeOptional> type, std::shared_ptr<Value> value)
    : Value(TypeCode::Optional), _type(std::move(type)), _value(std::move(value)) {
  // Must use the member, as the parameter is empty after the move. It runs for nil too, with a
  // null pointer. Unlike wrap, no containment check is made: a box still being built cannot
  // already lie inside the value.
  ValueContainment::hold(_value);
}

// The Teardown is a temporary, so it is gone by the end of this statement, before the members
// themselves are destroyed.
ValueOptional::~ValueOptional() { ValueContainment::Teardown().take(_value); }

std::shared_ptr<ValueOptional> ValueOptional::make(const std::shared_ptr<TypeOptional> &type) {
  return make(type, nullptr);
}

std::shared_ptr<ValueOptional> ValueOptional::make(const std::shared_ptr<TypeOptional> &type,
                                                   std::shared_ptr<Value> value) {
  if (!type) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  return std::make_shared<ValueOptional>(Token(), type, std::move(value));
}

std::shared_ptr<ValueOptional> ValueOptional::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueOptional>(value, TypeCode::Optional, Component, Lexicon::Optional);
}

std::shared_ptr<ValueOptional const> ValueOptional::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueOptional>(value, TypeCode::Optional, Component, Lexicon::Optional);
}

// Returns a reference to the member itself, so a later wrap or clear shows through it; a caller
// that must keep the content copies the pointer.
const std::shared_ptr<const Value> &ValueOptional::unwrap() const {
  if (!_value) {
    throw ContainerErrors::unwrapEmpty(Component, "unwrap", _type);
  }
  return _value;
}

// as_const picks the const overload, with its nil check; without it this method would call itself
// without end. Casting const away is valid because make and wrap take their values as non-const.
std::shared_ptr<Value> ValueOptional::unwrap() {
  // The content is the optional's own to change: only its reads are const.
  return std::const_pointer_cast<Value>(std::as_const(*this).unwrap());
}

void ValueOptional::wrap(std::shared_ptr<Value> value) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Component, "wrap");
  }
  // The checks come before the assignment, so a refused value leaves the old content in place.
  value->checkType(Component, "wrap", _type->elementType.get());
  ValueContainment::check(Component, "wrap", this, value);
  // Has to precede the move, which leaves value empty.
  ValueContainment::hold(value);
  _value = std::move(value);
}

// A deep copy: the held value is copied as well, while the type is shared. Nil copies to nil.
std::shared_ptr<ValueOptional> ValueOptional::copy() const {
  const ValueWalkLevel level(Component, "copy");
  return make(_type, _value ? Value::copy(_value) : nullptr);
}

std::shared_ptr<Type> ValueOptional::type() const { return _type; }

void ValueOptional::checkType(const std::string &component, const std::string &context,
                              Type *expected) const {
  ValueHelper::checkCodeAndId(this, component, context, expected);
}

std::string ValueOptional::representation() const {
  const ValueWalkLevel level(Component, "representation");
  return _value ? StringHelper::optional(_value->representation()) : Lexicon::Nil;
}

std::string ValueOptional::text(const std::string &held, const std::string &typeText) const {
  return _value ? StringHelper::typed(StringHelper::optional(held), typeText) : Lexicon::Nil;
}

std::string ValueOptional::description() const {
  const ValueWalkLevel level(Component, "description");
  // Nil must return here, because the arguments of the final call dereference _value before text
  // could test it. Nil also carries its type here, which representation leaves out.
  if (!_value) {
    return StringHelper::typed(Lexicon::Nil, _type->representation());
  }
  bool compound = TypeHelper::isCompound(_type->elementType->typeCode);
  return text(compound ? _value->description() : _value->representation(), _type->representation());
}

std::string ValueOptional::descriptionIn(const NameSpace &nameSpace) const {
  const ValueWalkLevel level(Component, "descriptionIn");
  if (!_value) {
    return StringHelper::typed(Lexicon::Nil, _type->representationIn(nameSpace));
  }
  bool compound = TypeHelper::isCompound(_type->elementType->typeCode);
  return text(compound ? _value->descriptionIn(nameSpace) : _value->representation(),
              _type->representationIn(nameSpace));
}

// Adds nothing for the box or its type: a filled optional hashes as its content does, and nil
// hashes to 0.
std::size_t ValueOptional::hash() const {
  const ValueWalkLevel level(Component, "hash");
  return _value ? _value->hash() : 0;
}

bool ValueOptional::equal(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "equal");
  if (auto decided = ValueHelper::equalPrelude(this, other, Component)) {
    return *decided;
  }
  // The cast checks nothing, so it depends on the prelude having decided each case where other is
  // null or not an optional.
  const auto &that = static_cast<const ValueOptional &>(*other);
  // With at least one side nil, the two are equal only if both are.
  if (!_value || !that._value) {
    return !_value && !that._value;
  }
  return _value->equal(that._value);
}

// In the result 0 means before, 1 the same and 2 after. For optionals of the same type nil sorts
// first: nil against a value gives 0, a value against nil gives 2, and two nils give 1. Two held
// values are ordered by their own compare.
int ValueOptional::compare(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "compare");
  if (auto decided = ValueHelper::comparePrelude(this, other, Component)) {
    return *decided;
  }
  const auto &that = static_cast<const ValueOptional &>(*other);
  int byType = ValueHelper::orderTypes(*_type, *that._type);
  if (byType != 1) {
    return byType;
  }
  if (!_value) {
    return that._value ? 0 : 1;
  }
  if (!that._value) {
    return 2;
  }
  return _value->compare(that._value);
}

} // namespace Tavik
