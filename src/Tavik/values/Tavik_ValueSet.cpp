/*
 * Keeps distinct values in a tree sorted by compare and offers lookup, reads by index and set
 * algebra on it. Values enter through add, which checks and copies them, or through addRead, which
 * trusts its caller; lookups use a lower-bound search followed by one more compare. Changes to the
 * stored elements raise _changes, and at compares that count with the ones saved beside its cursor
 * and its ordered list to tell whether they still apply. A new method that inserts or erases must
 * raise the count too, or at could follow pointers to freed nodes. The algebra merges two sorted
 * trees of the same type.
 */
#include "Tavik_ValueSet.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueHelper.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueWalkLevel.h"

#include <algorithm>
#include <iterator>

namespace Tavik {

const std::string ValueSet::Component = "Tavik.ValueSet";

namespace {
// The context of the operation made most often, built once.
const std::string AddContext = "add";
} // namespace

ValueSet::ValueSet(Token, std::shared_ptr<TypeSet> type) : Value(TypeCode::Set), _type(std::move(type)) {}

// Left to the member destructors, a set nested in sets would be destroyed by destructor calls
// nested just as deep. Elements that can hold values are therefore handed to the teardown one by
// one.
ValueSet::~ValueSet() {
  // The type can be null because make does not check it. Elements that hold no values need no
  // special order and go with the tree.
  if (!_type || !ValueContainment::holdsValues(_type->elementType->typeCode))
    return;
  ValueContainment::Teardown teardown;
  // extract unlinks the node and gives its pointer as non-const, which an iterator into a std::set
  // does not allow.
  while (!_elements.empty())
    teardown.take(_elements.extract(_elements.begin()).value());
}

std::shared_ptr<ValueSet> ValueSet::make(const std::shared_ptr<TypeSet> &type) {
  return std::make_shared<ValueSet>(Token(), type);
}

std::shared_ptr<ValueSet> ValueSet::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueSet>(value, TypeCode::Set, Component, Lexicon::Set);
}

std::shared_ptr<ValueSet const> ValueSet::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueSet>(value, TypeCode::Set, Component, Lexicon::Set);
}

TypeCode ValueSet::typeCode() const { return TypeCode::Set; }

std::shared_ptr<Type> ValueSet::type() const { return _type; }

void ValueSet::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCodeAndId(this, component, context, expected);
}

// Elements with texts a and b give {a, b}. The name space is used only for compound elements in a
// description; the other elements print their bare representation, since the set's own type
// already tells theirs.
std::string ValueSet::_text(bool withDescription, const NameSpace *nameSpace) const {
  const ValueWalkLevel level(Component, "representation");
  bool compound = withDescription && TypeHelper::isCompound(_type->elementType->typeCode);
  std::vector<std::string> texts;
  texts.reserve(_elements.size());
  for (const auto &element : _elements) {
    if (compound)
      texts.push_back(nameSpace ? element->descriptionIn(*nameSpace) : element->description());
    else
      texts.push_back(element->representation());
  }
  return "{" + StringHelper::join(texts, ", ") + "}";
}

std::string ValueSet::representation() const { return _text(false, nullptr); }

std::string ValueSet::description() const {
  return StringHelper::typed(_text(true, nullptr), _type->representation());
}

std::string ValueSet::descriptionIn(const NameSpace &nameSpace) const {
  return StringHelper::typed(_text(true, &nameSpace), _type->representationIn(nameSpace));
}

// The order of the elements matters to the hash, but they are sorted, so the order of insertion
// does not. The type is not mixed in: an empty set of any type gives 0.
std::size_t ValueSet::hash() const {
  const ValueWalkLevel level(Component, "hash");
  uint64_t seed = 0;
  for (const auto &element : _elements)
    seed = Value::combineHash(seed, element->hash());
  return seed;
}

// Both sets are sorted, so elements can be paired by position. They are tested with equal, not
// compare: two sets holding different NaN objects can rank the same in compare and still not be
// equal here.
bool ValueSet::equal(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "equal");
  if (auto answer = ValueHelper::equalPrelude(this, other, Component))
    return *answer;
  auto set = std::static_pointer_cast<ValueSet const>(other);
  // The loop below watches only the end of this set, so the sizes must match or b would run past
  // its own end.
  if (set->_type->runtimeId != _type->runtimeId || set->_elements.size() != _elements.size())
    return false;
  for (auto a = _elements.begin(), b = set->_elements.begin(); a != _elements.end(); ++a, ++b)
    if (!(*a)->equal(*b))
      return false;
  return true;
}

