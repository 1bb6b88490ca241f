/*
 * Holds a structure as its type and one value per field, in the order of the type's fields. That
 * order ties everything together: at and set turn a name into a field index and use it directly on
 * _values, and texts, hashes and comparisons walk the same list. Values come in through make,
 * makeRead, copy or set; the others dereference them without a null test, which is why makeRead
 * and set turn nulls away.
 */
#include "Tavik_ValueStructure.h"

#include "Tavik_TypeErrors.h"

#include "Tavik_GeneralErrors.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueHelper.h"

namespace Tavik {

namespace {

const std::string Component = "Tavik.ValueStructure";

// The text callback decides how a member is printed, so that representation and the two
// descriptions share one layout.
template <class Text>
std::string fieldsText(const TypeStructure &type, const std::vector<std::shared_ptr<Value>> &values,
                       Text text) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  const auto &fields = type.fields();
  for (size_t i = 0; i < values.size() && i < fields.size(); ++i)
    texts.push_back(StringHelper::field(fields[i]->name(), text(*values[i])));
  return "{" + StringHelper::join(texts, ", ") + "}";
}

} // namespace

ValueStructure::ValueStructure(Token, std::shared_ptr<TypeStructure> type,
                               std::vector<std::shared_ptr<Value>> values)
    : _type(std::move(type)), _values(std::move(values)) {}

// The values are pushed in field order, which the lookups by field index depend on. The type is
// dereferenced at once and must not be null.
std::shared_ptr<ValueStructure> ValueStructure::make(const std::shared_ptr<TypeStructure> &type) {
  std::vector<std::shared_ptr<Value>> values;
  values.reserve(type->fields().size());
  for (const auto &field : type->fields()) {
    // A mutable default is copied so that no two structures share it.
    if (field->defaultValue())
      values.push_back(Value::copy(field->defaultValue()));
    else
      values.push_back(Value::create(field->type()));
  }
  return std::make_shared<ValueStructure>(Token(), type, std::move(values));
}

// Takes over values that are already built, one per field. Only their number and the absence of
// nulls are checked here, not their types, so the caller must have made each one for the field at
// its position.
std::shared_ptr<ValueStructure> ValueStructure::makeRead(const std::shared_ptr<TypeStructure> &type,
                                                         std::vector<std::shared_ptr<Value>> values) {
  if (!type)
    throw TypeErrors::unexpectedNullType(Component, "makeRead");
  if (values.size() != type->fields().size())
    throw GeneralErrors::assertion(Component, "values.size() == fields().size()",
                                   "src/Tavik/Tavik_ValueStructure", __LINE__);
  for (const auto &value : values)
    if (!value)
      throw ContainerErrors::unexpectedNullValue(Component, "makeRead");
  return std::make_shared<ValueStructure>(Token(), type, std::move(values));
}

std::shared_ptr<ValueStructure> ValueStructure::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueStructure>(value, TypeCode::Structure, Component, Lexicon::Structure);
}

std::shared_ptr<ValueStructure const> ValueStructure::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueStructure>(value, TypeCode::Structure, Component, Lexicon::Structure);
}

TypeCode ValueStructure::typeCode() const { return TypeCode::Structure; }

std::shared_ptr<Type> ValueStructure::type() const { return _type; }

void ValueStructure::checkType(const std::string &component, const std::string &context,
                               Type *expected) const {
  ValueHelper::checkCodeAndId(this, component, context, expected);
}

std::string ValueStructure::representation() const {
  return fieldsText(*_type, _values, [](const Value &v) { return v.representation(); });
}

// Members are described relative to the structure's own name space, while the structure's type is
// written with its plain representation. In descriptionIn the caller's name space serves for both.
std::string ValueStructure::description() const {
  const NameSpace &nameSpace = _type->typeName().nameSpace();
  return StringHelper::typed(
      fieldsText(*_type, _values, [&](const Value &v) { return v.descriptionIn(nameSpace); }),
      _type->representation());
}

std::string ValueStructure::descriptionIn(const NameSpace &nameSpace) const {
  return StringHelper::typed(
      fieldsText(*_type, _values, [&](const Value &v) { return v.descriptionIn(nameSpace); }),
      _type->representationIn(nameSpace));
}

// The type is not mixed in, so structures of two types with equal members can share a hash; equal
// tells them apart by runtimeId.
std::size_t ValueStructure::hash() const {
  uint64_t seed = 0;
  for (const auto &value : _values)
    seed = Value::combineHash(seed, value->hash());
  return seed;
}

bool ValueStructure::equal(const std::shared_ptr<Value const> &other) const {
  if (auto answer = ValueHelper::equalPrelude(this, other, Component))
    return *answer;
  auto structure = std::static_pointer_cast<ValueStructure const>(other);
  // Equal members are not enough: the types must match too. The size test keeps index i valid in
  // both lists.
  if (structure->_type->runtimeId != _type->runtimeId || structure->_values.size() != _values.size())
    return false;
  for (size_t i = 0; i < _values.size(); ++i)
    if (!_values[i]->equal(structure->_values[i]))
      return false;
  return true;
}

int ValueStructure::compare(const std::shared_ptr<Value const> &other) const {
  if (auto answer = ValueHelper::comparePrelude(this, other, Component))
    return *answer;
  auto structure = std::static_pointer_cast<ValueStructure const>(other);
  // Orders are 0 for below, 1 for equal and 2 for above, so anything but 1 settles the matter.
  // Types come first, then the fields from left to right: {'a', 'c'} against {'a', 'b'} gives 1
  // for the first field and 2 for the second, and 2 is returned.
  int order = ValueHelper::orderTypes(*_type, *structure->_type);
  if (order != 1)
    return order;
  size_t n = std::min(_values.size(), structure->_values.size());
  for (size_t i = 0; i < n; ++i) {
    int c = _values[i]->compare(structure->_values[i]);
    if (c != 1)
      return c;
  }
  return ValueHelper::order(_values.size(), structure->_values.size());
}

// The type is shared with the copy, while the members go through Value::copy one by one.
std::shared_ptr<ValueStructure> ValueStructure::copy() const {
  std::vector<std::shared_ptr<Value>> values;
  values.reserve(_values.size());
  for (const auto &value : _values)
    values.push_back(Value::copy(value));
  return std::make_shared<ValueStructure>(Token(), _type, std::move(values));
}

// The reference is to the slot, not to a fixed value: after a set of the same field it shows the
// new value. Keep a copy of the pointer to hold on to the old one.
const std::shared_ptr<Value> &ValueStructure::at(const std::string &name) const {
  return _values[_type->check(name)->index()];
}

// Every check comes before the assignment, so a set that throws leaves the structure as it was.
// The move has to stay last because the checks still use value.
void ValueStructure::set(const std::string &name, std::shared_ptr<Value> value) {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, "set");
  auto field = _type->check(name);
  value->checkType(Component, "set", field->type().get());
  ValueContainment::check(Component, "set", this, value);
  _values[field->index()] = std::move(value);
}

// Gives the live list without copying. ValueWriter pairs entry i with field i of the type, so the
// order must not change.
const std::vector<std::shared_ptr<Value>> &ValueStructure::values() const { return _values; }

} // namespace Tavik
