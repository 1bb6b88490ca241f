#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Failures of reading a KQM model from its JSON or BSON document. Every error
// has the domain "JsonKQMDefinitionsDecoderErrors"; each builder takes the
// component first and the context of the failing reading step next, which
// closes the message as " [" context "].". Codes 0 to 2 are the shape of the
// document, 10 an enumerated text outside its table. Builders never throw;
// the caller throws what they return.
namespace JsonKQMDefinitionsDecoderErrors {

extern const std::string Component; // "Tavik.JsonKQMDefinitionsDecoder"
extern const std::string Domain;    // "JsonKQMDefinitionsDecoderErrors"

// 0: jsonType is "object", "array", "string" or "integer".
Error expectedType(const std::string &component, const std::string &context, const std::string &jsonType);
// 1
Error expectedMember(const std::string &component, const std::string &context, const std::string &member);
// 2: jsonType as for expectedType, and also "boolean" and "unsigned integer".
Error expectedMemberType(const std::string &component, const std::string &context, const std::string &member,
                         const std::string &jsonType);
// 10: typeName names the table ("TypeReferenceDomain", "ClassName",
// "LiteralDomain").
Error unknownValue(const std::string &component, const std::string &context, const std::string &typeName,
                   const std::string &value);

} // namespace JsonKQMDefinitionsDecoderErrors
} // namespace Tavik
