/*
 * Moves a diff request between memory and a stream: make builds it, write sends its five fields,
 * and read takes them back and calls make again. The stream carries no field names here, so the
 * order of calls in write and read is the format, and both must change together. The type and
 * value stay as blobs and are not decoded here.
 */
#include "Tavik_RPCPacketCallAttachmentMutatingDiff.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentMutatingDiff::PacketId =
    UUId::parse("4fcd2558-3051-47fa-965d-9b57535a03c2");

RPCPacketCallAttachmentMutatingDiff::RPCPacketCallAttachmentMutatingDiff(Token, const UUId &attachment,
                                                                         const Key &key, Blob type,
                                                                         Blob value, bool recursive)
    : RPCPacket(PacketId, "CallAttachmentMutatingDiff"), _attachment(attachment), _key(key),
      _type(std::move(type)), _value(std::move(value)), _recursive(recursive) {}

std::shared_ptr<RPCPacketCallAttachmentMutatingDiff>
RPCPacketCallAttachmentMutatingDiff::make(const UUId &attachment, const Key &key, Blob type, Blob value,
                                          bool recursive) {
  return std::make_shared<RPCPacketCallAttachmentMutatingDiff>(Token{}, attachment, key, std::move(type),
                                                               std::move(value), recursive);
}

std::shared_ptr<RPCPacket>
RPCPacketCallAttachmentMutatingDiff::read(const std::shared_ptr<StreamReading> &stream) {
  const UUId attachment = stream->readUUId();
  const Key key = StreamReadingHelper::readKey(stream);
  // Type and value are both blobs, so swapping these two reads would still compile but would
  // exchange their contents. They are not const, so that std::move below can really move them.
  Blob type = stream->readBlob();
  Blob value = stream->readBlob();
  const bool recursive = stream->readBool();
  return make(attachment, key, std::move(type), std::move(value), recursive);
}

void RPCPacketCallAttachmentMutatingDiff::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachment);
  StreamWritingHelper::writeKey(_key, stream);
  stream->writeBlob(_type);
  stream->writeBlob(_value);
  stream->writeBool(_recursive);
}

std::string RPCPacketCallAttachmentMutatingDiff::representation() const {
  // Blobs appear only by size and the flag as a digit: a 3-byte type, a 12-byte value and
  // recursive true end in "tb=3, vb=12, rec=1)".
  return name() + "(a.RId=" + _attachment.curlyBracedGuidString() +
         ", k.Id=" + _key.instanceId.curlyBracedGuidString() +
         ", k.RId=" + _key.conceptRuntimeId.curlyBracedGuidString() + ", tb=" + std::to_string(_type.size()) +
         ", vb=" + std::to_string(_value.size()) + ", rec=" + std::to_string(int(_recursive)) + ")";
}

} // namespace Tavik
