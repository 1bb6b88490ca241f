#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"
#include "Tavik_ValueTreeNodes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tavik {

class TypeSet;
class ValueVector;

// The value of a set type (code 22): distinct elements in ascending compare
// order. Membership is decided by compare (two values are one element when
// compare answers 1), never by equal. add stores a copy; copy, the algebra
// and the views share the stored elements, which are never changed in place.
class ValueSet final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  // a precedes b when a->compare(b) answers 0.
  struct cmp {
    bool operator()(const std::shared_ptr<Value const> &a, const std::shared_ptr<Value const> &b) const {
      return a->compare(b) == 0;
    }
  };
  using Elements =
      std::set<std::shared_ptr<Value const>, cmp, ValueTreeNodes::Allocator<std::shared_ptr<Value const>>>;

  ValueSet(Token, std::shared_ptr<TypeSet> type);
  ~ValueSet() override;

  static std::shared_ptr<ValueSet> make(const std::shared_ptr<TypeSet> &type);
  static std::shared_ptr<ValueSet> cast(const std::shared_ptr<Value> &value);
  static std::shared_ptr<ValueSet const> cast(const std::shared_ptr<Value const> &value);

  TypeCode typeCode() const override;
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

  std::shared_ptr<ValueSet> copy() const;
  // Stores Value::copy of a value not yet present; a present one is ignored.
  void add(const std::shared_ptr<Value const> &value);
  // For readers that made the value as the element type themselves: no check
  // and no copy. A value above every stored one goes in last without a
  // search; a value already present is ignored, as add ignores it.
  void addRead(std::shared_ptr<Value const> value);
  // add of each element, in order; elements added before a failure stay.
  void extend(const std::shared_ptr<ValueVector const> &vector);
  const std::shared_ptr<Value const> &at(uint64_t index) const;
  // No check of its own: a value of another type is simply absent.
  std::optional<uint64_t> index(const std::shared_ptr<Value const> &value) const;
  bool contains(const std::shared_ptr<Value const> &value) const;
  void remove(const std::shared_ptr<Value const> &value);
  void discard(const std::shared_ptr<Value const> &value);
  std::shared_ptr<Value const> pop();
  std::shared_ptr<Value const> popMax();
  const std::shared_ptr<Value const> &min() const;
  const std::shared_ptr<Value const> &max() const;
  void clear();
  bool empty() const;
  uint64_t size() const;
  // A new generic vector of copies of the elements, in order.
  std::shared_ptr<ValueVector> toVector() const;

  bool isDisjoint(const std::shared_ptr<ValueSet const> &other) const;
  bool isSubset(const std::shared_ptr<ValueSet const> &other) const;
  bool isSuperset(const std::shared_ptr<ValueSet const> &other) const;
  std::shared_ptr<ValueSet> union_(const std::shared_ptr<ValueSet const> &other) const;
  std::shared_ptr<ValueSet> intersection(const std::shared_ptr<ValueSet const> &other) const;
  std::shared_ptr<ValueSet> difference(const std::shared_ptr<ValueSet const> &other) const;
  std::shared_ptr<ValueSet> symmetricDifference(const std::shared_ptr<ValueSet const> &other) const;
  void unionUpdate(const std::shared_ptr<ValueSet const> &other);
  void intersectionUpdate(const std::shared_ptr<ValueSet const> &other);
  void differenceUpdate(const std::shared_ptr<ValueSet const> &other);
  void symmetricDifferenceUpdate(const std::shared_ptr<ValueSet const> &other);

  const Elements &elements() const;
  // The number of insertions and removals so far: a cursor into elements()
  // stays valid only while this count is the one it was taken at.
  uint64_t changes() const { return _changes; }

private:
  Elements::const_iterator _find(const std::shared_ptr<Value const> &value) const;
  void _checkEmpty(const std::string &context) const;
  static void _checkIndex(const std::string &context, uint64_t index, uint64_t size);
  static bool _isAValidIndex(uint64_t index, uint64_t size) { return index < size; }
  void _checkValue(const std::string &context, const std::shared_ptr<Value const> &value) const;
  void _checkOther(const std::string &context, const std::shared_ptr<ValueSet const> &other) const;
  std::string _text(bool withDescription, const NameSpace *nameSpace) const;

  std::shared_ptr<TypeSet> _type;
  Elements _elements;
  uint64_t _changes = 0;
  // The element that at answered last and its index, so that reading the
  // elements by index in turn costs a step each rather than a walk from the
  // first: valid while _changes is _cursorChanges.
  mutable Elements::const_iterator _cursor;
  mutable uint64_t _cursorIndex = 0;
  mutable uint64_t _cursorChanges = UINT64_MAX;
  // The elements in order, for reads by index at any place in O(1): made
  // once the walks since the last change have cost as much as making it,
  // valid while _changes is _orderedChanges.
  mutable std::vector<const std::shared_ptr<Value const> *> _ordered;
  mutable uint64_t _orderedChanges = UINT64_MAX;
  mutable uint64_t _walked = 0;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
