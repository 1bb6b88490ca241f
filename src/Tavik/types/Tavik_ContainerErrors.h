#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class Type;
class Value;

// Failures of values: containers, boxes and the null refusal every value
// shares. Codes group by topic: -1 a missing key, -2 a missing index or an
// empty container (KeyError and IndexError in Python), 0 and 1 null and NUL,
// 10 boxes, 20 membership, 30 to 32 positions. Builders never throw; the
// caller throws what they return. Every message ends " [context].".
namespace ContainerErrors {

extern const std::string Domain; // "ContainerErrors"

Error indexOutOfRange(const std::string &component, const std::string &context, uint64_t index); // -2
// Mat element access passes the column first and the row second.
Error indexOutOfRange(const std::string &component, const std::string &context, uint64_t first,
                      uint64_t second);                                // -2
Error empty(const std::string &component, const std::string &context); // -2
Error keyNotFound(const std::string &component, const std::string &context,
                  const std::shared_ptr<const Value> &key);                          // -1
Error unexpectedNullValue(const std::string &component, const std::string &context); // 0
// 1: a text holding a NUL byte, which every codec would cut at that byte.
Error unexpectedNulCharacter(const std::string &component, const std::string &context);
Error unwrapEmpty(const std::string &component, const std::string &context,
                  const std::shared_ptr<Type> &type); // 10
Error notInContainer(const std::string &component, const std::string &context,
                     const std::shared_ptr<const Value> &value); // 20
// 21: a container asked to hold itself, directly or through what it holds.
Error containsItself(const std::string &component, const std::string &context);
// 22: a container asked for more elements than memory holds (the count it was
// asked for, and its type).
Error sizePastMemory(const std::string &component, const std::string &context, uint64_t count,
                     const Type &type);
Error positionNotFound(const std::string &component, const std::string &context,
                       const UUId &position); // 30
Error positionAlreadyDefined(const std::string &component, const std::string &context,
                             const UUId &position); // 31
Error noElementAtPosition(const std::string &component, const std::string &context,
                          const UUId &position); // 32

} // namespace ContainerErrors
} // namespace Tavik
