#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Failures of reading values and types from JSON and BSON. Every error has
// the component "Tavik.JsonValueDecoder"; each builder takes the context of
// the failing reading step first. Codes group by topic: 0 to 2 the shape of
// the document, 10 and 11 malformed contents, 20 to 22 membership. Builders
// never throw; the caller throws what they return.
namespace JsonValueDecoderErrors {

extern const std::string Component; // "Tavik.JsonValueDecoder"
extern const std::string Domain;    // "JsonValueDecoderErrors"

// 0: kind is the JSON kind that was expected ("uint64_t", "array[3]", ...).
Error expectedType(const std::string &context, const std::string &kind);
// 1
Error expectedMember(const std::string &context, const std::string &name);
// 2
Error expectedMemberType(const std::string &context, const std::string &name, const std::string &kind);
// 10: the only message that closes " while decoding " + context + ".".
Error malformedEnumerationCase(const std::string &context, const std::string &text);
// 20: a concept key holding a concept that is neither its own nor one below it.
Error notAConceptChild(const std::string &context, const std::string &concept_, const std::string &parent);
// 21
Error notAMemberOfClub(const std::string &context, const std::string &concept_, const std::string &club);
// 22
Error notAMemberOfVariant(const std::string &context, const std::string &type, const std::string &variant);

} // namespace JsonValueDecoderErrors
} // namespace Tavik
