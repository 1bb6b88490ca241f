/*
 * Keeps a sequence whose elements are addressed by UUId instead of by index, so an id stays usable
 * while others are inserted, emptied or disabled around it. Order lives in _positions, contents in
 * _values and retired ids in _disabledPositions. Most readers see the array through _visible,
 * which walks the listed positions that are not disabled and hold a value. The invalid UUId closes
 * the list as an end marker, and append inserts in front of it. The mutators preserve this layout,
 * and _checkState verifies it lazily after setMemento replaces it wholesale.
 */
#include "Tavik_ValueXArray.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueHelper.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueWalkLevel.h"

#include <algorithm>
#include <unordered_set>

namespace Tavik {

const std::string ValueXArray::Component = "Tavik.ValueXArray";

namespace {

// Gives the three-way result used by compare: 0 for less, 1 for equal, 2 for greater. A proper
// prefix sorts first, so {A} against {A, B} gives 0.
template <class Range> int orderRanges(const Range &a, const Range &b) {
  if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()))
    return 1;
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? 0 : 2;
}

} // namespace

ValueXArray::ValueXArray(Token, std::shared_ptr<TypeXArray> type)
    : Value(TypeCode::XArray), _type(std::move(type)) {
  // Even an empty array lists the end marker, so positions() has one entry while size() is 0, and
  // insert has an id to go before.
  _positions.push_back(UUId::Invalid());
}

// Values go through the teardown only when the element type can itself hold values; otherwise they
// are released with the map.
ValueXArray::~ValueXArray() {
  if (!_type || !ValueContainment::holdsValues(_type->elementType->typeCode))
    return;
  ValueContainment::Teardown teardown;
  for (auto &entry : _values)
    teardown.take(entry.second);
}

std::shared_ptr<ValueXArray> ValueXArray::make(const std::shared_ptr<TypeXArray> &type) {
  return std::make_shared<ValueXArray>(Token(), type);
}

std::shared_ptr<ValueXArray> ValueXArray::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueXArray>(value, TypeCode::XArray, Component, Lexicon::XArray);
}

TypeCode ValueXArray::typeCode() const { return TypeCode::XArray; }

std::shared_ptr<Type> ValueXArray::type() const { return _type; }

void ValueXArray::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCodeAndId(this, component, context, expected);
}

// Requires the end marker to be last, no id to be listed twice, and each disabled or filled
// position to be listed. Success is cached in _verified, so later calls cost nothing. A mutator
// that could break one of these rules must clear the flag.
void ValueXArray::_checkState(const std::string &context) const {
  if (_verified)
    return;
  const UUId &end = UUId::Invalid();
  if (_positions.empty() || _positions.back() != end)
    throw ContainerErrors::positionNotFound(Component, context, end);
  std::unordered_set<UUId> listed;
  listed.reserve(_positions.size());
  for (const auto &position : _positions)
    if (!listed.insert(position).second)
      throw ContainerErrors::positionAlreadyDefined(Component, context, position);
  for (const auto &position : _disabledPositions)
    if (!listed.count(position))
      throw ContainerErrors::positionNotFound(Component, context, position);
  for (const auto &entry : _values)
    if (!listed.count(entry.first))
      throw ContainerErrors::positionNotFound(Component, context, entry.first);
  _verified = true;
}

// Calls f for each visible element in list order until f returns false. A listed position without
// a value, such as the end marker in an empty array or one emptied by remove, is skipped silently.
template <class F> void ValueXArray::_visible(F &&f) const {
  for (const auto &position : _positions) {
    if (_disabledPositions.count(position))
      continue;
    auto it = _values.find(position);
    if (it != _values.end() && !f(position, it->second))
      return;
  }
}

std::vector<std::shared_ptr<Value>> ValueXArray::_toVector() const {
  std::vector<std::shared_ptr<Value>> values;
  _visible([&](const UUId &, const std::shared_ptr<Value> &value) {
    values.push_back(value);
    return true;
  });
  return values;
}

