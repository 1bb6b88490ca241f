#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>
#include <string>

namespace Tavik {

class Value;
class ValueStructure;

// Writes values as JSON text and structures as BSON. The form follows the
// value's type: numbers, strings and null for scalars and empty boxes, arrays
// for sequences, objects for structures, and {"type", "value"} objects for
// any and variant boxes, which carry the type form of what they hold so that
// a reader can rebuild it. Objects are written with their members sorted by
// name. Nothing is kept between calls; any thread may call.
//
// Failures of the JSON library leave as the library's own exceptions: a
// string that is not UTF-8 (json_encode only; BSON copies the bytes) and a
// uint64 above 9223372036854775807 (bson_encode only). A value of no
// writable kind raises PanicErrors::unhandledType. JSON text has no number
// for a float or double that is infinite or not a number: json_encode refuses
// it (JsonValueEncoderErrors::notFinite, naming the number and its path),
// while BSON keeps it as it is. Values and types nested deeper than the
// decoder reads (StreamReadingHelper::MaxDepth levels of values and the types
// in their boxes, counted together; as many BSON documents) raise
// StreamErrors::nestingTooDeep.
namespace JsonValueEncoder {

// The component that its errors name.
extern const std::string Component;

// indent -1 gives one compact line; 0 or more one element or member per line,
// each level indented by that many blanks. Characters outside ASCII are
// written as UTF-8, unescaped. An indent above JsonIndent::MaxIndent is
// refused.
std::string json_encode(const std::shared_ptr<const Value> &value, int indent = -1);

// The BSON document of the structure's JSON form.
Blob bson_encode(const std::shared_ptr<const ValueStructure> &structure);

// Raises JsonValueEncoderErrors::notFinite (context) for the first float or
// double of value, in the order of its JSON form, that is infinite or not a
// number, naming its path; for writers of JSON forms that found such a
// number. A value without one raises PanicErrors::panic.
[[noreturn]] void refuseNonFinite(const std::shared_ptr<const Value> &value, const std::string &context);

} // namespace JsonValueEncoder
} // namespace Tavik
