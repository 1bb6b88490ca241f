/*
 * An array whose elements are addressed by lasting position ids as well as by index. The ordered
 * positions and the values held at their places live in _order, while _disabledPositions names
 * those whose values stay out of sight. Edits first check value and position, then store through
 * _order.hold with a flag saying whether the place is visible. Reads by index, text, hash and
 * search see visible places only; equality, comparison, copies and mementos also take in empty and
 * hidden ones. The position list ends with the invalid id, so inserting before that id appends.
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
#include <utility>

namespace Tavik {

const std::string ValueXArray::Component = "Tavik.ValueXArray";

namespace {

// Orders two ranges by the three-way code used in this class: 0 for less, 1 for equal, 2 for
// greater. Elements are compared in turn and a proper prefix comes first, so [A] against [A, B]
// gives 0 and [B] against [A, B] gives 2 when A < B.
template <class Range> int orderRanges(const Range &a, const Range &b) {
  if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()))
    return 1;
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? 0 : 2;
}

} // namespace

ValueXArray::ValueXArray(Token, std::shared_ptr<TypeXArray> type)
    : Value(TypeCode::XArray), _type(std::move(type)) {}

// When the element type can hold other values, the values are taken out of _order and handed to
// one Teardown, which takes over letting go of them. For other element types, or without a type,
// the ordinary destruction of _order is enough.
ValueXArray::~ValueXArray() {
  if (!_type || !ValueContainment::holdsValues(_type->elementType->typeCode))
    return;
  ValueContainment::Teardown teardown;
  for (auto &value : _order.releaseValues())
    if (value)
      teardown.take(value);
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

// Builds an order from the positions of a memento, with no values held yet, or throws. It touches
// no member, so setMemento can call it before changing anything and checkMemento can call it just
// for its errors. The positions come as a separate argument because setMemento moves them out of
// the memento; the body must therefore read only deletedPositions and elements from it.
ValueXArrayOrder ValueXArray::_checkedOrder(std::vector<UUId> positions, const Memento &memento) {
  static const std::string context = "setMemento";
  const UUId &end = UUId::Invalid();
  // Even an array without elements lists the end marker, so an empty list is refused too. The
  // marker must come last, since append inserts right before it.
  if (positions.empty() || positions.back() != end)
    throw ContainerErrors::positionNotFound(Component, context, end);
  ValueXArrayOrder order;
  if (auto repeated = order.assign(std::move(positions)))
    throw ContainerErrors::positionAlreadyDefined(Component, context, *repeated);
  for (const auto &position : memento.deletedPositions)
    if (!order.contains(position))
      throw ContainerErrors::positionNotFound(Component, context, position);
  for (const auto &entry : memento.elements)
    if (!order.contains(entry.first))
      throw ContainerErrors::positionNotFound(Component, context, entry.first);
  return order;
}

void ValueXArray::checkMemento(const Memento &memento) { _checkedOrder(memento.positions, memento); }

// Calls f with position and value for the visible places, in array order, until f returns false.
// Callers use the value without a null check, so a place may be marked visible only while it holds
// a value.
template <class F> void ValueXArray::_visible(F &&f) const {
  const auto &positions = _order.positions();
  for (uint64_t place = 0; place < positions.size(); ++place) {
    if (!_order.isVisible(place))
      continue;
    const UUId &position = positions[place];
    if (!f(position, _order.value(place)))
      return;
  }
}

// The places that hold a value, hidden ones included, sorted by position id and not by array
// order. If the array lists positions C, A, B and values sit at C and A, the places are 0 and 1
// and the result is 1, 0.
std::vector<uint64_t> ValueXArray::_placesByPosition() const {
  const auto &positions = _order.positions();
  std::vector<uint64_t> places;
  places.reserve(_order.valueCount());
  for (uint64_t place = 0; place < positions.size(); ++place)
    if (_order.value(place))
      places.push_back(place);
  std::sort(places.begin(), places.end(),
            [&](uint64_t a, uint64_t b) { return positions[a] < positions[b]; });
  return places;
}

std::vector<std::shared_ptr<Value>> ValueXArray::_toVector() const {
  std::vector<std::shared_ptr<Value>> values;
  _visible([&](const UUId &, const std::shared_ptr<const Value> &value) {
    values.push_back(std::const_pointer_cast<Value>(value));
    return true;
  });
  return values;
}

// Elements are written with their description only when one is asked for and the element type is
// compound; otherwise their plain representation is used. The element type is the same throughout,
// so the choice is made once before the loop.
std::string ValueXArray::_text(bool withDescription, const NameSpace *nameSpace) const {
  const ValueWalkLevel level(Component, "representation");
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

// Covers the visible values in order, but neither positions nor hidden values. Equal arrays thus
// hash alike, while arrays with the same values under different positions share a hash without
// being equal.
std::size_t ValueXArray::hash() const {
  const ValueWalkLevel level(Component, "hash");
  // The hash of toVector(), without building it.
  uint64_t seed = 0;
  _visible([&](const UUId &, const std::shared_ptr<const Value> &value) {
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
  // Positions, disabled positions and the number of values are compared first, so that arrays of
  // different shape are told apart without walking into their values.
  if (_order.positions() != array->_order.positions() || _disabledPositions != array->_disabledPositions ||
      _order.valueCount() != array->_order.valueCount())
    return false;
  // The same positions at the same places: each place holds a value in both
  // or in neither, and the values are equal.
  const auto &a = _order.values();
  const auto &b = array->_order.values();
  for (uint64_t place = 0; place < a.size(); ++place) {
    if (!a[place] != !b[place])
      return false;
    if (a[place] && !a[place]->equal(b[place]))
      return false;
  }
  return true;
}

// Answers 0 for less, 1 for equal and 2 for greater. The first difference decides, in this
// sequence: type, positions, disabled positions, number of values, then the values themselves.
// Changing the sequence would change how arrays sort.
int ValueXArray::compare(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "compare");
  if (auto answer = ValueHelper::comparePrelude(this, other, Component))
    return *answer;
  auto array = std::static_pointer_cast<ValueXArray const>(other);
  int order = ValueHelper::orderTypes(*_type, *array->_type);
  if (order != 1)
    return order;
  if ((order = orderRanges(_order.positions(), array->_order.positions())) != 1)
    return order;
  if ((order = orderRanges(_disabledPositions, array->_disabledPositions)) != 1)
    return order;
  // With fewer values an array comes first. Past this point both place lists have the same length,
  // which the loop below relies on when it indexes b by the size of a.
  if (_order.valueCount() != array->_order.valueCount())
    return _order.valueCount() < array->_order.valueCount() ? 0 : 2;
  // The values by position, in the order of the positions, as the memento
  // holds them; the positions are the same in both.
  const auto &positions = _order.positions();
  const auto a = _placesByPosition();
  const auto b = array->_placesByPosition();
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The values may sit at different positions although their number is the same. With values at
    // A and C here and at B and C there, the first pair compares A with B and settles the order
    // before a value is looked at.
    if ((order = positions[a[i]].compare(positions[b[i]])) != 1)
      return order;
    if ((order = _order.value(a[i])->compare(array->_order.value(b[i]))) != 1)
      return order;
  }
  return 1;
}

// Copies the values too, keeping position ids, disabled positions and the visibility of places, so
// the result equals this array but shares no element with it.
std::shared_ptr<ValueXArray> ValueXArray::copy() const {
  const ValueWalkLevel level(Component, "copy");
  auto array = make(_type);
  array->_order = _order;
  array->_disabledPositions = _disabledPositions;
  // The copy's order still holds this array's values: it holds copies.
  const auto &values = _order.values();
  for (uint64_t place = 0; place < values.size(); ++place) {
    if (!values[place])
      continue;
    auto value = Value::copy(values[place]);
    ValueContainment::hold(value);
    array->_order.hold(place, std::move(value), _order.isVisible(place));
  }
  return array;
}

// Collects the visible values into a new vector. The elements are shared with the array;
// positions, empty places and hidden values are left behind.
std::shared_ptr<ValueVector> ValueXArray::_newVector() const {
  auto vector = ValueVector::make(_type->elementsType, false, StreamBinaryCodec::Instance());
  for (const auto &value : _toVector())
    vector->append(value);
  return vector;
}

// The vector shares the values: an array held const hands it out const.
std::shared_ptr<ValueVector const> ValueXArray::toVector() const { return _newVector(); }

std::shared_ptr<ValueVector> ValueXArray::toVector() { return _newVector(); }

const std::vector<UUId> &ValueXArray::positions() const { return _order.positions(); }

// The place among the listed positions, empty and disabled ones counted. This is not the index
// that position and at take, which counts visible places only: with A empty and B holding a value,
// index(B) is 1 while position(0) is B.
std::optional<uint64_t> ValueXArray::index(const UUId &position) const { return _order.place(position); }

bool ValueXArray::hasPosition(const UUId &position) const { return _order.contains(position); }

bool ValueXArray::isDisabled(const UUId &position) const { return _disabledPositions.count(position) != 0; }

std::optional<UUId> ValueXArray::position(uint64_t index) const {
  auto place = _order.visiblePlace(index);
  if (!place)
    return std::nullopt;
  return _order.positions()[*place];
}

void ValueXArray::_checkPosition(const std::string &context, const UUId &position) const {
  if (!hasPosition(position))
    throw ContainerErrors::positionNotFound(Component, context, position);
}

// The gate for values coming in through insert and set: not null, of the element type, and
// accepted by the containment check against this array. The value is marked as held only after it
// has passed them.
void ValueXArray::_checkValue(const std::string &context, const std::shared_ptr<Value const> &value) const {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, context);
  value->checkType(Component, context, _type->elementType.get());
  ValueContainment::check(Component, context, this, value);
  ValueContainment::hold(value);
}

// Lists position at the place of before, which moves back with those after it: adding X before B
// in A, B, end gives A, X, B, end. The place returned is where insert then stores its value; until
// then the position is listed but empty.
uint64_t ValueXArray::_insertPosition(const UUId &before, const UUId &position) {
  auto place = _order.place(before);
  if (!place)
    throw ContainerErrors::positionNotFound(Component, "insertPosition", before);
  if (hasPosition(position))
    throw ContainerErrors::positionAlreadyDefined(Component, "insertPosition", position);
  return _order.insertAt(*place, position);
}

void ValueXArray::insertPosition(const UUId &before, const UUId &position) {
  _insertPosition(before, position);
}

void ValueXArray::disablePosition(const UUId &position) {
  // The end marker is itself a listed position, so _checkPosition would let it through; it has to
  // be turned away here.
  if (!position.isValid())
    throw ContainerErrors::positionNotFound(Component, "disablePosition", position);
  _checkPosition("disablePosition", position);
  const uint64_t place = *_order.place(position);
  // The value is dropped, but the position stays listed and keeps its place, so it can still serve
  // as the before of an insertion.
  if (_order.value(place))
    _order.hold(place, nullptr, false);
  _disabledPositions.insert(position);
}

// The value and the new position are checked before the order is changed, so a refused value
// leaves no empty position behind. An unknown before is reported by _insertPosition, under its own
// context name.
UUId ValueXArray::insert(const UUId &before, const std::shared_ptr<Value> &value, const UUId &position) {
  _checkValue("insert", value);
  if (hasPosition(position))
    throw ContainerErrors::positionAlreadyDefined(Component, "insert", position);
  const uint64_t place = _insertPosition(before, position);
  // A position that was not listed is never a disabled one.
  _order.hold(place, value, true);
  return position;
}

UUId ValueXArray::insert(const UUId &before, const std::shared_ptr<Value> &value) {
  return insert(before, value, UUId::create());
}

UUId ValueXArray::append(const std::shared_ptr<Value> &value) {
  return insert(UUId::Invalid(), value, UUId::create());
}

// Appends the elements in order, each under a fresh position and sharing the value with the
// vector. If one is refused, those before it stay in the array.
UUId ValueXArray::extend(const std::shared_ptr<ValueVector> &vector) {
  if (!vector)
    throw ContainerErrors::unexpectedNullValue(Component, "extend");
  uint64_t n = vector->size();
  for (uint64_t i = 0; i < n; ++i)
    append(vector->at(i));
  return UUId::Invalid();
}

// Replaces what the position holds, or fills it if empty. At a disabled position the value is
// stored hidden: at(position) and the memento give it, while size, indexes and searches pass over
// it.
void ValueXArray::set(const UUId &position, const std::shared_ptr<Value> &value) {
  _checkValue("set", value);
  _checkPosition("set", position);
  _order.hold(*_order.place(position), value, !isDisabled(position));
}

// Null means the position is listed but holds no value; an unlisted one throws. Hidden values are
// returned as well.
std::shared_ptr<const Value> ValueXArray::at(const UUId &position) const {
  auto place = _order.place(position);
  if (!place)
    throw ContainerErrors::positionNotFound(Component, "at", position);
  return _order.value(*place);
}

std::shared_ptr<const Value> ValueXArray::at(uint64_t index) const {
  auto place = _order.visiblePlace(index);
  if (!place)
    throw ContainerErrors::indexOutOfRange(Component, "at", index);
  return _order.value(*place);
}

// The values are the array's own to change: only its reads are const.
std::shared_ptr<Value> ValueXArray::at(const UUId &position) {
  return std::const_pointer_cast<Value>(std::as_const(*this).at(position));
}

std::shared_ptr<Value> ValueXArray::at(uint64_t index) {
  return std::const_pointer_cast<Value>(std::as_const(*this).at(index));
}

// Drops the value but keeps the position listed and enabled, so a later set makes it visible
// again, unlike after disablePosition. Removing from an empty position does nothing.
void ValueXArray::remove(const UUId &position) {
  auto place = _order.place(position);
  if (!place)
    throw ContainerErrors::positionNotFound(Component, "remove", position);
  if (_order.value(*place))
    _order.hold(*place, nullptr, false);
}

uint64_t ValueXArray::size() const { return _order.visibleCount(); }

namespace {

// Finds the first visible element equal to value, so with 5, 7, 7 a search for 7 gives the
// position of the middle one. A null or wrongly typed value throws even when the array is empty,
// as the checks come before the walk. The walk is passed in so that this free function can use
// _visible.
template <class Walk>
std::optional<UUId> findVisible(const std::string &context, const std::shared_ptr<Value const> &value,
                                Type *elementType, Walk &&walk) {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(ValueXArray::Component, context);
  value->checkType(ValueXArray::Component, context, elementType);
  std::optional<UUId> found;
  walk([&](const UUId &position, const std::shared_ptr<const Value> &element) {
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
  return findVisible("contains", value, _type->elementType.get(), [this](auto &&f) { _visible(f); })
      .has_value();
}

std::optional<UUId> ValueXArray::positionOf(const std::shared_ptr<Value const> &value) const {
  return findVisible("positionOf", value, _type->elementType.get(), [this](auto &&f) { _visible(f); });
}

std::vector<std::pair<UUId, std::shared_ptr<Value>>> ValueXArray::_items() const {
  std::vector<std::pair<UUId, std::shared_ptr<Value>>> items;
  _visible([&](const UUId &position, const std::shared_ptr<const Value> &value) {
    items.emplace_back(position, std::const_pointer_cast<Value>(value));
    return true;
  });
  return items;
}

std::vector<std::pair<UUId, std::shared_ptr<const Value>>> ValueXArray::items() const {
  auto items = _items();
  return {std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())};
}

std::vector<std::pair<UUId, std::shared_ptr<Value>>> ValueXArray::items() { return _items(); }

// Captures the positions, the disabled ones and the values held, hidden ones included, so that
// setMemento can restore them. The values are shared, not copied.
ValueXArray::Memento ValueXArray::memento() const {
  Memento memento{_order.positions(), _disabledPositions, {}};
  const auto &positions = _order.positions();
  // Going by ascending position means each entry belongs at the end of the map, which makes the
  // hint right every time.
  for (uint64_t place : _placesByPosition())
    memento.elements.emplace_hint(memento.elements.end(), positions[place],
                                  std::const_pointer_cast<Value>(_order.value(place)));
  return memento;
}

void ValueXArray::setMemento(Memento memento) {
  // The checks run before any member changes, so a memento that is refused leaves the array as it
  // was.
  ValueXArrayOrder order = _checkedOrder(std::move(memento.positions), memento);
  // The values held before go only once the new state is in.
  std::swap(_order, order);
  _disabledPositions = std::move(memento.deletedPositions);
  for (auto &[position, value] : memento.elements) {
    ValueContainment::hold(value);
    // Visibility is worked out again from the disabled positions, which must be in place before
    // this loop.
    _order.hold(*_order.place(position), std::move(value), !_disabledPositions.count(position));
  }
}

} // namespace Tavik
