#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>
#include <string>

namespace Tavik {

class KQMDefinitions;
class StreamCodecInstancing;
class StreamWriting;

// The binary form of a KQM model: the seven lists (concepts, clubs,
// enumerations, structures, attachments, function pools, attachment function
// pools), each a UInt64 count and its records, with nothing before or after.
// Runtime ids are written as the model holds them, nil ones included. A
// domain out of range or a null type, literal or prototype raises a KQMErrors
// error; the stream then keeps what was written before it.
namespace KQMDefinitionsWriter {

// The component that its errors name.
extern const std::string Component;
void write(const std::shared_ptr<const KQMDefinitions> &model, const std::shared_ptr<StreamWriting> &stream);
} // namespace KQMDefinitionsWriter

// The binary form in one blob of the given codec ("StreamTokenBinary" for
// model files).
namespace KQMDefinitionsEncoder {
Blob encode(const std::shared_ptr<const KQMDefinitions> &model,
            const std::shared_ptr<StreamCodecInstancing> &codec);
} // namespace KQMDefinitionsEncoder

} // namespace Tavik
