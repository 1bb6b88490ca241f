#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class Type;
class TypeStructure;
class Value;

// Reads values back from the JSON text and the BSON that JsonValueEncoder
// writes, guided by an expected type: the type says what to read and the
// document must fit it. User types named inside any and variant boxes, and
// the concepts of keys, are looked up by runtime id in the registry, which is
// only read.
//
// The document comes from outside. Every failure raises at the first failing
// step and returns nothing: JsonValueDecoderErrors for a document that does
// not fit the type, NumberParserErrors for a number outside its kind, the
// errors of the id, Base64, type and value services unchanged, and
// StreamErrors::nestingTooDeep for values or types nested deeper than
// StreamReadingHelper::MaxDepth; the vec and mat types named in the document
// are bound as the binary type reader bounds them (TypeErrors::
// dimensionTooLarge, TypeErrors::elementCountTooLarge); the fields that a
// document leaves out take their defaults, which all the structures of one
// call take from one budget (ValueDefaults::Budget, TypeErrors::
// defaultTooLarge), before any is made; a stored default is copied when its
// structure is first read. JSON syntax errors and
// malformed BSON leave as the JSON library's own exceptions.
namespace JsonValueDecoder {

// The whole text must be one JSON value (no comments, nothing after it).
std::shared_ptr<Value> json_decode(const std::string &text, const std::shared_ptr<Type> &type,
                                   const std::shared_ptr<const Definitions> &definitions);

// Every byte of the blob must belong to the one BSON document.
std::shared_ptr<Value> bson_decode(const Blob &blob, const std::shared_ptr<TypeStructure> &type,
                                   const std::shared_ptr<const Definitions> &definitions);

} // namespace JsonValueDecoder
} // namespace Tavik
