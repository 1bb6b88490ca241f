/*
 * Carries one set call as a packet of three values: an attachment runtime id, a key and the
 * encoded document. Both callers with the parts in hand and read, which takes them from a stream,
 * go through make. The code here writes no field tags, so write and read agree by order alone: id,
 * key, value.
 */
#include "Tavik_RPCPacketCallSetInAttachment.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallSetInAttachment::PacketId = UUId::parse("65d59112-2473-43d2-869e-4425d55bfed8");

RPCPacketCallSetInAttachment::RPCPacketCallSetInAttachment(Token, const UUId &attachmentRuntimeId,
                                                           const Key &key, Blob value)
    : RPCPacket(PacketId, "CallSetInAttachment"), _attachmentRuntimeId(attachmentRuntimeId), _key(key),
      _value(std::move(value)) {}

std::shared_ptr<RPCPacketCallSetInAttachment>
RPCPacketCallSetInAttachment::make(const UUId &attachmentRuntimeId, const Key &key, Blob value) {
  // make_shared needs a public constructor; the private Token, whose default constructor is
  // explicit, keeps outside code from calling it, even with {}.
  return std::make_shared<RPCPacketCallSetInAttachment>(Token{}, attachmentRuntimeId, key, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketCallSetInAttachment::read(const std::shared_ptr<StreamReading> &stream) {
  // Each field is read in a statement of its own because C++ does not fix the order in which
  // function arguments are evaluated.
  auto attachmentRuntimeId = stream->readUUId();
  auto key = StreamReadingHelper::readKey(stream);
  auto value = stream->readBlob();
  return make(attachmentRuntimeId, key, std::move(value));
}

void RPCPacketCallSetInAttachment::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachmentRuntimeId);
  StreamWritingHelper::writeKey(_key, stream);
  stream->writeBlob(_value);
}

std::string RPCPacketCallSetInAttachment::representation() const {
  return curlyBracedGuidRepresentation(_attachmentRuntimeId);
}

} // namespace Tavik
