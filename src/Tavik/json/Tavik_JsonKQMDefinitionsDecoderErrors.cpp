/*
 * Turns the details of a failed read into Error values: the four builders share one domain and
 * differ in their code, and they paste their text arguments unquoted and unescaped into the
 * message.
 */
#include "Tavik_JsonKQMDefinitionsDecoderErrors.h"

namespace Tavik::JsonKQMDefinitionsDecoderErrors {

const std::string Component = "Tavik.JsonKQMDefinitionsDecoder";
const std::string Domain = "JsonKQMDefinitionsDecoderErrors";

Error expectedType(const std::string &component, const std::string &context, const std::string &jsonType) {
  return Error::make(component, Domain, 0, "expected json " + jsonType + " [" + context + "].");
}

Error expectedMember(const std::string &component, const std::string &context, const std::string &member) {
  return Error::make(component, Domain, 1, "expected member " + member + " [" + context + "].");
}

// With context "decodeType", member "size" and jsonType "unsigned integer" the message reads:
// expected member size of type unsigned integer [decodeType].
Error expectedMemberType(const std::string &component, const std::string &context, const std::string &member,
                         const std::string &jsonType) {
  return Error::make(component, Domain, 2,
                     "expected member " + member + " of type " + jsonType + " [" + context + "].");
}

Error unknownValue(const std::string &component, const std::string &context, const std::string &typeName,
                   const std::string &value) {
  return Error::make(component, Domain, 10,
                     "unknown value " + value + " of type " + typeName + " [" + context + "].");
}

} // namespace Tavik::JsonKQMDefinitionsDecoderErrors
