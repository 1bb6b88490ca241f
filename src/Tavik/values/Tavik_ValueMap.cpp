/*
 * Implements an ordered, typed map of shared values on top of a tree sorted by key. Public writes
 * check key and value against the map's type, find the place with a lower-bound search and store a
 * private copy of the key next to the caller's own value object; setRead() and setReadAscending()
 * skip the checks and the copy. Reads go through _find(), and the const overloads do the work for
 * the mutable ones. Throughout, compare answers 0 for below, 1 for equal and 2 for above. _changes
 * counts added and removed entries, so replacing a value leaves it alone.
 */
#include "Tavik_ValueMap.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueHelper.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueWalkLevel.h"

#include <utility>

namespace Tavik {

const std::string ValueMap::Component = "Tavik.ValueMap";

namespace {
// The context of the operation made most often, built once.
const std::string MapSetContext = "set";
} // namespace

ValueMap::ValueMap(Token, std::shared_ptr<TypeMap> type) : Value(TypeCode::Map), _type(std::move(type)) {}

namespace {

// How many entries ahead of the one being dropped a teardown asks for.
constexpr std::size_t MapDropAhead = 16;

inline void valueMapPrefetch(const void *address) { __builtin_prefetch(address, 1); }

// The entries' nodes, keys and values sit in the order they were made, which
// is seldom the keys' order. A large map drops its entries in key order,
// smallest first, from the positions of the walk that asks for many nodes at
// once, with the nodes and then the keys and values of the entries a few
// steps ahead already asked for, so that each release finds them at hand
// instead of waiting for each in turn. A smaller map, one whose nodes already
// sit in key order, or one without room for the positions, is left to the
// tree's own teardown.
void valueMapDropEntries(ValueMap::Entries &entries) noexcept {
  if (!ValueTreeNodes::walkInOrderPays(entries))
    return;
  std::vector<ValueMap::Entries::const_iterator> positions;
  try {
    positions = ValueTreeNodes::inOrder(entries);
  } catch (const std::bad_alloc &) {
    // Nothing has been erased yet, so the entries are still whole when the map's own member
    // destructor gets to them.
    return;
  }
  const std::size_t size = positions.size();
  for (std::size_t i = 0; i < size; ++i) {
    // Nodes are asked for 32 entries ahead and their keys and values 16 ahead, because the key and
    // value addresses can only be read from a node that has arrived. At i = 0 the node of entry 32
    // is requested; at i = 16 that node is read to request its key and value.
    if (i + 2 * MapDropAhead < size)
      valueMapPrefetch(&*positions[i + 2 * MapDropAhead]);
    if (i + MapDropAhead < size) {
      valueMapPrefetch(positions[i + MapDropAhead]->first.get());
      valueMapPrefetch(positions[i + MapDropAhead]->second.get());
    }
    // Erasing an entry leaves the iterators to all other entries valid, which is what allows the
    // positions to be gathered up front.
    entries.erase(positions[i]);
  }
}

// The first entry whose key is not below key. Keys of the integer kinds and
// strings are compared in place, as their compare orders them (numbers by
// value, texts by unsigned bytes, a prefix first); every key of the map and
// key itself are of the map's key type.
template <class V>
ValueMap::Entries::iterator valueMapLowerBoundOf(ValueMap::Entries &entries,
                                                 const std::shared_ptr<Value const> &key) {
  const auto &searched = valueAs<V>(*key).value;
  // The lambda answers whether a held key lies below the searched one. It must order keys exactly
  // as their compare does, or the search would land in the wrong place and the tree would lose its
  // order.
  return ValueTreeNodes::lowerBound(entries, key, [&searched](const std::shared_ptr<Value const> &held) {
    return valueAs<V>(*held).value < searched;
  });
}

ValueMap::Entries::iterator valueMapLowerBound(ValueMap::Entries &entries, TypeCode keyCode,
                                               const std::shared_ptr<Value const> &key) {
  switch (keyCode) {
  case TypeCode::UInt8: return valueMapLowerBoundOf<ValueUInt8>(entries, key);
  case TypeCode::UInt16: return valueMapLowerBoundOf<ValueUInt16>(entries, key);
  case TypeCode::UInt32: return valueMapLowerBoundOf<ValueUInt32>(entries, key);
  case TypeCode::UInt64: return valueMapLowerBoundOf<ValueUInt64>(entries, key);
  case TypeCode::Int8: return valueMapLowerBoundOf<ValueInt8>(entries, key);
  case TypeCode::Int16: return valueMapLowerBoundOf<ValueInt16>(entries, key);
  case TypeCode::Int32: return valueMapLowerBoundOf<ValueInt32>(entries, key);
  case TypeCode::Int64: return valueMapLowerBoundOf<ValueInt64>(entries, key);
  case TypeCode::String: return valueMapLowerBoundOf<ValueString>(entries, key);
  default:
    // For the other key types compare itself decides: 0 means that the held key is below key.
    return ValueTreeNodes::lowerBound(
        entries, key, [&key](const std::shared_ptr<Value const> &held) { return held->compare(key) == 0; });
  }
}

} // namespace

ValueMap::~ValueMap() {
  // Without a type there are no type codes to choose a teardown by, so the members' own
  // destructors do the rest.
  if (!_type)
    return;
  const bool keys = ValueContainment::holdsValues(_type->keyType->typeCode);
  if (!keys && !ValueContainment::holdsValues(_type->elementType->typeCode)) {
    valueMapDropEntries(_entries);
    return;
  }
  // Being a local, the teardown ends before the members are destroyed, while _entries still
  // exists.
  ValueContainment::Teardown teardown;
  if (!keys) {
    for (auto &entry : _entries)
      teardown.take(entry.second);
    return;
  }
  // A key inside the tree is const and cannot be handed over, so each node is taken out first; the
  // extracted node gives access to a key that can be changed. When only the values need the
  // teardown, the loop above can leave the nodes in place.
  while (!_entries.empty()) {
    auto node = _entries.extract(_entries.begin());
    teardown.take(node.key());
    teardown.take(node.mapped());
  }
}

// A key goes into the map as a copy of its own.
static std::shared_ptr<Value const> valueMapHeldKey(const std::shared_ptr<Value const> &key) {
  // The copy keeps a caller who still owns the original key from changing it inside the tree,
  // which would silently break the order that every search depends on.
  auto copy = Value::copy(key);
  ValueContainment::hold(copy);
  return copy;
}

std::shared_ptr<ValueMap> ValueMap::make(const std::shared_ptr<TypeMap> &type) {
  return std::make_shared<ValueMap>(Token(), type);
}

std::shared_ptr<ValueMap> ValueMap::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueMap>(value, TypeCode::Map, Component, Lexicon::Map);
}

