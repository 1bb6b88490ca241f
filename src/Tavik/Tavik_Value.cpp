#include "Tavik_Value.h"

#include "Tavik_PanicErrors.h"
#include "Tavik_TypeErrors.h"

namespace Tavik {

namespace {
const std::string Component = "Tavik.Value";
}

Value::~Value() = default;

std::shared_ptr<Value> Value::copy(const std::shared_ptr<const Value> &value) {
  if (!value) {
    throw TypeErrors::unexpectedNullType(Component, "copy");
  }
  const auto code = static_cast<uint8_t>(value->typeCode());
  // Immutable kinds: 0 to 16 (scalars, identifiers, strings, blobs), 27 (enum), 29 (key).
  if (code <= 16 || code == 27 || code == 29) {
    return std::const_pointer_cast<Value>(value);
  }
  // The mutable kinds (17 to 26, 28) gain their deep copy with their value classes.
  throw PanicErrors::unhandledType(Component, "copy", value->type());
}

std::string StringHelper::defaultValue(const std::shared_ptr<const Value> &value) {
  return value ? "=" + value->representation() : std::string();
}

} // namespace Tavik
