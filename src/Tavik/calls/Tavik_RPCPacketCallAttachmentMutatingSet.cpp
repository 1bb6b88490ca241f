/*
 * Moves a request to set a whole document between memory and a stream. There is no path field,
 * since the value replaces the document itself and not a place inside it. The receiver's read
 * mirrors write field by field and then goes through make, so both ends construct the packet the
 * same way.
 */
#include "Tavik_RPCPacketCallAttachmentMutatingSet.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentMutatingSet::PacketId = UUId::parse("2c1caa68-5055-4f3c-9a7a-2ac5dbb11d50");

RPCPacketCallAttachmentMutatingSet::RPCPacketCallAttachmentMutatingSet(Token, const UUId &attachment,
                                                                       const Key &key, Blob type, Blob value)
    : RPCPacket(PacketId, "CallAttachmentMutatingSet"), _attachment(attachment), _key(key),
      _type(std::move(type)), _value(std::move(value)) {}

std::shared_ptr<RPCPacketCallAttachmentMutatingSet>
RPCPacketCallAttachmentMutatingSet::make(const UUId &attachment, const Key &key, Blob type, Blob value) {
  return std::make_shared<RPCPacketCallAttachmentMutatingSet>(Token{}, attachment, key, std::move(type),
                                                              std::move(value));
}

std::shared_ptr<RPCPacket>
RPCPacketCallAttachmentMutatingSet::read(const std::shared_ptr<StreamReading> &stream) {
  // Separate statements fix the read order; as arguments of one call, these reads could run in any
  // order.
  const UUId attachment = stream->readUUId();
  const Key key = StreamReadingHelper::readKey(stream);
  Blob type = stream->readBlob();
  Blob value = stream->readBlob();
  return make(attachment, key, std::move(type), std::move(value));
}

void RPCPacketCallAttachmentMutatingSet::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachment);
  StreamWritingHelper::writeKey(_key, stream);
  // The type goes before the value, and read relies on that, as nothing written here tells the two
  // blobs apart.
  stream->writeBlob(_type);
  stream->writeBlob(_value);
}

std::string RPCPacketCallAttachmentMutatingSet::representation() const {
  // Shows blob sizes and not their contents, so a large document still gives a short line.
  return name() + "(a.RId=" + _attachment.curlyBracedGuidString() +
         ", k.Id=" + _key.instanceId.curlyBracedGuidString() +
         ", k.RId=" + _key.conceptRuntimeId.curlyBracedGuidString() + ", tb=" + std::to_string(_type.size()) +
         ", vb=" + std::to_string(_value.size()) + ")";
}

} // namespace Tavik
