/*
 * Writes and reads back the fields of three packet shapes: an attachment with a key, the same with
 * path, type and value blobs, and a function call. Fields are matched by position, so each
 * readFields must take them in exactly the order its write puts them, and the two must change
 * together. The readers return a Fields and leave the making of a packet to their caller.
 */
#include "Tavik_RPCPacketAttachmentCallback.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

void RPCPacketAttachmentKeyed::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachment);
  StreamWritingHelper::writeKey(_key, stream);
}

// Leaves the parenthesis open so that a longer text can add fields before closing it.
std::string RPCPacketAttachmentKeyed::keyedText() const {
  return name() + "(a.RId=" + _attachment.curlyBracedGuidString() +
         ", k.Id=" + _key.instanceId.curlyBracedGuidString() +
         ", k.RId=" + _key.conceptRuntimeId.curlyBracedGuidString();
}

std::string RPCPacketAttachmentKeyed::representation() const { return keyedText() + ")"; }

RPCPacketAttachmentKeyed::Fields
RPCPacketAttachmentKeyed::readFields(const std::shared_ptr<StreamReading> &stream) {
  Fields fields;
  // Separate statements fix the order of the reads; as arguments of one call they could run in any
  // order.
  fields.attachment = stream->readUUId();
  fields.key = StreamReadingHelper::readKey(stream);
  return fields;
}

void RPCPacketAttachmentPathValue::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachment);
  StreamWritingHelper::writeKey(_key, stream);
  stream->writeBlob(_path);
  stream->writeBlob(_type);
  stream->writeBlob(_value);
}

std::string RPCPacketAttachmentPathValue::representation() const {
  return commitRepresentation(_attachment, _key, _path, _type, _value);
}

RPCPacketAttachmentPathValue::Fields
RPCPacketAttachmentPathValue::readFields(const std::shared_ptr<StreamReading> &stream) {
  Fields fields;
  fields.attachment = stream->readUUId();
  fields.key = StreamReadingHelper::readKey(stream);
  // Path, type and value are all read the same way, so swapping two of them would mix up their
  // contents without a type error.
  fields.path = stream->readBlob();
  fields.type = stream->readBlob();
  fields.value = stream->readBlob();
  return fields;
}

void RPCPacketFunctionCall::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_poolId);
  stream->writeString(_functionName);
  stream->writeBlob(_arguments);
}

RPCPacketFunctionCall::Fields
RPCPacketFunctionCall::readFields(const std::shared_ptr<StreamReading> &stream) {
  Fields fields;
  fields.poolId = stream->readUUId();
  fields.functionName = stream->readString();
  fields.arguments = stream->readBlob();
  return fields;
}

} // namespace Tavik
