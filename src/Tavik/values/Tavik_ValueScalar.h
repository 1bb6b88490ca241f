/*
 * Defines immutable scalar values: a bool class written out by hand and numeric classes stamped
 * from one macro. Static factories hand the objects out as shared pointers, since each constructor
 * asks for a private Token. A caller gets a number from make or makeTransient, passes it on as a
 * plain Value and turns it back with cast, which tests the type code before it converts the
 * pointer. The virtual methods let a container such as ValueSet check, order, hash and print an
 * element without knowing its class. makeTransient keeps one object per class and thread between
 * calls.
 */
#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_SmallObjectPool.h"
#include "Tavik_Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// The bool value: exactly two objects exist, True() and False().
class ValueBool final : public Value {
  // The constructor must be public so that the standard library can build the object inside a
  // shared pointer, yet outsiders should not call it. Token is private, so they cannot name it,
  // and its explicit constructor stops them from passing {} in its place.
  struct Token {
    explicit Token() = default;
  };

public:
  // The code given to the base and the one typeCode() returns must stay the same, as callers may
  // ask for either.
  ValueBool(Token, bool value) : Value(TypeCode::Bool), value(value) {}

  // The object is shared by its holders, so no caller may count on being the sole owner.
  static std::shared_ptr<ValueBool> True();
  static std::shared_ptr<ValueBool> False();
  // With just two objects to choose from, the result is one of the shared constants and not a
  // fresh object.
  static std::shared_ptr<ValueBool> from(bool value);
  // Unlike the numeric classes, which test the code inline in the header, this cast is an ordinary
  // call.
  static std::shared_ptr<ValueBool> cast(const std::shared_ptr<Value> &value);

  TypeCode typeCode() const override { return TypeCode::Bool; }
  std::shared_ptr<Type> type() const override;
  // There is no result to look at: ValueSet takes a normal return as acceptance, so a mismatch has
  // to be reported by throwing.
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  // ValueSet joins this text for its elements, except when it writes a description and its element
  // type is compound.
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  // ValueSet folds the hashes of its elements into its own, so a different result here changes the
  // hash of sets that hold the value.
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  // The answer is not the usual negative, zero or positive: 0 means this comes before other, 1
  // that they rank the same and 2 that this comes after. ValueSet sorts and finds its elements by
  // these numbers, so a plain truth test on the result would be wrong.
  int compare(const std::shared_ptr<Value const> &other) const override;

  // Being const, it can be public and read by many holders at once, and no holder can change the
  // shared constant for the others.
  const bool value;
};