std::shared_ptr<ValueMap const> ValueMap::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueMap>(value, TypeCode::Map, Component, Lexicon::Map);
}

TypeCode ValueMap::typeCode() const { return TypeCode::Map; }

std::shared_ptr<Type> ValueMap::type() const { return _type; }

void ValueMap::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCodeAndId(this, component, context, expected);
}

std::string ValueMap::_text(bool withDescription, const NameSpace *nameSpace) const {
  const ValueWalkLevel level(Component, "representation");
  bool compoundKey = withDescription && TypeHelper::isCompound(_type->keyType->typeCode);
  bool compoundValue = withDescription && TypeHelper::isCompound(_type->elementType->typeCode);
  // Only compound keys and values are asked for their description, and then only when the map
  // describes itself; simple ones print their bare representation, as in the map's plain text. A
  // null nameSpace selects the description that is not relative to one.
  auto text = [nameSpace](const Value &value, bool compound) {
    if (!compound)
      return value.representation();
    return nameSpace ? value.descriptionIn(*nameSpace) : value.description();
  };
  std::vector<std::string> texts;
  texts.reserve(_entries.size());
  for (const auto &[key, value] : _entries)
    texts.push_back(StringHelper::entry(text(*key, compoundKey), text(*value, compoundValue)));
  return "{" + StringHelper::join(texts, ", ") + "}";
}

std::string ValueMap::representation() const { return _text(false, nullptr); }

std::string ValueMap::description() const {
  return StringHelper::typed(_text(true, nullptr), _type->representation());
}

std::string ValueMap::descriptionIn(const NameSpace &nameSpace) const {
  return StringHelper::typed(_text(true, &nameSpace), _type->representationIn(nameSpace));
}

std::size_t ValueMap::hash() const {
  const ValueWalkLevel level(Component, "hash");
  // The entries are combined in key order, so the order of insertion has no effect: setting 1 then
  // 2 hashes like setting 2 then 1. The type is left out, so empty maps of different types all
  // hash to 0 although equal() tells them apart.
  uint64_t seed = 0;
  for (const auto &[key, value] : _entries) {
    seed = Value::combineHash(seed, key->hash());
    seed = Value::combineHash(seed, value->hash());
  }
  return seed;
}

