/*
 * Builds the Error values for keys whose type, concept or instance id does not fit. The messages
 * about types spell out the types involved, and each message ends with the caller's context in
 * square brackets.
 */
#include "Tavik_KeyErrors.h"

#include "Tavik_Type.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeTextHelper.h"

namespace Tavik::KeyErrors {

const std::string Domain = "KeyErrors";

Error unexpectedKeyType(const std::string &component, const std::string &context,
                        const std::shared_ptr<Type> &type) {
  return Error::make(component, Domain, 1,
                     "Expected a type for a concept, a club or any_concept, got " +
                         TypeTextHelper::representation(type.get()) + " [" + context + "].");
}

Error keyTypeIsNotAConcept(const std::string &component, const std::string &context,
                           const std::shared_ptr<Type> &type) {
  return Error::make(component, Domain, 2,
                     "the type " + TypeTextHelper::representation(type.get()) + " is not a concept [" +
                         context + "].");
}

// Both concept_ and club are dereferenced for their text, so neither may be null. The trailing
// underscore is needed because concept is a keyword in C++20.
Error unexpectedConceptForKeyClub(const std::string &component, const std::string &context,
                                  const std::shared_ptr<TypeConcept> &concept_,
                                  const std::shared_ptr<TypeClub> &club) {
  return Error::make(component, Domain, 3,
                     "the concept " + concept_->representation() + " is not a member of " +
                         club->representation() + " [" + context + "].");
}

// concept_ must not be null, as it is dereferenced here; keyType is handed to the text helper as a
// raw pointer.
Error notAKeyOfType(const std::string &component, const std::string &context,
                    const std::shared_ptr<TypeConcept> &concept_, const std::shared_ptr<Type> &keyType) {
  return Error::make(component, Domain, 4,
                     "a key of the concept " + concept_->representation() + " is no value of " +
                         TypeTextHelper::representation(keyType.get()) + " [" + context + "].");
}

// The codes jump from 4 to 10 here, so the number for a new builder cannot be taken from the count
// of those above.
Error isInvalid(const std::string &component, const std::string &context) {
  return Error::make(component, Domain, 10, "the instanceId of the key is invalid [" + context + "].");
}

} // namespace Tavik::KeyErrors