// The numeric values, immutable. make always makes a new object; Zero() and
// One() are shared constants. Float and double compare in a total order: a NaN
// equals a NaN and is above every number (so sets and maps stay consistent),
// while equal stays IEEE (a NaN equals no other object).
#define TAVIK_DECLARE_VALUE_NUMBER(ClassName, Payload, Code, ...)                                            \
  class ClassName final : public Value {                                                                     \
    struct Token {                                                                                           \
      explicit Token() = default;                                                                            \
    };                                                                                                       \
                                                                                                             \
  public:                                                                                                    \
    ClassName(Token, Payload value) : Value(TypeCode::Code), value(value) {}                                 \
                                                                                                             \
    /* Inline: packed vectors and decoders make these by the million. */                                     \
    static std::shared_ptr<ClassName> make(Payload value) {                                                  \
      return std::allocate_shared<ClassName>(SmallObjectPool::Allocator<ClassName>(), Token(), value);       \
    }                                                                                                        \
    /* For a reader whose callers mostly drop each value before they ask for the next (the elements */       \
    /* of packed vectors): the object this thread last made so, built again in place when nobody */          \
    /* else holds it any more, else a new one. Either way an object that no one else holds. */               \
    static std::shared_ptr<ClassName> makeTransient(Payload value) {                                         \
      thread_local std::shared_ptr<ClassName> last;                                                          \
      if (last.use_count() == 1) [[likely]] {                                                                \
        /* The other holders' last reads of it happen before it is built again. */                           \
        std::atomic_thread_fence(std::memory_order_acquire);                                                 \
        ClassName *object = last.get();                                                                      \
        std::destroy_at(object);                                                                             \
        std::construct_at(object, Token(), value);                                                           \
        return last;                                                                                         \
      }                                                                                                      \
      last = make(value);                                                                                    \
      return last;                                                                                           \
    }                                                                                                        \
    static std::shared_ptr<ClassName> Zero();                                                                \
    static std::shared_ptr<ClassName> One();                                                                 \
    /* Inline for a value of the class; any other goes to the checked cast, which raises. */                 \
    static std::shared_ptr<ClassName> cast(const std::shared_ptr<Value> &value) {                            \
      if (value && value->code() == TypeCode::Code) [[likely]]                                               \
        return std::static_pointer_cast<ClassName>(value);                                                   \
      return _checkedCast(value);                                                                            \
    }                                                                                                        \
    static std::shared_ptr<ClassName> cast(std::shared_ptr<Value> &&value) {                                 \
      if (value && value->code() == TypeCode::Code) [[likely]]                                               \
        return std::static_pointer_cast<ClassName>(std::move(value));                                        \
      return _checkedCast(value);                                                                            \
    }                                                                                                        \
    __VA_ARGS__                                                                                              \
                                                                                                             \
    TypeCode typeCode() const override { return TypeCode::Code; }                                            \
    std::shared_ptr<Type> type() const override;                                                             \
    void checkType(const std::string &component, const std::string &context, Type *expected) const override; \
    std::string representation() const override;                                                             \
    std::string description() const override;                                                                \
    std::string descriptionIn(const NameSpace &nameSpace) const override;                                    \
    std::size_t hash() const override;                                                                       \
    bool equal(const std::shared_ptr<Value const> &other) const override;                                    \
    int compare(const std::shared_ptr<Value const> &other) const override;                                   \
                                                                                                             \
    const Payload value;                                                                                     \
                                                                                                             \
  private:                                                                                                   \
    static std::shared_ptr<ClassName> _checkedCast(const std::shared_ptr<Value> &value);                     \
  };

// The third argument is pasted after TypeCode:: for the constructor, typeCode() and cast. As cast
// converts without a further check once the codes match, no two classes may share a code. In
// makeTransient the first call finds last empty (use_count 0) and calls make. If the caller drops
// that result, the count falls back to 1 and the next call rebuilds the object in place; if the
// caller keeps it, the count is 2 and a new one is made. So no raw pointer or reference to the
// object may outlive the caller's shared pointer.
TAVIK_DECLARE_VALUE_NUMBER(ValueUInt8, std::uint8_t, UInt8)
TAVIK_DECLARE_VALUE_NUMBER(ValueUInt16, std::uint16_t, UInt16)
TAVIK_DECLARE_VALUE_NUMBER(ValueUInt32, std::uint32_t, UInt32)
TAVIK_DECLARE_VALUE_NUMBER(
    ValueUInt64, std::uint64_t, UInt64,
    static std::shared_ptr<ValueUInt64 const> cast(const std::shared_ptr<Value const> &value);)
TAVIK_DECLARE_VALUE_NUMBER(ValueInt8, std::int8_t, Int8)
TAVIK_DECLARE_VALUE_NUMBER(ValueInt16, std::int16_t, Int16)
TAVIK_DECLARE_VALUE_NUMBER(ValueInt32, std::int32_t, Int32)
TAVIK_DECLARE_VALUE_NUMBER(ValueInt64, std::int64_t, Int64)
TAVIK_DECLARE_VALUE_NUMBER(ValueFloat, float, Float)
TAVIK_DECLARE_VALUE_NUMBER(ValueDouble, double, Double)

#undef TAVIK_DECLARE_VALUE_NUMBER

} // namespace Tavik