bool ValueMap::equal(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "equal");
  if (auto answer = ValueHelper::equalPrelude(this, other, Component))
    return *answer;
  auto map = std::static_pointer_cast<ValueMap const>(other);
  if (map->_type->runtimeId != _type->runtimeId || map->_entries.size() != _entries.size())
    return false;
  // Equal sizes were established above, so b cannot run out before a. Both trees are in key order,
  // which lets one parallel pass compare them without any lookup.
  for (auto a = _entries.begin(), b = map->_entries.begin(); a != _entries.end(); ++a, ++b)
    if (!a->first->equal(b->first) || !a->second->equal(b->second))
      return false;
  return true;
}

int ValueMap::compare(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "compare");
  if (auto answer = ValueHelper::comparePrelude(this, other, Component))
    return *answer;
  auto map = std::static_pointer_cast<ValueMap const>(other);
  // The type decides first, then the size, and only then the entries in key order, key before
  // value. A map of two entries thus sorts before one of three of the same type, whatever they
  // hold; {1: 9, 2: 0} sorts before {1: 9, 3: 0} because the second keys differ.
  int order = _type->runtimeId.compare(map->_type->runtimeId);
  if (order != 1)
    return order;
  if (_entries.size() != map->_entries.size())
    return _entries.size() < map->_entries.size() ? 0 : 2;
  for (auto a = _entries.begin(), b = map->_entries.begin(); a != _entries.end(); ++a, ++b) {
    int c = a->first->compare(b->first);
    if (c != 1)
      return c;
    c = a->second->compare(b->second);
    if (c != 1)
      return c;
  }
  return 1;
}

std::shared_ptr<ValueMap> ValueMap::copy() const {
  const ValueWalkLevel level(Component, "copy");
  auto map = make(_type);
  // The source is already in key order, so each entry goes in at the end without a search. Both
  // maps share the key objects, which are held const, while each value goes through Value::copy.
  for (const auto &[key, value] : _entries)
    ValueContainment::hold(map->_entries.emplace_hint(map->_entries.end(), key, Value::copy(value))->second);
  return map;
}

// lower_bound gives the first entry not below key, so key is either equal to it or below it, and a
// compare other than 0 means found. Looking for 5 among 3 and 7 stops at 7; 5 compares as 0 to 7,
// so the answer is end().
ValueMap::Entries::const_iterator ValueMap::_find(const std::shared_ptr<Value const> &key) const {
  auto it = _entries.lower_bound(key);
  if (it != _entries.end() && key->compare(it->first) != 0)
    return it;
  return _entries.end();
}

ValueMap::Entries::iterator ValueMap::_find(const std::shared_ptr<Value const> &key) {
  auto it = _entries.lower_bound(key);
  if (it != _entries.end() && key->compare(it->first) != 0)
    return it;
  return _entries.end();
}

void ValueMap::_checkEmpty(const std::string &context) const {
  if (_entries.empty())
    throw ContainerErrors::empty(Component, context);
}

// Lookups run this as well as writes, so a null key throws even in contains() or discard() instead
// of counting as absent, and the type is checked before the key is compared with any stored one.
void ValueMap::_checkKey(const std::string &context, const std::shared_ptr<Value const> &key) const {
  if (!key)
    throw ContainerErrors::unexpectedNullValue(Component, context);
  key->checkType(Component, context, _type->keyType.get());
}

// The null test must come first because the checks after it use the value. hold() is last, so a
// value that fails a check never gets that far.
void ValueMap::_checkValue(const std::string &context, const std::shared_ptr<Value const> &value) const {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, context);
  value->checkType(Component, context, _type->elementType.get());
  ValueContainment::check(Component, context, this, value);
  ValueContainment::hold(value);
}

void ValueMap::set(const std::shared_ptr<Value const> &key, const std::shared_ptr<Value> &value) {
  if (!key || !value)
    throw ContainerErrors::unexpectedNullValue(Component, "set");
  _checkKey(MapSetContext, key);
  _checkValue(MapSetContext, value);
  // Keys that arrive in ascending order go in last without a search.
  auto it = !_entries.empty() && _entries.rbegin()->first->compare(key) == 0
                ? _entries.end()
                : valueMapLowerBound(_entries, _type->keyType->typeCode, key);
  // Since it is the lower bound, anything but 0 means that the key is present. With keys 1 and 3,
  // setting 3 replaces the value and keeps the stored key object, setting 2 inserts before 3, and
  // setting 5 took the shortcut to the end.
  if (it != _entries.end() && key->compare(it->first) != 0)
    it->second = value;
  else {
    _entries.emplace_hint(it, valueMapHeldKey(key), value);
    ++_changes;
  }
}

