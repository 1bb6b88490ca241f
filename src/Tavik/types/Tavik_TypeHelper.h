#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_TypeCode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class TypePrimitive;

class Type;

// Names of type codes and the groups the constructors, the value model and the
// renderers test. Every predicate is false for a byte that names no type.
class TypeHelper {
public:
  TypeHelper() = delete;

  // One object, or two of the same kind and runtime id.
  static bool sameType(const Type &a, const Type &b);

  // The kind word of the code; a code above AnyConcept raises
  // PanicErrors::unhandledTypeCode.
  static std::string to_string(TypeCode code);

  static bool isPrimitive(TypeCode code); // 0..16
  // The shared singleton of a primitive code; nothing for any other code.
  static std::shared_ptr<TypePrimitive> queryPrimitive(TypeCode code);
  static bool isCompact(TypeCode code); // 1..11
  static bool isNumeric(TypeCode code); // 2..11
  static bool isInteger(TypeCode code); // 2..9
  static bool isReal(TypeCode code);    // 10, 11
  // Bytes per number of a numeric kind (2..11) in the binary forms; 0 for any
  // other code.
  static uint8_t numberWidth(TypeCode code) {
    switch (code) {
    case TypeCode::UInt8:
    case TypeCode::Int8: return 1;
    case TypeCode::UInt16:
    case TypeCode::Int16: return 2;
    case TypeCode::UInt32:
    case TypeCode::Int32:
    case TypeCode::Float: return 4;
    case TypeCode::UInt64:
    case TypeCode::Int64:
    case TypeCode::Double: return 8;
    default: return 0;
    }
  }
  static bool isContainer(TypeCode code);   // 19..26
  static bool isBox(TypeCode code);         // 20, 25, 26
  static bool isCompound(TypeCode code);    // 25, 26, 31, 32
  static bool isAbstraction(TypeCode code); // 30..32

  // Whether a value of the type holds a set or a map, looking through xarray
  // elements, tuple and variant members and structure fields.
  static bool useSetOrMap(const std::shared_ptr<Type> &type);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
