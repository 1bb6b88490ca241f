/*
 * Holds a row of shared members beside the tuple type that describes them, and answers text, hash,
 * equality, order and copy by walking the members in index order. Position i in the member list
 * belongs to position i in the type's list, and the text and writing methods rely on that match.
 * Members that come in, through the constructor, set or replace, are registered with
 * ValueContainment, and the destructor hands them to its teardown. The walking methods each keep a
 * ValueWalkLevel open while they call into their members, which may be tuples themselves.
 */
#include "Tavik_ValueTuple.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueHelper.h"
#include "Tavik_ValueWalkLevel.h"

namespace Tavik {

const std::string ValueTuple::Component = "Tavik.ValueTuple";

ValueTuple::ValueTuple(Token, std::shared_ptr<TypeTuple> type, std::vector<std::shared_ptr<Value>> members)
    : Value(TypeCode::Tuple), _type(std::move(type)),
      _members(std::make_move_iterator(members.begin()), std::make_move_iterator(members.end())) {
  for (const auto &member : _members)
    ValueContainment::hold(member);
}

ValueTuple::~ValueTuple() {
  // One teardown takes all the members, and it ends with this body, before _members itself is
  // destroyed.
  ValueContainment::Teardown teardown;
  for (auto &member : _members)
    teardown.take(member);
}

std::shared_ptr<ValueTuple> ValueTuple::make(std::vector<std::shared_ptr<Value>> members) {
  std::vector<std::shared_ptr<Type>> types;
  types.reserve(members.size());
  for (const auto &member : members) {
    // The test must come before the call of type() below, which needs a value.
    if (!member)
      throw ContainerErrors::unexpectedNullValue(Component, "make");
    types.push_back(member->type());
  }
  return std::make_shared<ValueTuple>(Token(), TypeTuple::make(std::move(types)), std::move(members));
}

// The text methods and set look up the type's list by member index, so a type with fewer entries
// than members would be read past its end.
std::shared_ptr<ValueTuple> ValueTuple::make(const std::shared_ptr<TypeTuple> &type,
                                             std::vector<std::shared_ptr<Value>> members) {
  return std::make_shared<ValueTuple>(Token(), type, std::move(members));
}

std::shared_ptr<ValueTuple> ValueTuple::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueTuple>(value, TypeCode::Tuple, Component, Lexicon::Tuple);
}

std::shared_ptr<ValueTuple const> ValueTuple::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueTuple>(value, TypeCode::Tuple, Component, Lexicon::Tuple);
}

TypeCode ValueTuple::typeCode() const { return TypeCode::Tuple; }

std::shared_ptr<Type> ValueTuple::type() const { return _type; }

void ValueTuple::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCodeAndId(this, component, context, expected);
}

std::string ValueTuple::_text(bool withDescription, const NameSpace *nameSpace) const {
  // All three text methods come through here, so the context is "representation" for descriptions
  // too.
  const ValueWalkLevel level(Component, "representation");
  std::vector<std::string> texts;
  texts.reserve(_members.size());
  for (size_t i = 0; i < _members.size(); ++i) {
    // Only members of a compound type give their description; the others give the plain
    // representation even when descriptions are wanted. Member texts "1" and "2" become "(1, 2)",
    // and a single "1" becomes "(1)" without a trailing comma.
    if (withDescription && TypeHelper::isCompound(_type->types[i]->typeCode))
      texts.push_back(nameSpace ? _members[i]->descriptionIn(*nameSpace) : _members[i]->description());
    else
      texts.push_back(_members[i]->representation());
  }
  return "(" + StringHelper::join(texts, ", ") + ")";
}

std::string ValueTuple::representation() const { return _text(false, nullptr); }

std::string ValueTuple::description() const {
  return StringHelper::typed(_text(true, nullptr), _type->representation());
}

std::string ValueTuple::descriptionIn(const NameSpace &nameSpace) const {
  return StringHelper::typed(_text(true, &nameSpace), _type->representationIn(nameSpace));
}

std::size_t ValueTuple::hash() const {
  const ValueWalkLevel level(Component, "hash");
  // The seed passes from member to member, and a tuple without members hashes to 0.
  uint64_t seed = 0;
  for (const auto &member : _members)
    seed = Value::combineHash(seed, member->hash());
  return seed;
}

