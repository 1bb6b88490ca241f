#pragma once

#include "Tavik_TypeCode.h"

#include <memory>
#include <string>

namespace Tavik {

class Type;

// Abstract base of every value, held by shared pointers (to const when read).
// The value model derives its thirty classes from it and completes the
// interface after these slots.
class Value {
public:
  virtual ~Value();

  virtual TypeCode typeCode() const = 0;
  virtual std::shared_ptr<Type> type() const = 0;
  // Returns when the value fits expected, else raises TypeErrors::unexpectedType.
  virtual void checkType(const std::string &component, const std::string &context, Type *expected) const = 0;
  // Raises nothing for a valid value.
  virtual std::string representation() const = 0;

  // A value that can be changed without changing value: the same object for
  // the immutable kinds (scalars, identifiers, strings, blobs, enumerations,
  // keys), a new deep copy for the mutable ones.
  static std::shared_ptr<Value> copy(const std::shared_ptr<const Value> &value);
};

namespace StringHelper {

// "=" + the value's representation(), or nothing for a null value: the closing
// piece of a structure field's text.
std::string defaultValue(const std::shared_ptr<const Value> &value);

} // namespace StringHelper
} // namespace Tavik