// Takes over key and value without copying and without checking for null, type or containment, so
// the caller must pass parts that fit the map and must not change the key afterwards. Keys may
// come in any order: ascending ones are appended after one comparison, others are searched for,
// and a repeated key takes the later value.
void ValueMap::setRead(std::shared_ptr<Value const> key, std::shared_ptr<Value> value) {
  ValueContainment::hold(key);
  ValueContainment::hold(value);
  if (!_entries.empty() && _entries.rbegin()->first->compare(key) == 0) {
    _entries.emplace_hint(_entries.end(), std::move(key), std::move(value));
    ++_changes;
    return;
  }
  auto it = _entries.lower_bound(key);
  if (it != _entries.end() && key->compare(it->first) != 0)
    it->second = std::move(value);
  else {
    _entries.emplace_hint(it, std::move(key), std::move(value));
    ++_changes;
  }
}

void ValueMap::setReadAscending(std::shared_ptr<Value const> key, std::shared_ptr<Value> value) {
  ValueContainment::hold(key);
  ValueContainment::hold(value);
  // The node is made before its place is known, so it gets its value once
  // placed: a repeated key drops the new node, and the stored key takes the
  // value.
  const auto size = _entries.size();
  // The end is only a hint: a key that is out of order still finds its right place, at the cost of
  // a search. For ascending keys this saves the explicit comparison with the last entry that
  // setRead() makes.
  auto it = _entries.emplace_hint(_entries.end(), std::move(key), nullptr);
  it->second = std::move(value);
  if (_entries.size() != size)
    ++_changes;
}

void ValueMap::set(const std::shared_ptr<ValueTuple> &item) {
  if (!item)
    throw ContainerErrors::unexpectedNullValue(Component, "set");
  set(item->at(0), item->at(1));
}

// A tuple held const does not give its value away, so the map stores a copy. The overload for a
// mutable tuple stores the tuple's own value object, which the two then share.
void ValueMap::set(const std::shared_ptr<ValueTuple const> &item) {
  if (!item)
    throw ContainerErrors::unexpectedNullValue(Component, "set");
  set(item->at(0), Value::copy(item->at(1)));
}

// The result refers to the pointer inside the entry, so it may be used only while that entry stays
// in the map; copy the pointer to keep the value longer.
const std::shared_ptr<Value const> &ValueMap::at(const std::shared_ptr<Value const> &key) const {
  _checkKey("at", key);
  auto it = _find(key);
  if (it == _entries.end())
    throw ContainerErrors::keyNotFound(Component, "at", key);
  return it->second;
}

// The values are the map's own to change: only its reads are const.
std::shared_ptr<Value> ValueMap::at(const std::shared_ptr<Value const> &key) {
  // as_const selects the const overload; without it this function would call itself without end.
  return std::const_pointer_cast<Value>(std::as_const(*this).at(key));
}

std::shared_ptr<Value const> ValueMap::get(const std::shared_ptr<Value const> &key,
                                           const std::shared_ptr<Value const> &defaultValue) const {
  _checkKey("get", key);
  // A null default is allowed and comes back as null when the key is absent. Any other default is
  // checked even if the key turns out to be present.
  if (defaultValue)
    defaultValue->checkType(Component, "get", _type->elementType.get());
  auto it = _find(key);
  return it == _entries.end() ? defaultValue : it->second;
}

std::shared_ptr<Value> ValueMap::get(const std::shared_ptr<Value const> &key,
                                     const std::shared_ptr<Value> &defaultValue) {
  return std::const_pointer_cast<Value>(std::as_const(*this).get(key, defaultValue));
}

std::shared_ptr<Value> ValueMap::setDefault(const std::shared_ptr<Value const> &key,
                                            const std::shared_ptr<Value> &value) {
  if (!key || !value)
    throw ContainerErrors::unexpectedNullValue(Component, "setDefault");
  _checkKey("setDefault", key);
  _checkValue("setDefault", value);
  // A present key keeps its value and the stored object is returned; the value passed in is then
  // unused, although it has already been checked. The lower bound doubles as the insertion hint
  // when the key is absent.
  auto it = _entries.lower_bound(key);
  if (it != _entries.end() && key->compare(it->first) != 0)
    return std::const_pointer_cast<Value>(it->second);
  _entries.emplace_hint(it, valueMapHeldKey(key), value);
  ++_changes;
  return value;
}

