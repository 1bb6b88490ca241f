/*
 * Moves a request to replace one xarray element between memory and a stream. The path leads to the
 * xarray, the position id picks the element, and the type and value blobs describe what goes
 * there. Both make and read end in the same constructor, and write sends the six fields in the
 * order read expects.
 */
#include "Tavik_RPCPacketCallAttachmentMutatingUpdateInXArray.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentMutatingUpdateInXArray::PacketId =
    UUId::parse("c75fdc8e-395d-4ce5-bb7c-6952979cdb28");

RPCPacketCallAttachmentMutatingUpdateInXArray::RPCPacketCallAttachmentMutatingUpdateInXArray(
    Token, const UUId &attachment, const Key &key, Blob path, const UUId &position, Blob type, Blob value)
    : RPCPacket(PacketId, "CallAttachmentMutatingUpdateInXArray"), _attachment(attachment), _key(key),
      _path(std::move(path)), _position(position), _type(std::move(type)), _value(std::move(value)) {}

std::shared_ptr<RPCPacketCallAttachmentMutatingUpdateInXArray>
RPCPacketCallAttachmentMutatingUpdateInXArray::make(const UUId &attachment, const Key &key, Blob path,
                                                    const UUId &position, Blob type, Blob value) {
  // The blobs came in by value and are moved on to the constructor, which moves them again into
  // the fields; the ids and the key are passed by reference and copied there.
  return std::make_shared<RPCPacketCallAttachmentMutatingUpdateInXArray>(
      Token{}, attachment, key, std::move(path), position, std::move(type), std::move(value));
}

std::shared_ptr<RPCPacket>
RPCPacketCallAttachmentMutatingUpdateInXArray::read(const std::shared_ptr<StreamReading> &stream) {
  const UUId attachment = stream->readUUId();
  const Key key = StreamReadingHelper::readKey(stream);
  Blob path = stream->readBlob();
  // Unlike the insert packet, one position id stands between the path and the type, so the two
  // streams are not interchangeable.
  const UUId position = stream->readUUId();
  Blob type = stream->readBlob();
  Blob value = stream->readBlob();
  return make(attachment, key, std::move(path), position, std::move(type), std::move(value));
}

void RPCPacketCallAttachmentMutatingUpdateInXArray::write(
    const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachment);
  StreamWritingHelper::writeKey(_key, stream);
  stream->writeBlob(_path);
  stream->writeUUId(_position);
  stream->writeBlob(_type);
  stream->writeBlob(_value);
}

std::string RPCPacketCallAttachmentMutatingUpdateInXArray::representation() const {
  // Positions print as ids and blobs as sizes: a 5-byte path, 2-byte type and 8-byte value show as
  // "pb=5", "tb=2" and "vb=8".
  return name() + "(a.RId=" + _attachment.curlyBracedGuidString() +
         ", k.Id=" + _key.instanceId.curlyBracedGuidString() +
         ", k.RId=" + _key.conceptRuntimeId.curlyBracedGuidString() + ", pb=" + std::to_string(_path.size()) +
         ", po=" + _position.curlyBracedGuidString() + ", tb=" + std::to_string(_type.size()) +
         ", vb=" + std::to_string(_value.size()) + ")";
}

} // namespace Tavik
