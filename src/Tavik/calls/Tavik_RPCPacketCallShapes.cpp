/*
 * Gives the shapes of storage calls their stream form and log text. For the two shapes with one
 * field, a kind's read passes the stream to readField and the result to make, so readField must
 * undo what write did.
 */
#include "Tavik_RPCPacketCallShapes.h"

#include "Tavik_Blob.h"
#include "Tavik_RPCMessageErrors.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

std::string RPCPacketCallInAttachment::representation() const {
  return curlyBracedGuidRepresentation(attachment());
}

void RPCPacketCallBlobIdSet::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeSetOfBlobId(_blobIds, stream);
}

std::string RPCPacketCallBlobIdSet::representation() const { return countRepresentation(_blobIds.size()); }

RPCPacketCallBlobIdSet::Field
RPCPacketCallBlobIdSet::readField(const std::shared_ptr<StreamReading> &stream) {
  return StreamReadingHelper::readSetOfBlobId(stream);
}

void RPCPacketCallZeroBytes::write(const std::shared_ptr<StreamWriting> &stream) const {
  // The limit itself passes: 2147483612 is written, 2147483613 throws.
  if (_n > MaxSize) {
    throw RPCMessageErrors::sizeExceeded(*_component, "write", _n, MaxSize);
  }
  stream->writeBlob(Blob(_n));
}

std::string RPCPacketCallZeroBytes::representation() const { return sizeRepresentation(_n); }

RPCPacketCallZeroBytes::Field
RPCPacketCallZeroBytes::readField(const std::shared_ptr<StreamReading> &stream) {
  // Just the blob's length is kept, so a blob of 5 bytes gives n = 5 whatever the bytes are.
  return static_cast<unsigned long>(stream->readBlob().size());
}

} // namespace Tavik
