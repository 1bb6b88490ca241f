/*
 * Moves an xarray removal request between memory and a stream. The position id names the element,
 * so unlike the insert and update packets this one carries no type or value. A sender uses make
 * and write; a receiver uses read, which rebuilds the packet through make.
 */
#include "Tavik_RPCPacketCallAttachmentMutatingRemoveInXArray.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentMutatingRemoveInXArray::PacketId =
    UUId::parse("b58e58c1-9591-46a6-be03-fac6063862ad");

RPCPacketCallAttachmentMutatingRemoveInXArray::RPCPacketCallAttachmentMutatingRemoveInXArray(
    Token, const UUId &attachment, const Key &key, Blob path, const UUId &position)
    : RPCPacket(PacketId, "CallAttachmentMutatingRemoveInXArray"), _attachment(attachment), _key(key),
      _path(std::move(path)), _position(position) {}

std::shared_ptr<RPCPacketCallAttachmentMutatingRemoveInXArray>
RPCPacketCallAttachmentMutatingRemoveInXArray::make(const UUId &attachment, const Key &key, Blob path,
                                                    const UUId &position) {
  // The private Token keeps outside code from calling the public constructor directly, so
  // instances come from make and are held by shared_ptr from the start.
  return std::make_shared<RPCPacketCallAttachmentMutatingRemoveInXArray>(Token{}, attachment, key,
                                                                         std::move(path), position);
}

std::shared_ptr<RPCPacket>
RPCPacketCallAttachmentMutatingRemoveInXArray::read(const std::shared_ptr<StreamReading> &stream) {
  const UUId attachment = stream->readUUId();
  const Key key = StreamReadingHelper::readKey(stream);
  // The path lies between the key and the position in the stream. A field added here needs the
  // same place in write, or the reads after it would start at the wrong point.
  Blob path = stream->readBlob();
  const UUId position = stream->readUUId();
  return make(attachment, key, std::move(path), position);
}

void RPCPacketCallAttachmentMutatingRemoveInXArray::write(
    const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachment);
  StreamWritingHelper::writeKey(_key, stream);
  stream->writeBlob(_path);
  stream->writeUUId(_position);
}

std::string RPCPacketCallAttachmentMutatingRemoveInXArray::representation() const {
  return name() + "(a.RId=" + _attachment.curlyBracedGuidString() +
         ", k.Id=" + _key.instanceId.curlyBracedGuidString() +
         ", k.RId=" + _key.conceptRuntimeId.curlyBracedGuidString() + ", pb=" + std::to_string(_path.size()) +
         ", po=" + _position.curlyBracedGuidString() + ")";
}

} // namespace Tavik
