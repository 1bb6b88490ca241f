#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_TypeCode.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class NameSpace;
class Type;

// Abstract base of every value: one concrete class per type code 0 (void) to
// 29 (key). Values are held by shared pointer (to const where only read).
//
// Codes 0 to 16, 27 and 29 are immutable and shared freely, also across
// threads. The others (vec, mat, tuple, optional, vector, set, map, xarray,
// any, variant, structure) are mutable: one thread at a time, and every value
// put into them is checked and must not be null.
//
// equal and compare first refuse a null argument (ContainerErrors::
// unexpectedNullValue, context "equal" / "compare"), then answer equal for the
// very same object, then order different kinds by type code; only then do they
// look at contents. compare answers 0 (less), 1 (equal) or 2 (greater).
class Value {
public:
  virtual ~Value() = default;

  virtual TypeCode typeCode() const = 0;
  // The same code as typeCode(), read without a virtual call when the class
  // named it at construction, as every class of the value model does. Casts
  // and containers ask it once per value they touch.
  TypeCode code() const { return _code != Unnamed ? _code : typeCode(); }
  virtual std::shared_ptr<Type> type() const = 0;
  // Raises TypeErrors::unexpectedType(component, context, type(), expected)
  // unless the value fits: same code and, for values holding a type object
  // (codes 17 to 24 and 26 to 29), the same runtime id.
  virtual void checkType(const std::string &component, const std::string &context, Type *expected) const = 0;
  virtual std::string representation() const = 0;
  virtual std::string description() const = 0;
  virtual std::string descriptionIn(const NameSpace &nameSpace) const = 0;
  virtual std::size_t hash() const = 0;
  virtual bool equal(const std::shared_ptr<Value const> &other) const = 0;
  virtual int compare(const std::shared_ptr<Value const> &other) const = 0;

  // The default value of the type: the shared constant for codes 0 to 16, a
  // new value for the others. Abstractions (concept, club, any_concept) have
  // none: TypeErrors::expectedAbstractionKey (context "create").
  static std::shared_ptr<Value> create(const std::shared_ptr<Type> &type);
  // The same object for an immutable kind; for a mutable kind a new value
  // whose nested values are copied again, except set elements and map keys,
  // which stay shared.
  static std::shared_ptr<Value> copy(const std::shared_ptr<Value const> &value);

  // The combining step of every compound hash:
  // seed ^ (h + 0x9e3779b97f4a7c15 + (seed << 6) + (seed >> 2)).
  static uint64_t combineHash(uint64_t seed, uint64_t h) {
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
  }

  // Whether this value has ever been put into a container. The containers
  // set it on every value of a kind that holds others (never on the shared
  // immutable kinds) as they store it, and nothing clears it: a value that
  // was never held cannot be reached from any other value. Relaxed, since
  // whoever puts this value into a container reaches it through the same
  // synchronisation that hands the container over.
  bool isHeld() const noexcept { return _held.load(std::memory_order_relaxed); }
  void markHeld() const noexcept {
    if (!isHeld())
      _held.store(true, std::memory_order_relaxed);
  }

protected:
  Value() = default;
  explicit Value(TypeCode code) noexcept : _code(code) {}
  // A copy is a new value: it starts unheld.
  Value(const Value &other) noexcept : _code(other._code) {}
  Value &operator=(const Value &) noexcept { return *this; }

private:
  // No type has this code; a class that names none answers through typeCode().
  static constexpr TypeCode Unnamed = static_cast<TypeCode>(0xff);
  TypeCode _code = Unnamed;
  mutable std::atomic<bool> _held{false};

public:
  // The component that its errors name.
  static const std::string Component;
};

using ValuePtr = std::shared_ptr<Value>;
using ValueConstPtr = std::shared_ptr<Value const>;

// The value as its class V, for code that has already checked its kind.
template <class V> const V &valueAs(const Value &value) { return static_cast<const V &>(value); }

namespace StringHelper {

// "=" + the value's representation(), or nothing for a null value: the closing
// piece of a structure field's text.
std::string defaultValue(const std::shared_ptr<const Value> &value);

} // namespace StringHelper

} // namespace Tavik
