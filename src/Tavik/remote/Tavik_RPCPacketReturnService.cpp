/*
 * Carries a service's registry and its two lists of pools across a stream, in both directions.
 * write() puts out the registry, then the function pools, then the attachment function pools, each
 * list preceded by its count, and read() takes them back in that same order. The registry has to
 * come first because the pool readers are handed it to decode their records. Both paths to a
 * packet, building one locally and decoding one, end in make(), so neither yields a packet with a
 * null registry or pool.
 */
#include "Tavik_RPCPacketReturnService.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsReader.h"
#include "Tavik_DefinitionsWriter.h"
#include "Tavik_ServiceRemoteAttachmentFunctionPool.h"
#include "Tavik_ServiceRemoteFunctionPool.h"
#include "Tavik_ServiceRemotePoolReader.h"
#include "Tavik_ServiceRemotePoolWriter.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

// RPCProtocols::remoteService() registers read() under this id, so both ends have to agree on it;
// changing it cuts off peers that still use the old value.
const UUId RPCPacketReturnService::PacketId = UUId::parse("270c8bed-be84-40f1-b977-b2969f94c28b");

const std::string RPCPacketReturnService::Component = "Tavik.RPCPacketReturnService";

namespace {

// A pool record holds at least its uuid, two string lengths and a count.
constexpr uint64_t ReturnServiceMinPoolBytes = 4;

// Serves both lists: Pools appears only in the return type, so callers must name it, while
// readPool is called once per record in stream order. A count of zero gives an empty list.
template <class Pools, class ReadPool>
Pools readReturnServicePools(const std::shared_ptr<StreamReading> &stream, ReadPool readPool) {
  const uint64_t count = stream->readUInt64();
  // The count comes from the peer, so it is tested before any memory is reserved on its word.
  StreamReadingHelper::checkCount(*stream, count, ReturnServiceMinPoolBytes,
                                  RPCPacketReturnService::Component, "read");
  Pools pools;
  pools.reserve(StreamReadingHelper::reservable(*stream, count, ReturnServiceMinPoolBytes));
  for (uint64_t i = 0; i < count; ++i) {
    pools.push_back(readPool());
  }
  return pools;
}

template <class Pools> void checkReturnServicePools(const Pools &pools) {
  for (const auto &pool : pools) {
    if (!pool) {
      throw ContainerErrors::unexpectedNullValue(RPCPacketReturnService::Component, "make");
    }
  }
}

} // namespace

// Checks nothing itself; the private Token leaves make(), which does the checks, as the way in.
RPCPacketReturnService::RPCPacketReturnService(Token, std::shared_ptr<Definitions const> definitions,
                                               FunctionPools functionPools,
                                               AttachmentFunctionPools attachmentFunctionPools)
    : RPCPacket(PacketId, "ReturnService"), _definitions(std::move(definitions)),
      _functionPools(std::move(functionPools)), _attachmentFunctionPools(std::move(attachmentFunctionPools)) {
}

std::shared_ptr<RPCPacketReturnService>
RPCPacketReturnService::make(std::shared_ptr<Definitions const> definitions, FunctionPools functionPools,
                             AttachmentFunctionPools attachmentFunctionPools) {
  if (!definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  checkReturnServicePools(functionPools);
  checkReturnServicePools(attachmentFunctionPools);
  return std::make_shared<RPCPacketReturnService>(Token{}, std::move(definitions), std::move(functionPools),
                                                  std::move(attachmentFunctionPools));
}

std::shared_ptr<RPCPacket> RPCPacketReturnService::read(const std::shared_ptr<StreamReading> &stream) {
  std::shared_ptr<Definitions const> definitions = DefinitionsReader::read(stream);
  auto functionPools = readReturnServicePools<FunctionPools>(
      stream, [&] { return ServiceRemoteFunctionPoolReader::read(stream, definitions); });
  auto attachmentFunctionPools = readReturnServicePools<AttachmentFunctionPools>(
      stream, [&] { return ServiceRemoteAttachmentFunctionPoolReader::read(stream, definitions); });
  // The lambdas above capture definitions by reference, so it may be moved from only here, after
  // both lists are read.
  return make(std::move(definitions), std::move(functionPools), std::move(attachmentFunctionPools));
}

void RPCPacketReturnService::write(const std::shared_ptr<StreamWriting> &stream) const {
  DefinitionsWriter::write(_definitions, stream);
  // The counts are written as UInt64 to match readUInt64 in readReturnServicePools; change the two
  // together.
  stream->writeUInt64(_functionPools.size());
  for (const auto &pool : _functionPools) {
    ServiceRemoteFunctionPoolWriter::write(pool, stream);
  }
  stream->writeUInt64(_attachmentFunctionPools.size());
  for (const auto &pool : _attachmentFunctionPools) {
    ServiceRemoteAttachmentFunctionPoolWriter::write(pool, stream);
  }
}

} // namespace Tavik
