#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class StreamWriting;

// The binary form of a whole registry: the user types in the order of
// types(), each described at its first occurrence and named by id after, then
// the attachments in full. The bytes are the codec's. Writing the same
// registry twice gives the same sequence. Types that the reader would find
// nested deeper than StreamReadingHelper::MaxDepth levels (a structure's
// fields and a concept's parent count one level below it where they are
// described) raise StreamErrors::nestingTooDeep, and a vec or mat of more
// elements than the reader takes raises what the type writer raises for it
// (TypeErrors::dimensionTooLarge, elementCountTooLarge): nothing is written
// that would not read back.
namespace DefinitionsWriter {

// The component that its errors name.
extern const std::string Component;
// A refusal comes before the first byte reaches stream. A stream that takes
// its codec's encodings unchanged gets the bytes of DefinitionsEncoder::encode
// under that codec, made with one walk and handed on in bounded pieces, unless
// a write is under way on it: that write is joined, with what it tallies.
void write(const std::shared_ptr<Definitions const> &definitions,
           const std::shared_ptr<StreamWriting> &stream);
} // namespace DefinitionsWriter

} // namespace Tavik
