/*
 * Frames a packet as its id followed by its fields, which are encoded on their own and then
 * embedded as one blob.
 */
#include "Tavik_RPCPacketEncoder.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_RPCPacket.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamEncoding.h"

namespace Tavik::RPCPacketEncoder {

const std::string Component = "Tavik.RPCPacketEncoder";

Blob encode(const std::shared_ptr<StreamEncoding> &encoder,
            const std::shared_ptr<StreamCodecInstancing> &codec, const std::shared_ptr<RPCPacket> &packet) {
  if (!encoder || !codec || !packet) {
    throw ContainerErrors::unexpectedNullValue(Component, "encode");
  }
  std::shared_ptr<StreamEncoding> fields = codec->createEncoder();
  // If write throws here, nothing has reached encoder yet, because the id is written only
  // afterwards.
  packet->write(fields);
  encoder->writeUUId(packet->packetId());
  encoder->writeBlob(fields->endEncoding());
  return encoder->endEncoding();
}

} // namespace Tavik::RPCPacketEncoder