// Orders by type id, then by size, then by the first pair of elements that differ. So {9} comes
// before {1, 2}, because one element is fewer than two.
int ValueSet::compare(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "compare");
  if (auto answer = ValueHelper::comparePrelude(this, other, Component))
    return *answer;
  auto set = std::static_pointer_cast<ValueSet const>(other);
  int order = _type->runtimeId.compare(set->_type->runtimeId);
  if (order != 1)
    return order;
  if (_elements.size() != set->_elements.size())
    return _elements.size() < set->_elements.size() ? 0 : 2;
  for (auto a = _elements.begin(), b = set->_elements.begin(); a != _elements.end(); ++a, ++b) {
    int c = (*a)->compare(*b);
    if (c != 1)
      return c;
  }
  return 1;
}

std::shared_ptr<ValueSet> ValueSet::copy() const {
  const ValueWalkLevel level(Component, "copy");
  auto set = make(_type);
  // The tree nodes are new but point to the same elements. The change count may stay 0, as the new
  // set has no cursor or ordered list yet.
  set->_elements = _elements;
  return set;
}

// lower_bound gives the first element that is not before the value; the second compare then tells
// a match from a mere successor. In {1, 3, 5}, looking for 3 lands on 3 and compare answers 1, so
// it is found. Looking for 4 lands on 5, compare answers 0, and the result is end.
ValueSet::Elements::const_iterator ValueSet::_find(const std::shared_ptr<Value const> &value) const {
  auto it = _elements.lower_bound(value);
  if (it != _elements.end() && value->compare(*it) != 0)
    return it;
  return _elements.end();
}

// The null test comes first because checkType is called on the value itself.
void ValueSet::_checkValue(const std::string &context, const std::shared_ptr<Value const> &value) const {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, context);
  value->checkType(Component, context, _type->elementType.get());
}

void ValueSet::add(const std::shared_ptr<Value const> &value) {
  _checkValue(AddContext, value);
  // Values that arrive in ascending order go in last without a search.
  auto it = !_elements.empty() && (*_elements.rbegin())->compare(value) == 0 ? _elements.end()
                                                                             : _elements.lower_bound(value);
  // With {1, 3}, adding 5 has it at the end and skips this test. Adding 2 lands on 3, compare
  // answers 0 and the insertion goes on; adding 3 answers 1 and returns.
  if (it != _elements.end() && value->compare(*it) != 0)
    return;
  // Comes before the insertion, so that a throw here leaves the set as it was.
  ValueContainment::check(Component, AddContext, this, value);
  // hold gets the stored copy, not the caller's value. As it is the place found above, the
  // insertion needs no second search.
  ValueContainment::hold(*_elements.insert(it, Value::copy(value)));
  ++_changes;
}

void ValueSet::addRead(std::shared_ptr<Value const> value) {
  // Must come before the moves below, which leave value empty.
  ValueContainment::hold(value);
  if (!_elements.empty() && (*_elements.rbegin())->compare(value) == 0) {
    _elements.emplace_hint(_elements.end(), std::move(value));
    ++_changes;
    return;
  }
  auto it = _elements.lower_bound(value);
  // A duplicate is dropped without raising the count, so the cursor of at stays valid.
  if (it != _elements.end() && value->compare(*it) != 0)
    return;
  _elements.emplace_hint(it, std::move(value));
  ++_changes;
}

void ValueSet::extend(const std::shared_ptr<ValueVector const> &vector) {
  if (!vector)
    throw ContainerErrors::unexpectedNullValue(Component, "extend");
  uint64_t n = vector->size();
  for (uint64_t i = 0; i < n; ++i)
    add(vector->at(i));
}

// Called before the index check, so an empty set reports that it is empty whatever the index.
void ValueSet::_checkEmpty(const std::string &context) const {
  if (_elements.empty())
    throw ContainerErrors::empty(Component, context);
}

void ValueSet::_checkIndex(const std::string &context, uint64_t index, uint64_t size) {
  if (!_isAValidIndex(index, size))
    throw ContainerErrors::indexOutOfRange(Component, context, index);
}

