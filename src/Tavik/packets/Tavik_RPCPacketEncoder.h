#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>
#include <string>

namespace Tavik {

class RPCPacket;
class StreamCodecInstancing;
class StreamEncoding;

// Turns a packet into a message body: its id (UUId), then its fields as one
// blob, itself a complete output of a second encoder of the same codec.
namespace RPCPacketEncoder {

// The component that its errors name.
extern const std::string Component;

// encoder must be fresh (an ended encoder refuses writes); codec errors pass
// out; a null argument is refused (ContainerErrors::unexpectedNullValue).
Blob encode(const std::shared_ptr<StreamEncoding> &encoder,
            const std::shared_ptr<StreamCodecInstancing> &codec, const std::shared_ptr<RPCPacket> &packet);

} // namespace RPCPacketEncoder
} // namespace Tavik
