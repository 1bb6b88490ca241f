#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <memory>
#include <string>

namespace Tavik {

class Type;
class TypeClub;
class TypeConcept;

// Failures of keys and of the stores that address documents by key. Builders
// never throw; the caller throws what they return.
namespace KeyErrors {

extern const std::string Domain; // "KeyErrors"

Error unexpectedKeyType(const std::string &component, const std::string &context,
                        const std::shared_ptr<Type> &type); // 1
Error keyTypeIsNotAConcept(const std::string &component, const std::string &context,
                           const std::shared_ptr<Type> &type); // 2
Error unexpectedConceptForKeyClub(const std::string &component, const std::string &context,
                                  const std::shared_ptr<TypeConcept> &concept_,
                                  const std::shared_ptr<TypeClub> &club); // 3
// A key read from outside whose concept the key type does not admit (see
// ValueKey::admits).
Error notAKeyOfType(const std::string &component, const std::string &context,
                    const std::shared_ptr<TypeConcept> &concept_,
                    const std::shared_ptr<Type> &keyType); // 4
// A key whose instance id is nil.
Error isInvalid(const std::string &component, const std::string &context); // 10

} // namespace KeyErrors
} // namespace Tavik
