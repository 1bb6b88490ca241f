#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>
#include <string>

namespace Tavik {

class KQMDefinitions;

// Writes a KQM model as one JSON document, as text or as BSON, for tools in
// other languages; JsonKQMDefinitionsDecoder reads it back. Every object is
// written with its members in ascending byte order of their names and every
// list in the model's order, so one model always gives the same bytes.
// Identifiers (nil ones too) are 36-character lowercase UUID texts, vec and
// mat sizes unsigned numbers, the mutable flag of an attachment function a
// boolean, and everything else, literal texts included, strings. Nothing is
// looked up or checked: a reference is written with whatever name it holds.
//
// Failures raise and return nothing. A type of no known class and a domain
// outside its enumeration raise KQMErrors (component
// "Tavik.JsonKQMDefinitionsEncoder"); a null model, element, type or
// prototype raises ContainerErrors::unexpectedNullValue. The JSON library's
// own exceptions leave unchanged: a text that is not UTF-8 (json_encode only)
// and a size above 9223372036854775807 (bson_encode only). Any thread may
// call; the model is only read.
namespace JsonKQMDefinitionsEncoder {

// The component that its errors name.
extern const std::string Component;

// indent -1 (any negative value) gives one compact line; 0 or more one member
// or element per line, each level indented by that many more blanks. An
// indent above JsonIndent::MaxIndent is refused.
// Characters outside ASCII are written as UTF-8, unescaped.
std::string json_encode(const std::shared_ptr<const KQMDefinitions> &definitions, int indent = -1);

Blob bson_encode(const std::shared_ptr<const KQMDefinitions> &definitions);

} // namespace JsonKQMDefinitionsEncoder
} // namespace Tavik
