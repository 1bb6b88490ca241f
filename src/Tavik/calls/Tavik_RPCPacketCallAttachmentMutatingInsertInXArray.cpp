/*
 * Moves an xarray insertion request between memory and a stream. The packet holds two position
 * ids, the existing one to insert before and the one the new value will have, so the sender
 * chooses the new id. Data goes from make into the fields, out through write, and back through
 * read into make. Seven fields travel in a fixed order that write and read must share.
 */
#include "Tavik_RPCPacketCallAttachmentMutatingInsertInXArray.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentMutatingInsertInXArray::PacketId =
    UUId::parse("37e5f831-7e8c-4f35-ac9e-db596cd699f8");

RPCPacketCallAttachmentMutatingInsertInXArray::RPCPacketCallAttachmentMutatingInsertInXArray(
    Token, const UUId &attachment, const Key &key, Blob path, const UUId &beforePosition,
    const UUId &newPosition, Blob type, Blob value)
    : RPCPacket(PacketId, "CallAttachmentMutatingInsertInXArray"), _attachment(attachment), _key(key),
      _path(std::move(path)), _beforePosition(beforePosition), _newPosition(newPosition),
      _type(std::move(type)), _value(std::move(value)) {}

std::shared_ptr<RPCPacketCallAttachmentMutatingInsertInXArray>
RPCPacketCallAttachmentMutatingInsertInXArray::make(const UUId &attachment, const Key &key, Blob path,
                                                    const UUId &beforePosition, const UUId &newPosition,
                                                    Blob type, Blob value) {
  return std::make_shared<RPCPacketCallAttachmentMutatingInsertInXArray>(
      Token{}, attachment, key, std::move(path), beforePosition, newPosition, std::move(type),
      std::move(value));
}

std::shared_ptr<RPCPacket>
RPCPacketCallAttachmentMutatingInsertInXArray::read(const std::shared_ptr<StreamReading> &stream) {
  // Each field is read into a local first, because C++ leaves the evaluation order of function
  // arguments open; reads placed inside the make call could take the fields in the wrong order.
  const UUId attachment = stream->readUUId();
  const Key key = StreamReadingHelper::readKey(stream);
  Blob path = stream->readBlob();
  const UUId beforePosition = stream->readUUId();
  const UUId newPosition = stream->readUUId();
  Blob type = stream->readBlob();
  Blob value = stream->readBlob();
  return make(attachment, key, std::move(path), beforePosition, newPosition, std::move(type),
              std::move(value));
}

void RPCPacketCallAttachmentMutatingInsertInXArray::write(
    const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachment);
  StreamWritingHelper::writeKey(_key, stream);
  stream->writeBlob(_path);
  // The position to insert before goes first, then the new one. Both are UUIds, so a swap on one
  // side would compile and quietly exchange them.
  stream->writeUUId(_beforePosition);
  stream->writeUUId(_newPosition);
  stream->writeBlob(_type);
  stream->writeBlob(_value);
}

std::string RPCPacketCallAttachmentMutatingInsertInXArray::representation() const {
  // With a 4-byte path, 2-byte type and 9-byte value the text holds "pb=4", "tb=2" and "vb=9";
  // positions are printed in full.
  return name() + "(a.RId=" + _attachment.curlyBracedGuidString() +
         ", k.Id=" + _key.instanceId.curlyBracedGuidString() +
         ", k.RId=" + _key.conceptRuntimeId.curlyBracedGuidString() + ", pb=" + std::to_string(_path.size()) +
         ", bp=" + _beforePosition.curlyBracedGuidString() + ", np=" + _newPosition.curlyBracedGuidString() +
         ", tb=" + std::to_string(_type.size()) + ", vb=" + std::to_string(_value.size()) + ")";
}

} // namespace Tavik