// Answers from the ordered list if it is current, else walks from the nearest known place and
// remembers where it stopped. Though const, it writes the mutable cursor fields, so threads that
// share a set must take turns.
const std::shared_ptr<Value const> &ValueSet::at(uint64_t index) const {
  _checkEmpty("at");
  const uint64_t size = _elements.size();
  _checkIndex("at", index, size);
  // The list points at the pointers inside the tree nodes. These do not move when other elements
  // come or go, but an erased one is gone, hence the test of the count.
  if (_orderedChanges == _changes)
    return *_ordered[index];
  if (_cursorChanges != _changes)
    _walked = 0;
  // Steps from the nearest of the first element, the last and the cursor.
  const uint64_t fromLast = size - 1 - index;
  Elements::const_iterator it;
  // Without a valid cursor the distance is UINT64_MAX, which can never be the smallest below, as
  // index and fromLast are both less than size.
  const uint64_t fromCursor =
      _cursorChanges == _changes ? std::max(index, _cursorIndex) - std::min(index, _cursorIndex) : UINT64_MAX;
  const uint64_t steps = std::min({fromCursor, index, fromLast});
  // With 10 elements, one pass from 0 to 9 walks 8 steps in all, because the first and last cost
  // none, and so builds no list. In a second pass, index 1 brings the total to 9, and index 2
  // would make it 10, so the list is built there.
  if (_walked + steps >= size) {
    // Walking on would cost more than ordering the elements once.
    _ordered.clear();
    _ordered.reserve(size);
    for (const auto &element : _elements)
      _ordered.push_back(&element);
    // Set only once the list is full, so a failed allocation leaves it marked as out of date.
    _orderedChanges = _changes;
    return *_ordered[index];
  }
  _walked += steps;
  if (steps == fromCursor) {
    // The difference is taken as signed because the cursor may lie beyond the index: from 5 to 3
    // is -2, which unsigned numbers would wrap.
    it = std::next(_cursor, static_cast<std::ptrdiff_t>(index) - static_cast<std::ptrdiff_t>(_cursorIndex));
  } else if (steps == index) {
    it = std::next(_elements.begin(), static_cast<std::ptrdiff_t>(index));
  } else {
    // end is one past the last element, hence the extra step: for index 8 of 10, fromLast is 1 and
    // two steps back from end reach it.
    it = std::prev(_elements.end(), static_cast<std::ptrdiff_t>(fromLast + 1));
  }
  _cursor = it;
  _cursorIndex = index;
  _cursorChanges = _changes;
  return *it;
}

std::optional<uint64_t> ValueSet::index(const std::shared_ptr<Value const> &value) const {
  if (_elements.empty())
    return std::nullopt;
  auto it = _find(value);
  if (it == _elements.end())
    return std::nullopt;
  // The tree keeps no positions, so this counts from the first element and takes longer the
  // further back the value is.
  return static_cast<uint64_t>(std::distance(_elements.begin(), it));
}

// A null or a value of another type throws here instead of answering false.
bool ValueSet::contains(const std::shared_ptr<Value const> &value) const {
  _checkValue("contains", value);
  return _find(value) != _elements.end();
}

void ValueSet::remove(const std::shared_ptr<Value const> &value) {
  _checkValue("remove", value);
  auto it = _find(value);
  // Absence is an error here, while discard accepts it; in both cases the set and its count stay
  // unchanged.
  if (it == _elements.end())
    throw ContainerErrors::keyNotFound(Component, "remove", value);
  _elements.erase(it);
  ++_changes;
}

void ValueSet::discard(const std::shared_ptr<Value const> &value) {
  _checkValue("discard", value);
  auto it = _find(value);
  if (it != _elements.end()) {
    _elements.erase(it);
    ++_changes;
  }
}

std::shared_ptr<Value const> ValueSet::pop() {
  _checkEmpty("pop");
  // The pointer is copied out first, since erase destroys the node that holds it.
  auto element = *_elements.begin();
  _elements.erase(_elements.begin());
  ++_changes;
  return element;
}

std::shared_ptr<Value const> ValueSet::popMax() {
  _checkEmpty("popMax");
  // erase takes no reverse iterator, so the last element is reached by stepping back from end.
  auto last = std::prev(_elements.end());
  auto element = *last;
  _elements.erase(last);
  ++_changes;
  return element;
}

// The reference points into the tree and lasts only until that element is removed.
const std::shared_ptr<Value const> &ValueSet::min() const {
  _checkEmpty("min");
  return *_elements.begin();
}

const std::shared_ptr<Value const> &ValueSet::max() const {
  _checkEmpty("max");
  return *_elements.rbegin();
}

void ValueSet::clear() {
  _elements.clear();
  // The ordered list may still point to freed nodes; the raised count keeps at from reading it.
  ++_changes;
}

bool ValueSet::empty() const { return _elements.empty(); }

uint64_t ValueSet::size() const { return _elements.size(); }

std::shared_ptr<ValueVector> ValueSet::toVector() const {
  auto vector = ValueVector::make(_type->elementsType, false, StreamBinaryCodec::Instance());
  vector->reserve(_elements.size());
  // Copies are appended because the set's order relies on its stored elements never changing.
  for (const auto &element : _elements)
    vector->append(Value::copy(element));
  return vector;
}

const ValueSet::Elements &ValueSet::elements() const { return _elements; }

