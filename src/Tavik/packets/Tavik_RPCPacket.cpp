/*
 * Gives packets their default behaviour and the builders of their one-line log texts. Each builder
 * starts with the packet's name and puts the details in parentheses; a derived kind calls the one
 * that fits its fields, as RPCPacketAttachmentPathValue does with commitRepresentation. The
 * builders read only the name and their arguments, so they can be called at any time in a packet's
 * life.
 */
#include "Tavik_RPCPacket.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_CommitId.h"
#include "Tavik_Key.h"

namespace Tavik {

namespace {

// A layout as a peer sent it: a data type the system does not know shows as
// "???" instead of failing the log text.
std::string rpcPacketLayoutText(const BlobLayout &layout) {
  const auto dataType = static_cast<int32_t>(layout.dataType());
  if (dataType < 0 || dataType > static_cast<int32_t>(BlobLayout::DataType::Double)) {
    return std::string("???") + "-" + std::to_string(layout.components());
  }
  return layout.representation();
}

} // namespace

// A kind without fields can keep this and is told apart by its id alone.
void RPCPacket::write(const std::shared_ptr<StreamWriting> &) const {}

std::string RPCPacket::representation() const { return _name; }

std::string RPCPacket::countRepresentation(uint64_t count) const {
  return _name + "(count=" + std::to_string(count) + ")";
}

std::string RPCPacket::sizeRepresentation(uint64_t size) const {
  return _name + "(size=" + std::to_string(size) + ")";
}

// The text goes in as given, without quotes or escapes.
std::string RPCPacket::stringRepresentation(const std::string &text) const {
  return _name + "(" + text + ")";
}

std::string RPCPacket::hexStringRepresentation(const BlobId &blobId) const {
  return _name + "(" + blobId.hexString() + ")";
}

std::string RPCPacket::hexStringRepresentation(const CommitId &commitId) const {
  return _name + "(" + commitId.hexString() + ")";
}

std::string RPCPacket::curlyBracedGuidRepresentation(const UUId &uuid) const {
  return _name + "(" + uuid.curlyBracedGuidString() + ")";
}

std::string RPCPacket::nilRepresentation() const { return _name + "(nil)"; }

std::string RPCPacket::blobCreateRepresentation(const BlobLayout &layout, uint64_t size) const {
  return _name + "(blobLayout=" + rpcPacketLayoutText(layout) + ", size=" + std::to_string(size) + ")";
}

std::string RPCPacket::blobCreateRepresentation(const BlobId &blobId, const BlobLayout &layout,
                                                uint64_t size) const {
  return _name + "(blobId=" + blobId.hexString() + ", blobLayout=" + rpcPacketLayoutText(layout) +
         ", size=" + std::to_string(size) + ")";
}

std::string RPCPacket::blobIORepresentation(const BlobId &blobId, uint64_t size, uint64_t offset) const {
  return _name + "(blobId=" + blobId.hexString() + ", size=" + std::to_string(size) +
         ", offset=" + std::to_string(offset) + ")";
}

// In the labels, a.RId is the attachment, k.Id and k.RId are the key's instance and concept ids,
// and pb, tb and vb are the sizes of path, type and value. The blobs' contents stay out, so a
// large value does not swell the log line.
std::string RPCPacket::commitRepresentation(const UUId &attachment, const Key &key, const Blob &path,
                                            const Blob &type, const Blob &value) const {
  return _name + "(a.RId=" + attachment.curlyBracedGuidString() +
         ", k.Id=" + key.instanceId.curlyBracedGuidString() +
         ", k.RId=" + key.conceptRuntimeId.curlyBracedGuidString() + ", pb=" + std::to_string(path.size()) +
         ", tb=" + std::to_string(type.size()) + ", vb=" + std::to_string(value.size()) + ")";
}

} // namespace Tavik
