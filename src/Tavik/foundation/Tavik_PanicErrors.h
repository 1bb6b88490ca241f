#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class Type;
enum class TypeCode : uint8_t;

// States that consistent data never reaches: the branch of a dispatch that no
// valid value takes. Every message begins "Panic: " and closes " [operation].".
namespace PanicErrors {

extern const std::string Domain; // "PanicErrors"

// The builders that name types (codes 0 and 1) are defined with the type
// texts (Tavik_TypeErrors.cpp).
// code 0: names the type by its representation().
Error unhandledType(const std::string &component, const std::string &operation,
                    const std::shared_ptr<Type> &type);
// code 1: names the code as StringHelper::str gives it ("???" for no type).
Error unhandledTypeCode(const std::string &component, const std::string &operation, TypeCode code);
// code 2
Error unhandledOpcodeType(const std::string &component, const std::string &operation, uint8_t opcodeType);
// code 10
Error panic(const std::string &component, const std::string &operation, const std::string &message);

} // namespace PanicErrors
} // namespace Tavik
