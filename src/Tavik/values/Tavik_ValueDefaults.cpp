/*
 * Measures what values hold in place, refuses defaults that would pass MaxBytes, and tells whether
 * a value is already its type's default. A footprint is a sum over a walk, to which every value
 * reached adds its own share. The limit is applied to one default at a time or through a Budget,
 * which carries a running total from one take to the next. The two default comparisons share one
 * recursive function that goes down value and type side by side and makes the default only when
 * the shortcuts do not settle the answer.
 */
#include "Tavik_ValueDefaults.h"

#include "Tavik_NumericArray.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_Type.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_Value.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorStoreSized.h"
#include "Tavik_ValueWalk.h"
#include "Tavik_ValueWriter.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Tavik::ValueDefaults {

namespace {

// What one value object holds in place besides the values it holds, which
// the walk reaches and counts on their own.
uint64_t ownFootprint(const Value &value) {
  switch (value.code()) {
  case TypeCode::Vec:
  case TypeCode::Mat: return value.type()->footprint;
  // Members are reached by the walk, so a tuple adds a slot only when it has none: a tuple of two
  // bools counts 0 + 1 + 1 = 2 slots, an empty tuple counts 1.
  case TypeCode::Tuple: return static_cast<const ValueTuple &>(value).members().empty() ? Type::SlotBytes : 0;
  case TypeCode::Structure:
    return static_cast<const ValueStructure &>(value).values().empty() ? Type::SlotBytes : 0;
  case TypeCode::Variant: return 0;
  case TypeCode::Vector: {
    const auto *packed = static_cast<const ValueVector &>(value).packedStore();
    // Without a packed store the vector adds its slot alone; with one, the numbers in the store
    // are added here as bytes.
    if (!packed)
      return Type::SlotBytes;
    return Type::footprintSum(Type::SlotBytes, Type::footprintOf(packed->size(), packed->elementSize()));
  }
  default: return Type::SlotBytes;
  }
}

// The binary form of a value, as the type's own default would be compared.
Blob typeDefaultForm(const std::shared_ptr<const Value> &value) {
  // Both sides of a comparison go through this one codec, so equal bytes mean equal content.
  auto encoder = StreamBinaryCodec::Instance()->createEncoder();
  ValueWriter::write(value, encoder);
  return encoder->endEncoding();
}

// Whether a numeric array holds what its type's default holds: all zeros for
// a vec, the identity for a mat (ones at linear index i x (rows + 1) for i
// below min(columns, rows), zeros elsewhere). Bit for bit, or, compared as
// values, equal to them (-0.0 then counts as 0.0).
bool typeDefaultElements(const NumericArray &array, uint64_t diagonal, uint64_t ones, bool asValues) {
  static const std::string context = "isTypeDefault";
  const uint64_t count = array.size(context);
  const auto held = [count, diagonal, ones, asValues](const auto *elements) {
    using Element = std::remove_cv_t<std::remove_pointer_t<decltype(elements)>>;
    for (uint64_t i = 0; i < count; ++i) {
      // For a mat of 4 columns and 2 rows, diagonal is 3 and ones is 2: indexes 0 and 3 expect
      // one. Index 6 is a multiple of 3 as well, but 6 / 3 = 2 is not below 2, so it expects zero.
      // A vec passes ones as 0 and expects zeros throughout.
      const bool one = ones && i % diagonal == 0 && i / diagonal < ones;
      const Element expected = one ? Element(1) : Element(0);
      if constexpr (std::is_floating_point_v<Element>) {
        if (asValues) {
          // Written as a negated equality so that a NaN, which equals nothing, fails.
          if (!(elements[i] == expected))
            return false;
          continue;
        }
      }
      // Integers come here in both modes, since equal integers have equal bytes. For floating
      // point this tells -0.0 from 0.0 by the sign bit.
      if (std::memcmp(&elements[i], &expected, sizeof(Element)) != 0)
        return false;
    }
    return true;
  };
  switch (array.elementTypeCode()) {
  case TypeCode::UInt8: return held(array.getUInt8s(context));
  case TypeCode::UInt16: return held(array.getUInt16s(context));
  case TypeCode::UInt32: return held(array.getUInt32s(context));
  case TypeCode::UInt64: return held(array.getUInt64s(context));
  case TypeCode::Int8: return held(array.getInt8s(context));
  case TypeCode::Int16: return held(array.getInt16s(context));
  case TypeCode::Int32: return held(array.getInt32s(context));
  case TypeCode::Int64: return held(array.getInt64s(context));
  case TypeCode::Float: return held(array.getFloats(context));
  default: return held(array.getDoubles(context));
  }
}

// Levels of members compared one by one before the rest is compared by
// binary forms, which the writer bounds on its own.
constexpr uint64_t TypeDefaultMemberLevels = 64;

bool isTypeDefaultAt(const std::shared_ptr<const Value> &value, const std::shared_ptr<Type> &typePointer,
                     uint64_t level, bool asValues) {
  const Type &type = *typePointer;
  // Runs again at each level and ahead of the fallback at the end, so Value::create is not reached
  // for a type past the limit.
  if (value->typeCode() != type.typeCode || type.footprint > MaxBytes)
    return false;
  if (level < TypeDefaultMemberLevels) {
    // A value of another type of the kind is left to its binary form.
    const bool same = TypeHelper::sameType(*value->type(), type);
    // Void is in no case below, so a value whose type differs drops through to the full
    // comparison.
    switch (same ? type.typeCode : TypeCode::Void) {
    case TypeCode::Vec:
      return typeDefaultElements(*static_cast<const ValueVec &>(*value).array(), 1, 0, asValues);
    case TypeCode::Mat: {
      const auto &mat = static_cast<const TypeMat &>(type);
      return typeDefaultElements(*static_cast<const ValueMat &>(*value).array(), mat.rows + 1,
                                 std::min(mat.columns, mat.rows), asValues);
    }
    case TypeCode::Vector: return static_cast<const ValueVector &>(*value).empty();
    case TypeCode::Set: return static_cast<const ValueSet &>(*value).empty();
    case TypeCode::Map: return static_cast<const ValueMap &>(*value).empty();
    case TypeCode::Tuple: {
      const auto &members = static_cast<const ValueTuple &>(*value).members();
      const auto &types = static_cast<const TypeTuple &>(type).types;
      // Leaving the switch is not an answer of false: it hands the question to the comparison at
      // the end of the function.
      if (members.size() != types.size())
        break;
      for (size_t i = 0; i < members.size(); ++i)
        if (!isTypeDefaultAt(members[i], types[i], level + 1, asValues))
          return false;
      return true;
    }
    case TypeCode::Variant: {
      const auto &held = static_cast<const ValueVariant &>(*value).unwrap();
      const auto &types = static_cast<const TypeVariant &>(type).types;
      // The shortcut holds only for a value of the first listed type, which is then compared with
      // that type's default. An empty variant or another held type goes to the full comparison.
      if (!held || types.empty() || !TypeHelper::sameType(*held->type(), *types.front()))
        break;
      return isTypeDefaultAt(held, types.front(), level + 1, asValues);
    }
    case TypeCode::Structure: {
      const auto &structure = static_cast<const ValueStructure &>(*value);
      const auto &fields = static_cast<const TypeStructure &>(type).fields();
      const auto values = structure.values();
      for (size_t i = 0; i < fields.size(); ++i) {
        const auto &stored = fields[i]->defaultValue();
        if (stored && values[i] == stored)
          continue; // shares it
        // A stored default replaces the type's own: an integer field with a stored default of 5
        // passes when it holds 5 and fails when it holds 0. Only fields without one go down a
        // level.
        if (stored ? !(asValues ? values[i]->equal(stored)
                                : typeDefaultForm(values[i]) == typeDefaultForm(stored))
                   : !isTypeDefaultAt(values[i], fields[i]->type(), level + 1, asValues))
          return false;
      }
      return true;
    }
    default: break;
    }
  }
  // The kinds whose default holds one slot, and what the members above do
  // not settle: the default is made and both forms compared.
  if (asValues)
    return value->equal(Value::create(typePointer));
  return typeDefaultForm(value) == typeDefaultForm(Value::create(typePointer));
}

} // namespace