std::shared_ptr<Value> ValueMap::pop(const std::shared_ptr<Value const> &key) {
  // Checked first so that popping from an empty map is reported as empty and not as a missing key.
  // The overload with a default has no such check and returns the default, null included, without
  // checking its type.
  _checkEmpty("pop");
  _checkKey("pop", key);
  auto it = _find(key);
  if (it == _entries.end())
    throw ContainerErrors::keyNotFound(Component, "pop", key);
  auto value = std::const_pointer_cast<Value>(it->second);
  _entries.erase(it);
  ++_changes;
  return value;
}

std::shared_ptr<Value> ValueMap::pop(const std::shared_ptr<Value const> &key,
                                     const std::shared_ptr<Value> &defaultValue) {
  _checkKey("pop", key);
  auto it = _find(key);
  if (it == _entries.end())
    return defaultValue;
  auto value = std::const_pointer_cast<Value>(it->second);
  _entries.erase(it);
  ++_changes;
  return value;
}

std::shared_ptr<ValueTuple> ValueMap::popItem() {
  _checkEmpty("popItem");
  auto it = _entries.begin();
  // The item is built before the entry is erased, because it reads the key and value through the
  // iterator. Entries leave in key order, smallest first, and the tuple receives the stored value
  // object itself.
  auto item =
      ValueTuple::make(_type->itemType, {Value::copy(it->first), std::const_pointer_cast<Value>(it->second)});
  _entries.erase(it);
  ++_changes;
  return item;
}

std::shared_ptr<ValueTuple> ValueMap::_entry(const std::shared_ptr<Value const> &key) const {
  _checkKey("entry", key);
  auto it = _find(key);
  if (it == _entries.end())
    throw ContainerErrors::keyNotFound(Component, "entry", key);
  // The key is copied so that changes to the tuple cannot reach the tree's order; the value is the
  // stored object, so changes to it show in the map.
  return ValueTuple::make(_type->itemType,
                          {Value::copy(it->first), std::const_pointer_cast<Value>(it->second)});
}

std::shared_ptr<ValueTuple const> ValueMap::entry(const std::shared_ptr<Value const> &key) const {
  return _entry(key);
}

std::shared_ptr<ValueTuple> ValueMap::entry(const std::shared_ptr<Value const> &key) { return _entry(key); }

void ValueMap::remove(const std::shared_ptr<Value const> &key) {
  _checkKey("remove", key);
  auto it = _find(key);
  if (it == _entries.end())
    throw ContainerErrors::keyNotFound(Component, "remove", key);
  _entries.erase(it);
  ++_changes;
}

// Unlike remove(), an absent key is no error and leaves _changes as it was.
void ValueMap::discard(const std::shared_ptr<Value const> &key) {
  _checkKey("discard", key);
  auto it = _find(key);
  if (it != _entries.end()) {
    _entries.erase(it);
    ++_changes;
  }
}

bool ValueMap::contains(const std::shared_ptr<Value const> &key) const {
  _checkKey("contains", key);
  return _find(key) != _entries.end();
}

void ValueMap::clear() {
  _entries.clear();
  // Counted as one change however many entries there were, even none.
  ++_changes;
}

bool ValueMap::empty() const { return _entries.empty(); }

uint64_t ValueMap::size() const { return _entries.size(); }

const std::shared_ptr<Value const> &ValueMap::min() const {
  _checkEmpty("min");
  return _entries.begin()->first;
}

const std::shared_ptr<Value const> &ValueMap::max() const {
  _checkEmpty("max");
  return _entries.rbegin()->first;
}

std::shared_ptr<ValueSet> ValueMap::keys() const {
  auto set = ValueSet::make(_type->keysType);
  for (const auto &entry : _entries)
    set->add(Value::copy(entry.first));
  return set;
}

// The vectors of values and items share the values: a map held const hands
// them out const.
std::shared_ptr<ValueVector> ValueMap::_values() const {
  auto vector = ValueVector::make(_type->valuesType, false, StreamBinaryCodec::Instance());
  vector->reserve(_entries.size());
  // The vector follows key order, so position i here belongs to the same entry as position i in
  // items(), as long as the map has not changed in between.
  for (const auto &entry : _entries)
    vector->append(std::const_pointer_cast<Value>(entry.second));
  return vector;
}

