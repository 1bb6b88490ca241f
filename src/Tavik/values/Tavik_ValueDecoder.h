#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_ValueReader.h"

#include <memory>

namespace Tavik {

class Definitions;
class StreamCodecInstancing;
class Type;
class Value;

// A value of the given type read from the start of a blob with the codec that
// wrote it (see ValueReader). Bytes after the value are ignored.
namespace ValueDecoder {

std::shared_ptr<Value> decode(const Blob &blob, const std::shared_ptr<StreamCodecInstancing> &codec,
                              const std::shared_ptr<Type> &type,
                              const std::shared_ptr<const Definitions> &definitions, bool packSized,
                              ValueReader::KeyReading keys = ValueReader::KeyReading::Checked);

} // namespace ValueDecoder
} // namespace Tavik
