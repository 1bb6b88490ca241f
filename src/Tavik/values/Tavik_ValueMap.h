#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"
#include "Tavik_ValueSet.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Tavik {

class TypeMap;
class ValueTuple;
class ValueVector;

// The value of a map type (code 23): unique keys in ascending compare order,
// each with a value of the element type. Keys are found as set elements are
// (by compare) and never change: set and setDefault store a copy of a new
// key, copy and update share key objects. Values are shared, not copied, on
// the way in and out; copy is the one operation that copies them. A map held
// const gives its values for reading only (at, get, entry, values, items,
// entries): a map that is a stored default, read through a structure that
// shares it, hands nothing out to be changed; the same calls of a map held to
// change give them to change.
class ValueMap final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  using cmp = ValueSet::cmp;
  using Entries = std::map<
      std::shared_ptr<Value const>, std::shared_ptr<Value const>, cmp,
      ValueTreeNodes::Allocator<std::pair<const std::shared_ptr<Value const>, std::shared_ptr<Value const>>>>;

  ValueMap(Token, std::shared_ptr<TypeMap> type);
  ~ValueMap() override;

  static std::shared_ptr<ValueMap> make(const std::shared_ptr<TypeMap> &type);
  static std::shared_ptr<ValueMap> cast(const std::shared_ptr<Value> &value);
  static std::shared_ptr<ValueMap const> cast(const std::shared_ptr<Value const> &value);

  TypeCode typeCode() const override;
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

  std::shared_ptr<ValueMap> copy() const;
  void set(const std::shared_ptr<Value const> &key, const std::shared_ptr<Value> &value);
  // For readers that made the key and the value as the key and element types
  // themselves: no check, and the key is stored as it is. A key above every
  // stored key goes in last without a search; a repeated key keeps the
  // stored key and takes the new value, as set does.
  void setRead(std::shared_ptr<Value const> key, std::shared_ptr<Value> value);
  // As setRead, for keys that mostly arrive in ascending order: a key above
  // every stored key costs one comparison, any other key a search.
  void setReadAscending(std::shared_ptr<Value const> key, std::shared_ptr<Value> value);
  // Member 0 as the key, member 1 as the value, stored shared: the tuple is
  // taken apart as one held to change (a tuple held const gives its members
  // for reading only).
  void set(const std::shared_ptr<ValueTuple> &item);
  // The same from a tuple held const: the map holds a copy of member 1.
  void set(const std::shared_ptr<ValueTuple const> &item);
  void set(std::nullptr_t) { set(std::shared_ptr<ValueTuple const>()); }
  const std::shared_ptr<Value const> &at(const std::shared_ptr<Value const> &key) const;
  std::shared_ptr<Value> at(const std::shared_ptr<Value const> &key);
  // The default object itself (null allowed) when the key is absent.
  std::shared_ptr<Value const> get(const std::shared_ptr<Value const> &key,
                                   const std::shared_ptr<Value const> &defaultValue = nullptr) const;
  std::shared_ptr<Value> get(const std::shared_ptr<Value const> &key,
                             const std::shared_ptr<Value> &defaultValue = nullptr);
  std::shared_ptr<Value> setDefault(const std::shared_ptr<Value const> &key,
                                    const std::shared_ptr<Value> &value);
  std::shared_ptr<Value> pop(const std::shared_ptr<Value const> &key);
  std::shared_ptr<Value> pop(const std::shared_ptr<Value const> &key,
                             const std::shared_ptr<Value> &defaultValue);
  // The entry with the smallest key, as a new (key copy, value) tuple.
  std::shared_ptr<ValueTuple> popItem();
  std::shared_ptr<ValueTuple const> entry(const std::shared_ptr<Value const> &key) const;
  std::shared_ptr<ValueTuple> entry(const std::shared_ptr<Value const> &key);
  void remove(const std::shared_ptr<Value const> &key);
  void discard(const std::shared_ptr<Value const> &key);
  bool contains(const std::shared_ptr<Value const> &key) const;
  void clear();
  bool empty() const;
  uint64_t size() const;
  const std::shared_ptr<Value const> &min() const;
  const std::shared_ptr<Value const> &max() const;
  std::shared_ptr<ValueSet> keys() const;
  // New vectors that share the values (and, in items, copies of the keys).
  std::shared_ptr<ValueVector const> values() const;
  std::shared_ptr<ValueVector> values();
  std::shared_ptr<ValueVector const> items() const;
  std::shared_ptr<ValueVector> items();
  // Inserts or replaces every entry of other, sharing its keys and values:
  // other is held to change, since this map then hands its values out to
  // change.
  void update(const std::shared_ptr<ValueMap> &other);
  // Replaces the values of the keys already present; inserts nothing.
  void updateKeys(const std::shared_ptr<ValueMap> &other);
  // The same from a map held const: this map shares other's keys and holds
  // copies of its values, so that nothing changed through it reaches other.
  void update(const std::shared_ptr<ValueMap const> &other);
  void updateKeys(const std::shared_ptr<ValueMap const> &other);
  void update(std::nullptr_t) { update(std::shared_ptr<ValueMap const>()); }
  void updateKeys(std::nullptr_t) { updateKeys(std::shared_ptr<ValueMap const>()); }
  void discardKeys(const std::shared_ptr<ValueSet const> &keys);

  const Entries &entries() const;
  // The number of insertions and removals so far: a cursor into entries()
  // stays valid only while this count is the one it was taken at.
  uint64_t changes() const { return _changes; }

private:
  Entries::const_iterator _find(const std::shared_ptr<Value const> &key) const;
  Entries::iterator _find(const std::shared_ptr<Value const> &key);
  void _checkEmpty(const std::string &context) const;
  void _checkKey(const std::string &context, const std::shared_ptr<Value const> &key) const;
  void _checkValue(const std::string &context, const std::shared_ptr<Value const> &value) const;
  void _checkOther(const std::string &context, const std::shared_ptr<ValueMap const> &other) const;
  // update (keysOnly false) and updateKeys, the values copied or shared.
  void _update(const std::string &context, const std::shared_ptr<ValueMap const> &other, bool keysOnly,
               bool copying);
  std::string _text(bool withDescription, const NameSpace *nameSpace) const;
  std::shared_ptr<ValueVector> _values() const;
  std::shared_ptr<ValueVector> _items() const;
  std::shared_ptr<ValueTuple> _entry(const std::shared_ptr<Value const> &key) const;

  std::shared_ptr<TypeMap> _type;
  Entries _entries;
  uint64_t _changes = 0;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
