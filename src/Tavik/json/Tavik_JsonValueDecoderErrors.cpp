/*
 * Turns the strings a failing reading step supplies into errors that differ by code and wording
 * but share one component and domain. The strings go into the message unchanged and are not
 * checked, so an empty one just leaves a gap in the sentence.
 */
#include "Tavik_JsonValueDecoderErrors.h"

namespace Tavik::JsonValueDecoderErrors {

// Both strings are passed to Error::make by every builder below, so changing one changes all the
// errors at once.
const std::string Component = "Tavik.JsonValueDecoder";
const std::string Domain = "JsonValueDecoderErrors";

Error expectedType(const std::string &context, const std::string &kind) {
  // A kind of "array[3]" in the context "json_decode" gives "expected json array[3]
  // [json_decode].".
  return Error::make(Component, Domain, 0, "expected json " + kind + " [" + context + "].");
}

Error expectedMember(const std::string &context, const std::string &name) {
  return Error::make(Component, Domain, 1, "expected member " + name + " [" + context + "].");
}

Error expectedMemberType(const std::string &context, const std::string &name, const std::string &kind) {
  return Error::make(Component, Domain, 2,
                     "expected member " + name + " of type " + kind + " [" + context + "].");
}

Error malformedEnumerationCase(const std::string &context, const std::string &text) {
  return Error::make(Component, Domain, 10,
                     "malformed enum case " + text + " while decoding " + context + ".");
}

Error notAConceptChild(const std::string &context, const std::string &concept_, const std::string &parent) {
  // The concept found comes before the one expected, and swapped arguments would compile, as all
  // three are strings.
  return Error::make(Component, Domain, 20,
                     "the concept " + concept_ + " is not a child of " + parent + " [" + context + "].");
}

Error notAMemberOfClub(const std::string &context, const std::string &concept_, const std::string &club) {
  return Error::make(Component, Domain, 21,
                     "the concept " + concept_ + " is not a member of " + club + " [" + context + "].");
}

Error notAMemberOfVariant(const std::string &context, const std::string &type, const std::string &variant) {
  return Error::make(Component, Domain, 22,
                     "the type " + type + " is not a member of " + variant + " [" + context + "].");
}

} // namespace Tavik::JsonValueDecoderErrors
