#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamWriting;
class Type;

// The binary type form: the type code as one uint8, then the fields of the
// kind; built-in kinds structurally, user types (enum, struct, concept, club)
// by runtime id only. A type nesting deeper than StreamReadingHelper::MaxDepth
// levels, which the reader would refuse, raises StreamErrors::nestingTooDeep
// before anything is written; so does a vec or mat of more elements than the
// reader takes (TypeErrors::dimensionTooLarge, elementCountTooLarge).
namespace TypeWriter {

// The component that its errors name.
extern const std::string Component;

// Both writers refuse a type whose form would pass TypeFormSizeHelper::MaxSize
// bytes, which only member types shared in memory make, with
// TypeErrors::formTooLarge before anything is written, in time proportional
// to the type's objects.
void write(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamWriting> &stream);

// The same bytes for a digest, which nothing reads back: any vec or mat size a
// program made is hashed.
void writeForDigest(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamWriting> &stream);

} // namespace TypeWriter
} // namespace Tavik
