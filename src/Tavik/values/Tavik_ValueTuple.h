#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class TypeTuple;

// The value of a tuple type (code 19): one member per member type, in order.
// The count never changes; members are shared, not copied, on the way in and
// out. A tuple held const gives its members const: a tuple that is a stored
// default, read through a structure that shares it, hands nothing out to be
// changed.
class ValueTuple final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueTuple(Token, std::shared_ptr<TypeTuple> type, std::vector<std::shared_ptr<Value>> members);
  ~ValueTuple() override;

  // The tuple type is built from the members' own types; a null member raises
  // ContainerErrors::unexpectedNullValue (context "make").
  static std::shared_ptr<ValueTuple> make(std::vector<std::shared_ptr<Value>> members);
  // No check: callers pass one value of each member type, in order.
  static std::shared_ptr<ValueTuple> make(const std::shared_ptr<TypeTuple> &type,
                                          std::vector<std::shared_ptr<Value>> members);
  static std::shared_ptr<ValueTuple> cast(const std::shared_ptr<Value> &value);
  static std::shared_ptr<ValueTuple const> cast(const std::shared_ptr<Value const> &value);

  TypeCode typeCode() const override;
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

  std::shared_ptr<ValueTuple> copy() const;
  uint64_t size() const;
  bool empty() const;
  bool isAValidIndex(uint64_t index) const;
  // The member, for reading only.
  const std::shared_ptr<const Value> &at(uint64_t index) const;
  // The member, handed out to a caller who may change it: a change through
  // it is a change of this tuple.
  std::shared_ptr<Value> at(uint64_t index);
  void set(uint64_t index, std::shared_ptr<Value> value);
  // A copy with member index replaced by value (shared); this tuple is unchanged.
  std::shared_ptr<ValueTuple> replace(uint64_t index, std::shared_ptr<Value> value) const;
  // The members for reading only; change one through at() or set().
  const std::vector<std::shared_ptr<const Value>> &members() const;

private:
  void _checkIndex(const std::string &context, uint64_t index) const;
  std::string _text(bool withDescription, const NameSpace *nameSpace) const;

  std::shared_ptr<TypeTuple> _type;
  // Const, so that only at() of a tuple held to change gives a member that
  // can change.
  std::vector<std::shared_ptr<const Value>> _members;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