uint64_t footprint(const Value &value) {
  uint64_t bytes = 0;
  ValueWalk::forEach(value,
                     [&](const Value &held) { bytes = Type::footprintSum(bytes, ownFootprint(held)); });
  // A walk that added less than one slot, or nothing, still counts as one.
  return bytes < Type::SlotBytes ? Type::SlotBytes : bytes;
}

void check(const Type &type, const std::string &component, const std::string &operation) {
  checkBytes(type, type.footprint, component, operation);
}

void checkBytes(const Type &type, uint64_t bytes, const std::string &component,
                const std::string &operation) {
  // Exactly MaxBytes passes; the first byte beyond it raises.
  if (bytes > MaxBytes) [[unlikely]] {
    throw TypeErrors::defaultTooLarge(component, operation, type, bytes, MaxBytes);
  }
}

bool shareable(const Value &value) {
  bool caches = false;
  // The walk visits every value even after one has been found; caches then simply stays true.
  ValueWalk::forEach(value, [&](const Value &held) {
    caches = caches || held.code() == TypeCode::Set || held.code() == TypeCode::XArray;
  });
  return !caches;
}

uint64_t fieldFootprint(const TypeStructureField &field) {
  if (!field.defaultValue())
    return field.type()->footprint;
  return field.defaultShared() ? Type::SlotBytes : field.defaultFootprint();
}