std::shared_ptr<ValueVector> ValueMap::_items() const {
  auto vector = ValueVector::make(_type->itemsType, false, StreamBinaryCodec::Instance());
  vector->reserve(_entries.size());
  for (const auto &entry : _entries)
    vector->append(ValueTuple::make(
        _type->itemType, {Value::copy(entry.first), std::const_pointer_cast<Value>(entry.second)}));
  return vector;
}

std::shared_ptr<ValueVector const> ValueMap::values() const { return _values(); }
std::shared_ptr<ValueVector> ValueMap::values() { return _values(); }
std::shared_ptr<ValueVector const> ValueMap::items() const { return _items(); }
std::shared_ptr<ValueVector> ValueMap::items() { return _items(); }

void ValueMap::_checkOther(const std::string &context, const std::shared_ptr<ValueMap const> &other) const {
  if (!other)
    throw ContainerErrors::unexpectedNullValue(Component, context);
}

// Merges other into this map. With keysOnly, keys missing here are skipped; with copying, values
// are copied instead of shared. Updating {1: a, 3: c} from {2: x, 3: z} gives {1: a, 2: x, 3: z}
// and raises _changes by one; with keysOnly it gives {1: a, 3: z} and leaves _changes alone.
void ValueMap::_update(const std::string &context, const std::shared_ptr<ValueMap const> &other,
                       bool keysOnly, bool copying) {
  _checkOther(context, other);
  // Updating a map from itself would change nothing, so it ends here, before the containment check
  // is asked about the map and itself.
  if (other.get() == this)
    return;
  if (other->_type->runtimeId != _type->runtimeId)
    throw TypeErrors::unexpectedType(Component, context, other->_type, _type);
  // One check of other stands in for a check of each value, and the equal types above make a type
  // check per entry unnecessary.
  ValueContainment::check(Component, context, this, other);
  for (const auto &[key, stored] : other->_entries) {
    // A full update needs the lower bound even when the key is absent, as the hint for the
    // insertion below; an update of present keys alone only has to know whether the key is there.
    auto it = keysOnly ? _find(key) : _entries.lower_bound(key);
    const bool present = it != _entries.end() && (keysOnly || key->compare(it->first) != 0);
    if (!present && keysOnly)
      continue;
    std::shared_ptr<Value const> value = stored;
    if (copying) {
      value = Value::copy(stored);
      ValueContainment::hold(value);
    }
    if (present)
      it->second = std::move(value);
    else {
      // The key object is shared with other instead of copied; it is already a held key there, and
      // both maps keep it const.
      _entries.emplace_hint(it, key, std::move(value));
      ++_changes;
    }
  }
}

// A mutable source shares its value objects, so a later change to one shows in both maps. The
// overloads that take a const source pass copying as true and keep the maps apart.
void ValueMap::update(const std::shared_ptr<ValueMap> &other) { _update("update", other, false, false); }

void ValueMap::updateKeys(const std::shared_ptr<ValueMap> &other) {
  _update("updateKeys", other, true, false);
}

void ValueMap::update(const std::shared_ptr<ValueMap const> &other) { _update("update", other, false, true); }

void ValueMap::updateKeys(const std::shared_ptr<ValueMap const> &other) {
  _update("updateKeys", other, true, true);
}

void ValueMap::discardKeys(const std::shared_ptr<ValueSet const> &keys) {
  if (!keys)
    throw ContainerErrors::unexpectedNullValue(Component, "discardKeys");
  auto setType = std::static_pointer_cast<TypeSet>(keys->type());
  // Matching the element type once replaces a key check per element, so _find() can be called
  // directly. Elements that are not in the map are skipped without an error.
  if (setType->elementType->runtimeId != _type->keyType->runtimeId)
    throw TypeErrors::unexpectedType(Component, "discardKeys", setType->elementType, _type->keyType);
  for (const auto &key : keys->elements()) {
    auto it = _find(key);
    if (it != _entries.end()) {
      _entries.erase(it);
      ++_changes;
    }
  }
}

// Hands out the live tree, not a snapshot: iterators into it stay valid until their entry is
// removed.
const ValueMap::Entries &ValueMap::entries() const { return _entries; }

} // namespace Tavik
