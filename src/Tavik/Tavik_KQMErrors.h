#pragma once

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

} // namespace KQMErrors
} // namespace Tavik