void ValueSet::_checkOther(const std::string &context, const std::shared_ptr<ValueSet const> &other) const {
  if (!other)
    throw ContainerErrors::unexpectedNullValue(Component, context);
  // The algebra puts elements of other into sets of this type without checking each one, so the
  // types must be the same.
  if (other->_type->runtimeId != _type->runtimeId)
    throw TypeErrors::unexpectedType(Component, context, other->_type, _type);
}

// Looks up each element of other here and stops at the first hit. An empty set is disjoint from
// any set, even itself.
bool ValueSet::isDisjoint(const std::shared_ptr<ValueSet const> &other) const {
  _checkOther("isDisjoint", other);
  for (const auto &element : other->_elements)
    if (_find(element) != _elements.end())
      return false;
  return true;
}

bool ValueSet::isSubset(const std::shared_ptr<ValueSet const> &other) const {
  _checkOther("isSubset", other);
  if (other.get() == this)
    return true;
  // Walks both trees once, which works only because both are sorted by the cmp given here. {1, 3}
  // is a subset of {1, 2, 3}, and an empty set is one of any set.
  return std::includes(other->_elements.begin(), other->_elements.end(), _elements.begin(), _elements.end(),
                       cmp());
}

bool ValueSet::isSuperset(const std::shared_ptr<ValueSet const> &other) const {
  _checkOther("isSuperset", other);
  if (other.get() == this)
    return true;
  return std::includes(_elements.begin(), _elements.end(), other->_elements.begin(), other->_elements.end(),
                       cmp());
}

namespace {

enum class Algebra { Union, Intersection, Difference, SymmetricDifference };

// For a = {1, 2} and b = {2, 3} the four results are {1, 2, 3}, {2}, {1} and {1, 3}. Neither input
// changes, and the result shares their elements. Where both hold an element, union and
// intersection take the object from a.
ValueSet::Elements merge(Algebra algebra, const ValueSet::Elements &a, const ValueSet::Elements &b) {
  ValueSet::Elements result;
  // The results come out in ascending order, so each insertion at the end is cheap.
  auto out = std::inserter(result, result.end());
  switch (algebra) {
  case Algebra::Union: std::set_union(a.begin(), a.end(), b.begin(), b.end(), out, ValueSet::cmp()); break;
  case Algebra::Intersection:
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), out, ValueSet::cmp());
    break;
  case Algebra::Difference:
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), out, ValueSet::cmp());
    break;
  case Algebra::SymmetricDifference:
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), out, ValueSet::cmp());
    break;
  }
  return result;
}

// With the set itself as operand: union and intersection keep it, the others empty it.
bool keepsItself(Algebra algebra) { return algebra == Algebra::Union || algebra == Algebra::Intersection; }

} // namespace

// Each use defines a method that returns a new set and one that changes this set. The second
// merges into a local tree and swaps it in afterwards, so a throw during the merge leaves the set
// intact. It raises the count even if the elements come out the same, because the nodes are new.
#define TAVIK_SET_ALGEBRA(Name, UpdateName, Kind)                                                            \
  std::shared_ptr<ValueSet> ValueSet::Name(const std::shared_ptr<ValueSet const> &other) const {             \
    _checkOther(#Name, other);                                                                               \
    auto set = make(_type);                                                                                  \
    if (other.get() == this) {                                                                               \
      if (keepsItself(Kind))                                                                                 \
        set->_elements = _elements;                                                                          \
    } else {                                                                                                 \
      set->_elements = merge(Kind, _elements, other->_elements);                                             \
    }                                                                                                        \
    return set;                                                                                              \
  }                                                                                                          \
  void ValueSet::UpdateName(const std::shared_ptr<ValueSet const> &other) {                                  \
    _checkOther(#UpdateName, other);                                                                         \
    if (other.get() == this) {                                                                               \
      if (!keepsItself(Kind)) {                                                                              \
        _elements.clear();                                                                                   \
        ++_changes;                                                                                          \
      }                                                                                                      \
      return;                                                                                                \
    }                                                                                                        \
    auto elements = merge(Kind, _elements, other->_elements);                                                \
    _elements.swap(elements);                                                                                \
    ++_changes;                                                                                              \
  }

// The method names also serve as the context in errors. The underscore is needed because union is
// a C++ keyword.
TAVIK_SET_ALGEBRA(union_, unionUpdate, Algebra::Union)
TAVIK_SET_ALGEBRA(intersection, intersectionUpdate, Algebra::Intersection)
TAVIK_SET_ALGEBRA(difference, differenceUpdate, Algebra::Difference)
TAVIK_SET_ALGEBRA(symmetricDifference, symmetricDifferenceUpdate, Algebra::SymmetricDifference)
#undef TAVIK_SET_ALGEBRA

} // namespace Tavik
