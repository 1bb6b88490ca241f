#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Faults found in a KQM model itself: its binary and JSON forms, type
// reference look-ups, the runtime-id check and the parents of its concepts. Errors of KQM source text never
// come from here (they go into the parse report). Builders never throw; the
// caller throws what they return. Every message ends " [operation].".
namespace KQMErrors {

extern const std::string Domain; // "KQMErrors"

Error unhandledType(const std::string &component, const std::string &operation,
                    const std::string &subject); // 0
Error unknownValue(const std::string &component, const std::string &operation,
                   const std::string &subject);                                  // 1
Error notAReference(const std::string &component, const std::string &operation); // 2
Error unknownPrimitiveIdentifier(const std::string &component, const std::string &operation,
                                 const std::string &identifier); // 3
Error missingRuntimeId(const std::string &component, const std::string &operation, const std::string &kind,
                       const std::string &name); // 10
Error unknownParent(const std::string &component, const std::string &operation, const std::string &name,
                    const std::string &parent); // 11
Error unhandledLiteral(const std::string &component, const std::string &operation,
                       const std::string &subject); // 20
// A float or double default that KQM has no number for (an infinity, NaN).
Error unwritableLiteral(const std::string &component, const std::string &operation,
                        const std::string &literalText, const std::string &fieldName); // 21
// A default that KQM text cannot write so that it reads back the same: the
// literal piece, the field and its definition, and why.
Error unwritableLiteral(const std::string &component, const std::string &operation,
                        const std::string &literalText, const std::string &fieldName,
                        const std::string &definition, const std::string &reason); // 21
// A definition that KQM text cannot express: a name that is no identifier or
// is a keyword, a text that cannot be written between quotes, a struct
// without fields, a type the language has no form for.
Error unwritableDefinition(const std::string &component, const std::string &operation,
                           const std::string &kind, const std::string &name,
                           const std::string &reason); // 22

} // namespace KQMErrors
} // namespace Tavik