// Elements use their plain representation unless a description is wanted and the element type is
// compound. The type suffix is added once by the callers, so simple elements don't repeat it.
std::string ValueXArray::_text(bool withDescription, const NameSpace *nameSpace) const {
  const ValueWalkLevel level(Component, "representation");
  _checkState(withDescription ? (nameSpace ? "descriptionIn" : "description") : "representation");
  bool compound = withDescription && TypeHelper::isCompound(_type->elementType->typeCode);
  std::vector<std::string> texts;
  for (const auto &value : _toVector()) {
    if (compound)
      texts.push_back(nameSpace ? value->descriptionIn(*nameSpace) : value->description());
    else
      texts.push_back(value->representation());
  }
  return "[" + StringHelper::join(texts, ", ") + "]";
}

std::string ValueXArray::representation() const { return _text(false, nullptr); }

std::string ValueXArray::description() const { return _text(true, nullptr) + ":" + _type->representation(); }

std::string ValueXArray::descriptionIn(const NameSpace &nameSpace) const {
  return _text(true, &nameSpace) + ":" + _type->representationIn(nameSpace);
}

std::size_t ValueXArray::hash() const {
  const ValueWalkLevel level(Component, "hash");
  _checkState("hash");
  // The hash of toVector(), without building it.
  uint64_t seed = 0;
  // Positions and type stay out of the hash, so arrays with the same visible values under
  // different ids collide although equal tells them apart. Equal arrays still hash alike, because
  // they agree on positions, disabled set and values. With nothing visible the result is 0.
  _visible([&](const UUId &, const std::shared_ptr<Value> &value) {
    seed = Value::combineHash(seed, value->hash());
    return true;
  });
  return seed;
}

bool ValueXArray::equal(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "equal");
  if (auto answer = ValueHelper::equalPrelude(this, other, Component))
    return *answer;
  auto array = std::static_pointer_cast<ValueXArray const>(other);
  if (array->_type->runtimeId != _type->runtimeId)
    return false;
  // Ids count as well as values: appending the same value to two empty arrays creates two
  // different ids, so the arrays are not equal. The sizes are compared here because the lockstep
  // walk below tests only one end iterator. That walk also relies on both maps iterating in key
  // order.
  if (_positions != array->_positions || _disabledPositions != array->_disabledPositions ||
      _values.size() != array->_values.size())
    return false;
  for (auto a = _values.begin(), b = array->_values.begin(); a != _values.end(); ++a, ++b)
    if (a->first != b->first || !a->second->equal(b->second))
      return false;
  return true;
}

// Orders by type, then positions, disabled positions, number of stored values, and finally the id
// and value pairs in key order. The first difference decides. The size test must precede the loop,
// which would otherwise run past the end of a shorter map.
int ValueXArray::compare(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "compare");
  if (auto answer = ValueHelper::comparePrelude(this, other, Component))
    return *answer;
  auto array = std::static_pointer_cast<ValueXArray const>(other);
  int order = ValueHelper::orderTypes(*_type, *array->_type);
  if (order != 1)
    return order;
  if ((order = orderRanges(_positions, array->_positions)) != 1)
    return order;
  if ((order = orderRanges(_disabledPositions, array->_disabledPositions)) != 1)
    return order;
  if (_values.size() != array->_values.size())
    return _values.size() < array->_values.size() ? 0 : 2;
  for (auto a = _values.begin(), b = array->_values.begin(); a != _values.end(); ++a, ++b) {
    if ((order = a->first.compare(b->first)) != 1)
      return order;
    if ((order = a->second->compare(b->second)) != 1)
      return order;
  }
  return 1;
}

std::shared_ptr<ValueXArray> ValueXArray::copy() const {
  const ValueWalkLevel level(Component, "copy");
  auto array = make(_type);
  array->_positions = _positions;
  array->_disabledPositions = _disabledPositions;
  // Values are copied but keep their ids, so positions known from the source also work in the
  // copy. Iteration is in key order, which makes the end hint right each time. Writing the map
  // directly bypasses _checkValue, so hold is called here.
  for (const auto &[position, value] : _values)
    ValueContainment::hold(
        array->_values.emplace_hint(array->_values.end(), position, Value::copy(value))->second);
  array->_verified = _verified;
  return array;
}

