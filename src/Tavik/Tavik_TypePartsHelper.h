#pragma once

#include "Tavik_Type.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"

namespace Tavik {

// The parts of a type that every value of it holds whatever its bytes: a
// tuple's members and a structure's fields, and, with boxes, an optional's
// content and a variant's alternatives. The walks over types that the value
// reader and writer make once per type, parts first, go through these.
struct TypePartsHelper {
  static bool hasParts(const Type &type, bool boxes) {
    switch (type.typeCode) {
    case TypeCode::Tuple:
    case TypeCode::Structure: return true;
    case TypeCode::Optional:
    case TypeCode::Variant: return boxes;
    default: return false;
    }
  }

  template <class F> static void forParts(const Type &type, bool boxes, F &&f) {
    switch (type.typeCode) {
    case TypeCode::Tuple:
      for (const auto &member : static_cast<const TypeTuple &>(type).types)
        f(member);
      break;
    case TypeCode::Structure:
      for (const auto &field : static_cast<const TypeStructure &>(type).fields())
        f(field->type());
      break;
    case TypeCode::Optional:
      if (boxes)
        f(static_cast<const TypeOptional &>(type).elementType);
      break;
    case TypeCode::Variant:
      if (boxes)
        for (const auto &alternative : static_cast<const TypeVariant &>(type).types)
          f(alternative);
      break;
    default: break;
    }
  }
};

} // namespace Tavik
