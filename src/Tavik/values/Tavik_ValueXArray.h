#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"
#include "Tavik_Value.h"
#include "Tavik_ValueXArrayOrder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tavik {

class TypeXArray;
class ValueVector;

// The value of a position-addressed array type (code 24): an order of
// positions (UUIds) ending with the nil end marker, a set of disabled
// positions and the values held at positions. A value is visible when its
// position holds one and is not disabled; the views (size, position, at(i),
// items, contains, positionOf, toVector, texts, hash) see only visible values,
// while at(position), equal, compare, copy and memento see the whole state.
//
// Every state is whole: the end marker last, each position listed once, and
// every disabled position and every position holding a value listed. The
// operations keep it so, and setMemento, the one way in for a state made
// elsewhere (the readers build one), refuses any other before it changes
// anything (checkMemento).
//
// The order holds the values at their places and keeps beside it what
// answers size, index, hasPosition, position(i) and at(i) without walking it
// (ValueXArrayOrder): appends and those lookups cost O(1) or O(log n); an
// insertion in front of another position costs, as it always did, a move of
// the positions after it.
class ValueXArray final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  struct Memento {
    std::vector<UUId> positions;
    std::set<UUId> deletedPositions;
    std::map<UUId, std::shared_ptr<Value>> elements;
  };

  // The positions that hold a value, each with it, in the order of the
  // positions (disabled ones among them where they hold one). Valid until
  // the array next changes.
  class Elements {
  public:
    class iterator {
    public:
      using value_type = std::pair<const UUId &, const std::shared_ptr<const Value> &>;
      iterator(const ValueXArrayOrder *order, uint64_t place) : _order(order), _place(place) { _skip(); }
      value_type operator*() const { return {_order->positions()[_place], _order->value(_place)}; }
      iterator &operator++() {
        ++_place;
        _skip();
        return *this;
      }
      bool operator==(const iterator &other) const { return _place == other._place; }
      bool operator!=(const iterator &other) const { return _place != other._place; }

    private:
      void _skip() {
        while (_place < _order->size() && !_order->value(_place))
          ++_place;
      }
      const ValueXArrayOrder *_order;
      uint64_t _place;
    };

    explicit Elements(const ValueXArrayOrder &order) : _order(&order) {}
    iterator begin() const { return iterator(_order, 0); }
    iterator end() const { return iterator(_order, _order->size()); }
    uint64_t size() const { return _order->valueCount(); }
    bool empty() const { return _order->valueCount() == 0; }

  private:
    const ValueXArrayOrder *_order;
  };

  explicit ValueXArray(Token, std::shared_ptr<TypeXArray> type);
  ~ValueXArray() override;

  static std::shared_ptr<ValueXArray> make(const std::shared_ptr<TypeXArray> &type);
  static std::shared_ptr<ValueXArray> cast(const std::shared_ptr<Value> &value);

  TypeCode typeCode() const override;
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

  std::shared_ptr<ValueXArray> copy() const;
  // The present values, shared: a new vector held const for an array held
  // const.
  std::shared_ptr<ValueVector const> toVector() const;
  std::shared_ptr<ValueVector> toVector();
  const std::vector<UUId> &positions() const;
  std::optional<uint64_t> index(const UUId &position) const;
  bool hasPosition(const UUId &position) const;
  bool isDisabled(const UUId &position) const;
  std::optional<UUId> position(uint64_t index) const;
  void insertPosition(const UUId &before, const UUId &position);
  void disablePosition(const UUId &position);
  UUId insert(const UUId &before, const std::shared_ptr<Value> &value, const UUId &position);
  UUId insert(const UUId &before, const std::shared_ptr<Value> &value);
  UUId append(const std::shared_ptr<Value> &value);
  // Appends every element of the vector; answers the nil UUId.
  // The elements are shared, so the vector is one held to change.
  UUId extend(const std::shared_ptr<ValueVector> &vector);
  void set(const UUId &position, const std::shared_ptr<Value> &value);
  // Null for a listed position without a value. An array held const gives
  // its values for reading only.
  std::shared_ptr<const Value> at(const UUId &position) const;
  std::shared_ptr<const Value> at(uint64_t index) const;
  std::shared_ptr<Value> at(const UUId &position);
  std::shared_ptr<Value> at(uint64_t index);
  void remove(const UUId &position);
  uint64_t size() const;
  bool contains(const std::shared_ptr<Value const> &value) const;
  std::optional<UUId> positionOf(const std::shared_ptr<Value const> &value) const;
  std::vector<std::pair<UUId, std::shared_ptr<const Value>>> items() const;
  std::vector<std::pair<UUId, std::shared_ptr<Value>>> items();
  Memento memento() const;
  // The values by position, removed positions having none.
  Elements elements() const { return Elements(_order); }
  // Installs the memento, refused as checkMemento refuses it.
  void setMemento(Memento memento);
  // The check of a state that comes in: without the end marker last, or with
  // a disabled position or a value at a position that is not listed, it
  // raises positionNotFound (that position); with a position listed twice,
  // positionAlreadyDefined. Component "Tavik.ValueXArray", context
  // "setMemento", whoever read the state.
  static void checkMemento(const Memento &memento);

private:
  std::vector<std::shared_ptr<Value>> _toVector() const;
  std::shared_ptr<ValueVector> _newVector() const;
  std::vector<std::pair<UUId, std::shared_ptr<Value>>> _items() const;
  template <class F> void _visible(F &&f) const;
  // The places that hold a value, in the order of their positions.
  std::vector<uint64_t> _placesByPosition() const;
  static ValueXArrayOrder _checkedOrder(std::vector<UUId> positions, const Memento &memento);
  // insertPosition, answering the new position's place.
  uint64_t _insertPosition(const UUId &before, const UUId &position);
  void _checkPosition(const std::string &context, const UUId &position) const;
  void _checkValue(const std::string &context, const std::shared_ptr<Value const> &value) const;
  std::string _text(bool withDescription, const NameSpace *nameSpace) const;

  std::shared_ptr<TypeXArray> _type;
  // The positions in order, with the values held at them.
  ValueXArrayOrder _order;
  std::set<UUId> _disabledPositions;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