bool ValueTuple::equal(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "equal");
  if (auto answer = ValueHelper::equalPrelude(this, other, Component))
    return *answer;
  // The cast is unchecked: the prelude has to have answered already for whatever is not a tuple.
  auto tuple = std::static_pointer_cast<ValueTuple const>(other);
  // Comparing the counts here keeps the loop below within both lists, since make with a given type
  // does not check how many members it gets.
  if (tuple->_type->runtimeId != _type->runtimeId || tuple->_members.size() != _members.size())
    return false;
  for (size_t i = 0; i < _members.size(); ++i)
    if (!_members[i]->equal(tuple->_members[i]))
      return false;
  return true;
}

int ValueTuple::compare(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "compare");
  if (auto answer = ValueHelper::comparePrelude(this, other, Component))
    return *answer;
  auto tuple = std::static_pointer_cast<ValueTuple const>(other);
  int order = ValueHelper::orderTypes(*_type, *tuple->_type);
  // In these results 1 means that nothing is decided yet, and anything else is the final answer.
  // So the types rank first, and members are compared only between types that rank alike.
  if (order != 1)
    return order;
  size_t n = std::min(_members.size(), tuple->_members.size());
  for (size_t i = 0; i < n; ++i) {
    int c = _members[i]->compare(tuple->_members[i]);
    // The first member that differs decides: for (1, 2) against (1, 5) the first pair gives 1 and
    // the walk goes on, then the second pair's result is returned. If the shared positions all
    // tie, the counts decide.
    if (c != 1)
      return c;
  }
  return ValueHelper::order(_members.size(), tuple->_members.size());
}

std::shared_ptr<ValueTuple> ValueTuple::copy() const {
  const ValueWalkLevel level(Component, "copy");
  std::vector<std::shared_ptr<Value>> members;
  members.reserve(_members.size());
  for (const auto &member : _members)
    members.push_back(Value::copy(member));
  // The type object is shared with the copy; only the members go through Value::copy.
  return std::make_shared<ValueTuple>(Token(), _type, std::move(members));
}

uint64_t ValueTuple::size() const { return _members.size(); }

bool ValueTuple::empty() const { return _members.empty(); }

bool ValueTuple::isAValidIndex(uint64_t index) const { return index < _members.size(); }

void ValueTuple::_checkIndex(const std::string &context, uint64_t index) const {
  // With three members, index 2 passes and index 3 throws; an empty tuple refuses every index.
  if (!isAValidIndex(index))
    throw ContainerErrors::indexOutOfRange(Component, context, index);
}

const std::shared_ptr<const Value> &ValueTuple::at(uint64_t index) const {
  _checkIndex("at", index);
  // The reference leads into the tuple, so a later set at this index shows through it. Copy the
  // pointer to keep the present member.
  return _members[index];
}

std::shared_ptr<Value> ValueTuple::at(uint64_t index) {
  _checkIndex("at", index);
  // A member is the tuple's own to change: only its reads are const.
  return std::const_pointer_cast<Value>(_members[index]);
}

void ValueTuple::set(uint64_t index, std::shared_ptr<Value> value) {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, "set");
  // The index must be checked before it is used to look up the member type on the next line.
  _checkIndex("set", index);
  value->checkType(Component, "set", _type->types[index].get());
  ValueContainment::check(Component, "set", this, value);
  // All checks come before the store, so a refused value leaves the old member in place. The value
  // is registered before the move, which empties the pointer.
  ValueContainment::hold(value);
  _members[index] = std::move(value);
}

std::shared_ptr<ValueTuple> ValueTuple::replace(uint64_t index, std::shared_ptr<Value> value) const {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, "replace");
  _checkIndex("replace", index);
  value->checkType(Component, "replace", _type->types[index].get());
  // The copy is made only once the value has passed the null, index and type checks, so those
  // refusals cost no copying.
  auto result = copy();
  // The containment check is made against the new tuple, since that is the one that will hold the
  // value.
  ValueContainment::check(Component, "replace", result.get(), value);
  ValueContainment::hold(value);
  result->_members[index] = std::move(value);
  return result;
}

const std::vector<std::shared_ptr<const Value>> &ValueTuple::members() const { return _members; }

} // namespace Tavik
