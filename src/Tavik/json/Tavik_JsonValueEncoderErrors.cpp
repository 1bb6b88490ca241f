/*
 * Turns a number that JSON text cannot hold into an error whose message gives its kind, its text,
 * its path and, in brackets, the caller's context.
 */
#include "Tavik_JsonValueEncoderErrors.h"

#include "Tavik_JsonValueEncoder.h"

namespace Tavik::JsonValueEncoderErrors {

const std::string Domain = "JsonValueEncoderErrors";

Error notFinite(const std::string &context, const std::string &kind, const std::string &text,
                const std::string &path) {
  return Error::make(JsonValueEncoder::Component, Domain, 0,
                     "the " + kind + " " + text + " at " + path + " has no JSON number [" + context + "].");
}

} // namespace Tavik::JsonValueEncoderErrors
