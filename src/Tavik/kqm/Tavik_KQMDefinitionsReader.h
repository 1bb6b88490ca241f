#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>
#include <string>

namespace Tavik {

class KQMDefinitions;
class StreamCodecInstancing;
class StreamReading;

// Reads one binary form of a KQM model (see KQMDefinitionsWriter) from the
// stream's position and leaves the stream after its last field; what follows
// is not looked at. The bytes come from outside: every count is checked
// against what the stream still holds before room is reserved for it, and
// types or literal lists nested deeper than StreamReadingHelper::MaxDepth
// raise StreamErrors::nestingTooDeep. A vec size or mat dimension past
// TypeReader::MaxDimension raises TypeErrors::dimensionTooLarge, and a mat of
// more elements than that TypeErrors::elementCountTooLarge, as the type
// readers raise them. A text holding a NUL byte, which the
// writer would cut, raises ContainerErrors::unexpectedNulCharacter. Primitive
// references come back as the shared singletons of their names; every other
// reference is a new object. A failed read returns nothing.
namespace KQMDefinitionsReader {

// The component that its errors name.
extern const std::string Component;
std::shared_ptr<KQMDefinitions> read(const std::shared_ptr<StreamReading> &stream);
} // namespace KQMDefinitionsReader

// A model read from the start of a blob, which must stay alive and unchanged
// for the call.
namespace KQMDefinitionsDecoder {
std::shared_ptr<KQMDefinitions> decode(const Blob &blob, const std::shared_ptr<StreamCodecInstancing> &codec);
} // namespace KQMDefinitionsDecoder

} // namespace Tavik
