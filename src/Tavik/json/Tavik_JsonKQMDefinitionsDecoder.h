#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>
#include <string>

namespace Tavik {

class KQMDefinitions;

// Reads a KQM model back from the JSON text or BSON that
// JsonKQMDefinitionsEncoder writes, into a new model. The reader is strict
// about shape and blind to meaning: every member it reads is required (but a
// concept's "parent") and must have its one JSON type, members it does not
// read are ignored, and nothing is resolved or checked against anything else
// (a literal's text against its domain, a key's concept, duplicates): the
// conversion of the model to a registry does that.
//
// The document comes from outside. Every failure raises at the first failing
// step and returns nothing: JsonKQMDefinitionsDecoderErrors naming the member
// and a fixed context of the reading step (never a position), the UUId parse
// error for a malformed id, ContainerErrors::unexpectedNulCharacter for a text
// holding a NUL byte, KQMErrors::unknownPrimitiveIdentifier for a
// primitive reference of an unknown name, TypeErrors::dimensionTooLarge and
// elementCountTooLarge for a vec or mat past what the type readers accept
// (TypeReader::MaxDimension), and StreamErrors::nestingTooDeep for
// types or literal lists nested deeper than StreamReadingHelper::MaxDepth, or
// BSON nested deeper than that anywhere. JSON syntax errors and malformed BSON
// leave as the JSON library's own exceptions. Any thread may call.
namespace JsonKQMDefinitionsDecoder {

// The whole text must be one JSON value (no comments, nothing after it).
std::shared_ptr<KQMDefinitions> json_decode(const std::string &text);

// Every byte of the blob must belong to the one BSON document.
std::shared_ptr<KQMDefinitions> bson_decode(const Blob &blob);

} // namespace JsonKQMDefinitionsDecoder
} // namespace Tavik
