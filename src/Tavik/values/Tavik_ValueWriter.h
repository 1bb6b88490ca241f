#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class StreamSizing;
class StreamWriting;
class Type;
class Value;

// The binary value form: a value written as a sequence of stream operations,
// chosen by its type code and recursing into members, with no header, length
// or type beyond a variant's member index and the type inside an any box. The
// same value always makes the same calls; the bytes belong to the codec. The
// form feeds structure runtime ids, so it must never change.
namespace ValueWriter {

// The component that its errors name.
extern const std::string Component;

// Raises PanicErrors::unhandledType (context "writeValue") for a kind without
// values and TypeErrors::notAVariantMember (context "writeVariant") for a
// variant holding a type outside its members.
void write(const std::shared_ptr<const Value> &value, const std::shared_ptr<StreamWriting> &stream);

// What write tallies of value before its walk, and nothing more: its values
// that take no byte, added to the write under way on stream (or to one of
// its own), refused past the budget as write refuses them. Writes nothing.
void tally(const std::shared_ptr<const Value> &value, const std::shared_ptr<StreamWriting> &stream);

// About the bytes write spends on value under the named codec, whose sizes
// sizing gives: exact for most kinds, a little more for strings and blobs,
// less for the types inside any boxes and for position arrays. Large
// containers of elements without a fixed size are not visited whole: their
// first elements stand for the rest, within a few times the least size of
// the element type unless those first ones agree in size (then within a
// fixed reach past that).
// Encoders reserve it ahead so that a large value is built in few
// allocations.
uint64_t estimateSize(const std::shared_ptr<const Value> &value, const std::string &codecName,
                      const std::shared_ptr<StreamSizing> &sizing);

} // namespace ValueWriter
} // namespace Tavik