std::shared_ptr<ValueVector> ValueXArray::toVector() const {
  _checkState("toVector");
  auto vector = ValueVector::make(_type->elementsType, false, StreamBinaryCodec::Instance());
  for (const auto &value : _toVector())
    vector->append(value);
  return vector;
}

const std::vector<UUId> &ValueXArray::positions() const { return _positions; }

// Counts raw list entries, including disabled and empty ones, unlike position and at, which count
// visible elements. For [A, B, end] with A disabled and B filled, index(B) is 1 while position(0)
// is B.
std::optional<uint64_t> ValueXArray::index(const UUId &position) const {
  auto it = std::find(_positions.begin(), _positions.end(), position);
  if (it == _positions.end())
    return std::nullopt;
  return static_cast<uint64_t>(it - _positions.begin());
}

bool ValueXArray::hasPosition(const UUId &position) const {
  return std::find(_positions.begin(), _positions.end(), position) != _positions.end();
}

bool ValueXArray::isDisabled(const UUId &position) const { return _disabledPositions.count(position) != 0; }

// The counter advances only on visible elements. For [A, B, C, end] with B disabled and the others
// filled, index 1 skips B and finds C. An index past the last visible element gives an empty
// optional.
std::optional<UUId> ValueXArray::position(uint64_t index) const {
  _checkState("position");
  std::optional<UUId> found;
  uint64_t i = 0;
  _visible([&](const UUId &position, const std::shared_ptr<Value> &) {
    if (i++ == index) {
      found = position;
      return false;
    }
    return true;
  });
  return found;
}

void ValueXArray::_checkPosition(const std::string &context, const UUId &position) const {
  if (!hasPosition(position))
    throw ContainerErrors::positionNotFound(Component, context, position);
}

// Runs before the array is changed, so a null or wrongly typed value leaves it as it was. Hold
// comes last, so a value refused by these checks is never held.
void ValueXArray::_checkValue(const std::string &context, const std::shared_ptr<Value const> &value) const {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, context);
  value->checkType(Component, context, _type->elementType.get());
  ValueContainment::check(Component, context, this, value);
  ValueContainment::hold(value);
}

// The new position goes directly in front of before and starts without a value, so it stays
// invisible until set fills it. The end marker can't be added again because it is already listed,
// and it stays last because insertion is always before an existing entry. That is why _verified
// remains true.
void ValueXArray::insertPosition(const UUId &before, const UUId &position) {
  _checkState("insertPosition");
  auto it = std::find(_positions.begin(), _positions.end(), before);
  if (it == _positions.end())
    throw ContainerErrors::positionNotFound(Component, "insertPosition", before);
  if (hasPosition(position))
    throw ContainerErrors::positionAlreadyDefined(Component, "insertPosition", position);
  _positions.insert(it, position);
}

// Drops the value but leaves the id in the list, so it can still serve as before in an insert. The
// end marker is refused.
void ValueXArray::disablePosition(const UUId &position) {
  _checkState("disablePosition");
  if (!position.isValid())
    throw ContainerErrors::positionNotFound(Component, "disablePosition", position);
  _checkPosition("disablePosition", position);
  _values.erase(position);
  _disabledPositions.insert(position);
}

UUId ValueXArray::insert(const UUId &before, const std::shared_ptr<Value> &value, const UUId &position) {
  _checkState("insert");
  _checkValue("insert", value);
  // insertPosition makes the same test, but checking here reports a duplicate under the name
  // insert. A missing before is still reported as insertPosition.
  if (hasPosition(position))
    throw ContainerErrors::positionAlreadyDefined(Component, "insert", position);
  insertPosition(before, position);
  _values[position] = value;
  return position;
}

UUId ValueXArray::insert(const UUId &before, const std::shared_ptr<Value> &value) {
  return insert(before, value, UUId::create());
}

