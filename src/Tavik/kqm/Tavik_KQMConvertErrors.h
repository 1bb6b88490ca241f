#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"
#include "Tavik_KQMLiteralDomain.h"

#include <cstdint>
#include <string>

namespace Tavik {

class TypeName;

// Faults of the conversions between the KQM parse tree, the KQM model and the
// runtime registry. The domain string is "KQMConverterErrors". Builders never
// throw; the caller throws what they return. Every message ends
// " [operation].". Mismatch builders take what was found before what was
// expected and print the expected one first.
namespace KQMConvertErrors {

extern const std::string Domain; // "KQMConverterErrors"

Error unsupportedType(const std::string &component, const std::string &operation,
                      const std::string &typeText); // 0
Error unsupportedAttachmentKeyType(const std::string &component, const std::string &operation,
                                   const std::string &typeText); // 1

// Default-value literals that do not fit their field's type.
Error unexpectedLiteralDomain(const std::string &component, const std::string &operation,
                              KQMLiteralDomain found,
                              KQMLiteralDomain expected); // 10
Error notALiteralValue(const std::string &component, const std::string &operation,
                       const std::string &literalText); // 11
Error notALiteralList(const std::string &component, const std::string &operation,
                      const std::string &literalText); // 12
Error unexpectedLiteralListLength(const std::string &component, const std::string &operation,
                                  const std::string &literalText, uint64_t found, uint64_t expected); // 13
// 14: a literal value whose text its domain cannot hold ("True" for a bool).
Error malformedLiteral(const std::string &component, const std::string &operation,
                       const std::string &literalText, KQMLiteralDomain domain);

// 15: a registry's default that holds, inside a list, a value that a model
// writes as None (a key, blob, blob id or commit id) other than its type's
// default; the model would give it back as that default.
Error unheldDefaultItem(const std::string &component, const std::string &operation,
                        const std::string &structureText, const std::string &fieldName,
                        const std::string &itemTypeText);

// 15 too: a registry's default that a model cannot hold for the reason
// given (an any inside a list, a blob inside an optional).
Error unheldDefault(const std::string &component, const std::string &operation,
                    const std::string &structureText, const std::string &fieldName,
                    const std::string &reason);

// Shares code 12 with notALiteralList.
Error unresolvedTypeName(const std::string &component, const std::string &operation,
                         const TypeName &typeName); // 12

} // namespace KQMConvertErrors
} // namespace Tavik
