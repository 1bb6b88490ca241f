/*
 * Carries a list of shared BlobData records as an RPC answer; the packet owns the vector but
 * shares the records with whoever else holds pointers to them.
 */
#include "Tavik_RPCPacketReturnVectorOfBlobData.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnVectorOfBlobData::PacketId = UUId::parse("5097682e-8a87-4410-9c63-1893abba8e96");

RPCPacketReturnVectorOfBlobData::RPCPacketReturnVectorOfBlobData(Token,
                                                                 std::vector<std::shared_ptr<BlobData>> value)
    : RPCPacket(PacketId, "ReturnVectorOfBlobData"), _value(std::move(value)) {}

// Moving the vector hands over its shared pointers without touching their reference counts, and
// the records themselves are not duplicated.
std::shared_ptr<RPCPacketReturnVectorOfBlobData>
RPCPacketReturnVectorOfBlobData::make(std::vector<std::shared_ptr<BlobData>> value) {
  return std::make_shared<RPCPacketReturnVectorOfBlobData>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket>
RPCPacketReturnVectorOfBlobData::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readVectorOfBlobData(stream));
}

void RPCPacketReturnVectorOfBlobData::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeVectorOfBlobData(_value, stream);
}

// Counts every slot, null items included, and dereferences none of them: two records and one null
// give 3.
std::string RPCPacketReturnVectorOfBlobData::representation() const {
  return countRepresentation(_value.size());
}

} // namespace Tavik