UUId ValueXArray::append(const std::shared_ptr<Value> &value) {
  return insert(UUId::Invalid(), value, UUId::create());
}

// Each append takes effect at once under a fresh id, so if one throws, the elements added before
// it remain.
UUId ValueXArray::extend(const std::shared_ptr<ValueVector const> &vector) {
  if (!vector)
    throw ContainerErrors::unexpectedNullValue(Component, "extend");
  uint64_t n = vector->size();
  for (uint64_t i = 0; i < n; ++i)
    append(vector->at(i));
  return UUId::Invalid();
}

void ValueXArray::set(const UUId &position, const std::shared_ptr<Value> &value) {
  _checkState("set");
  _checkValue("set", value);
  _checkPosition("set", position);
  _values[position] = value;
}

// An unlisted position throws, while a listed one without a value returns null, so callers must
// tell the two apart.
std::shared_ptr<Value> ValueXArray::at(const UUId &position) const {
  _checkPosition("at", position);
  auto it = _values.find(position);
  return it == _values.end() ? nullptr : it->second;
}

std::shared_ptr<Value> ValueXArray::at(uint64_t index) const {
  auto found = position(index);
  if (!found)
    throw ContainerErrors::indexOutOfRange(Component, "at", index);
  return at(*found);
}

// Only the value goes; the position stays listed and can be filled again with set. Removing from
// an already empty position does nothing.
void ValueXArray::remove(const UUId &position) {
  _checkState("remove");
  _checkPosition("remove", position);
  _values.erase(position);
}

// Walks the whole list on each call, so the cost grows with listed positions, not just visible
// ones.
uint64_t ValueXArray::size() const {
  _checkState("size");
  uint64_t count = 0;
  _visible([&](const UUId &, const std::shared_ptr<Value> &) {
    ++count;
    return true;
  });
  return count;
}

namespace {

// Finds the first visible element equal to value. The walk is passed in as a callable, so the null
// and type checks on the argument come before the caller's _checkState.
template <class Walk>
std::optional<UUId> findVisible(const std::string &context, const std::shared_ptr<Value const> &value,
                                Type *elementType, Walk &&walk) {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(ValueXArray::Component, context);
  value->checkType(ValueXArray::Component, context, elementType);
  std::optional<UUId> found;
  walk([&](const UUId &position, const std::shared_ptr<Value> &element) {
    if (element->equal(value)) {
      found = position;
      return false;
    }
    return true;
  });
  return found;
}

} // namespace

bool ValueXArray::contains(const std::shared_ptr<Value const> &value) const {
  return findVisible("contains", value, _type->elementType.get(),
                     [this](auto &&f) {
                       _checkState("contains");
                       _visible(f);
                     })
      .has_value();
}

std::optional<UUId> ValueXArray::positionOf(const std::shared_ptr<Value const> &value) const {
  return findVisible("positionOf", value, _type->elementType.get(), [this](auto &&f) {
    _checkState("positionOf");
    _visible(f);
  });
}

std::vector<std::pair<UUId, std::shared_ptr<Value>>> ValueXArray::items() const {
  _checkState("items");
  std::vector<std::pair<UUId, std::shared_ptr<Value>>> items;
  _visible([&](const UUId &position, const std::shared_ptr<Value> &value) {
    items.emplace_back(position, value);
    return true;
  });
  return items;
}

// The containers are copied but the element pointers are shared, so a change made to an element
// through this array shows in the memento too.
ValueXArray::Memento ValueXArray::memento() const { return Memento{_positions, _disabledPositions, _values}; }

// Takes the parts as given and leaves layout checking to the next method that calls _checkState,
// which is why _verified must be cleared. Elements skip _checkValue on this path, so each is held
// here.
void ValueXArray::setMemento(Memento memento) {
  _positions = std::move(memento.positions);
  _disabledPositions = std::move(memento.deletedPositions);
  _values = std::move(memento.elements);
  for (const auto &entry : _values)
    ValueContainment::hold(entry.second);
  _verified = false;
}

} // namespace Tavik
