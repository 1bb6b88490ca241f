/*
 * A box for one value of whatever type, or for none, which a null _value marks. Content comes in
 * through the constructor or wrap, which both pass it to ValueContainment::hold, and the
 * destructor hands it to a Teardown. Copying, hashing, comparing and the text methods open a
 * ValueWalkLevel, settle the empty box themselves and otherwise recurse into the content.
 */
#include "Tavik_ValueAny.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeAny.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueHelper.h"
#include "Tavik_ValueWalkLevel.h"

#include <utility>

namespace Tavik {

const std::string ValueAny::Component = "Tavik.ValueAny";

namespace {} // namespace

ValueAny::ValueAny(Token, std::shared_ptr<Value> value) : Value(TypeCode::Any), _value(std::move(value)) {
  // The member is passed because the parameter has been moved from. It may be null, as make
  // accepts null.
  ValueContainment::hold(_value);
}

// The temporary Teardown ends with this statement, before the member _value is destroyed.
ValueAny::~ValueAny() { ValueContainment::Teardown().take(_value); }

std::shared_ptr<ValueAny> ValueAny::make(std::shared_ptr<Value> value) {
  return std::make_shared<ValueAny>(Token(), std::move(value));
}

std::shared_ptr<ValueAny> ValueAny::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueAny>(value, TypeCode::Any, Component, Lexicon::Any);
}

std::shared_ptr<ValueAny const> ValueAny::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueAny>(value, TypeCode::Any, Component, Lexicon::Any);
}

// The reference is to the box's own pointer, so a later wrap changes what it shows. Copy the
// pointer to keep the content.
const std::shared_ptr<const Value> &ValueAny::unwrap() const {
  if (!_value) {
    throw ContainerErrors::unwrapEmpty(Component, "unwrap", TypeAny::Instance());
  }
  return _value;
}

// std::as_const selects the const overload; without it this method would call itself without end.
std::shared_ptr<Value> ValueAny::unwrap() {
  // The content is the box's own to change: only its reads are const.
  return std::const_pointer_cast<Value>(std::as_const(*this).unwrap());
}

void ValueAny::wrap(std::shared_ptr<Value> value) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Component, "wrap");
  }
  // An existing box may already sit inside the value it is given, which cannot happen to the new
  // box in make. The check comes before hold and the assignment, so if it raises, the old content
  // stays.
  ValueContainment::check(Component, "wrap", this, value);
  ValueContainment::hold(value);
  _value = std::move(value);
}

std::shared_ptr<ValueAny> ValueAny::copy() const {
  const ValueWalkLevel level(Component, "copy");
  // Value::copy refuses null, so an empty box is copied without calling it.
  return make(_value ? Value::copy(_value) : nullptr);
}

std::shared_ptr<Type> ValueAny::type() const { return TypeAny::Instance(); }

void ValueAny::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCode(this, component, context, expected);
}

std::string ValueAny::representation() const {
  const ValueWalkLevel level(Component, "representation");
  // A box around an empty box therefore reads differently from an empty box: "Any(" and ")"
  // enclose the nil text.
  return _value ? "Any(" + _value->representation() + ")" : Lexicon::Nil;
}

std::string ValueAny::description() const {
  const ValueWalkLevel level(Component, "description");
  return StringHelper::typed(_value ? _value->description() : Lexicon::Nil, Lexicon::Any);
}

std::string ValueAny::descriptionIn(const NameSpace &nameSpace) const {
  const ValueWalkLevel level(Component, "descriptionIn");
  return StringHelper::typed(_value ? _value->descriptionIn(nameSpace) : Lexicon::Nil, Lexicon::Any);
}

std::size_t ValueAny::hash() const {
  const ValueWalkLevel level(Component, "hash");
  // The box adds nothing of its own: it hashes like its content.
  return _value ? _value->hash() : 0;
}

bool ValueAny::equal(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "equal");
  // Once the prelude has left the answer open, other is a ValueAny, which the cast below relies
  // on.
  if (auto decided = ValueHelper::equalPrelude(this, other, Component)) {
    return *decided;
  }
  const auto &that = static_cast<const ValueAny &>(*other);
  if (!_value || !that._value) {
    return !_value && !that._value;
  }
  return _value->equal(that._value);
}

int ValueAny::compare(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "compare");
  if (auto decided = ValueHelper::comparePrelude(this, other, Component)) {
    return *decided;
  }
  const auto &that = static_cast<const ValueAny &>(*other);
  // An empty box sorts before a filled one: empty against filled gives 0, the reverse 2, and two
  // empty boxes 1.
  if (!_value) {
    return that._value ? 0 : 1;
  }
  if (!that._value) {
    return 2;
  }
  // The types are ordered first, so contents are compared only when their types rank as equal.
  int byType = ValueHelper::orderTypes(*_value->type(), *that._value->type());
  if (byType != 1) {
    return byType;
  }
  return _value->compare(that._value);
}

} // namespace Tavik
