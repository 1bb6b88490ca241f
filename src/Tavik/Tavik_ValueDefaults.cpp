/*
 * Measures what values and defaults occupy in place, enforces the limit on defaults, and makes the
 * default of a structure field. Measuring walks a value and adds up what each object holds itself,
 * leaving its contents to their own visits. The limit checks only compare numbers and allocate no
 * value, so callers can run them before making a default.
 */
#include "Tavik_ValueDefaults.h"

#include "Tavik_Type.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_Value.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorStoreSized.h"
#include "Tavik_ValueWalk.h"

namespace Tavik::ValueDefaults {

namespace {

// What one value object holds in place besides the values it holds, which
// the walk reaches and counts on their own.
uint64_t ownFootprint(const Value &value) {
  switch (value.code()) {
  case TypeCode::Vec:
  case TypeCode::Mat: return value.type()->footprint;
  // Members are visited by the walk, so only an empty tuple counts here; otherwise it would add
  // nothing.
  case TypeCode::Tuple: return static_cast<const ValueTuple &>(value).members().empty() ? Type::SlotBytes : 0;
  case TypeCode::Structure:
    return static_cast<const ValueStructure &>(value).values().empty() ? Type::SlotBytes : 0;
  case TypeCode::Variant: return 0;
  case TypeCode::Vector: {
    // Packed elements are not separate value objects, so their bytes are added here: 100 elements
    // of 8 bytes add 800 to the slot.
    const auto *packed = static_cast<const ValueVector &>(value).packedStore();
    if (!packed)
      return Type::SlotBytes;
    return Type::footprintSum(Type::SlotBytes, Type::footprintOf(packed->size(), packed->elementSize()));
  }
  default: return Type::SlotBytes;
  }
}

} // namespace

uint64_t footprint(const Value &value) {
  uint64_t bytes = 0;
  ValueWalk::forEach(value,
                     [&](const Value &held) { bytes = Type::footprintSum(bytes, ownFootprint(held)); });
  return bytes < Type::SlotBytes ? Type::SlotBytes : bytes;
}

void check(const Type &type, const std::string &component, const std::string &operation) {
  checkBytes(type, type.footprint, component, operation);
}

void checkBytes(const Type &type, uint64_t bytes, const std::string &component,
                const std::string &operation) {
  // Exactly MaxBytes still passes.
  if (bytes > MaxBytes) [[unlikely]] {
    throw TypeErrors::defaultTooLarge(component, operation, type, bytes, MaxBytes);
  }
}

uint64_t fieldFootprint(const TypeStructureField &field) {
  // Takes the same branch as fieldDefault, so the size checked belongs to the default that is
  // made.
  return field.defaultValue() ? field.defaultFootprint() : field.type()->footprint;
}

std::shared_ptr<Value> fieldDefault(const TypeStructureField &field) {
  if (field.defaultValue())
    return Value::copy(field.defaultValue());
  return Value::create(field.type());
}

} // namespace Tavik::ValueDefaults