std::shared_ptr<Value> fieldDefault(const TypeStructureField &field) {
  if (!field.defaultValue())
    return Value::create(field.type());
  // A copy, so that changing the result leaves the default stored in the field as it was.
  return Value::copy(field.defaultValue());
}

// Taking the smaller of the two keeps the unsigned subtraction from wrapping: a footprint of a
// slot plus 24 bytes gives 24, and one of a slot or less gives 0.
uint64_t beyondSlot(const Type &type) { return type.footprint - std::min(type.footprint, Type::SlotBytes); }

bool isTypeDefault(const std::shared_ptr<const Value> &value, const std::shared_ptr<Type> &type) {
  return isTypeDefaultAt(value, type, 0, false);
}

bool equalsTypeDefault(const std::shared_ptr<const Value> &value, const std::shared_ptr<Type> &type) {
  return isTypeDefaultAt(value, type, 0, true);
}

void Budget::take(const Type &type, uint64_t count, uint64_t bytes, const std::string &component,
                  const std::string &operation) {
  // The total is worked out aside and stored only after the test, so a raise leaves the budget
  // usable. With 500 MiB spent, taking 20 MiB raises and leaves 500, after which 12 MiB still fits
  // exactly.
  const uint64_t total = Type::footprintSum(_spent, bytes);
  if (total > MaxBytes) [[unlikely]]
    throw TypeErrors::defaultTooLarge(component, operation, type, count, bytes, total, MaxBytes);
  _spent = total;
}

void Budget::takeMissing(const TypeStructure &type, const std::vector<std::shared_ptr<Value>> &values,
                         const std::string &component, const std::string &operation) {
  const auto &fields = type.fields();
  uint64_t missing = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    // A list shorter than the fields counts its absent tail as missing; the index is tested before
    // the element is read.
    if (i >= values.size() || !values[i])
      missing = Type::footprintSum(missing, fieldFootprint(*fields[i]));
  }
  // The missing fields are taken as one sum, so they all fit or none is counted. When no field is
  // missing, the budget is not touched.
  if (missing)
    take(type, missing, component, operation);
}

} // namespace Tavik::ValueDefaults
