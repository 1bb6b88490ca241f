#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Definitions;
class ServiceRemoteAttachmentFunctionPool;
class ServiceRemoteFunctionPool;
class StreamReading;
class StreamWriting;

// "ReturnService": what a remote service publishes in answer to CallService:
// its registry (binary form, no presence flag), a UInt64 count and that many
// function pool records, a UInt64 count and that many attachment-function
// pool records. The pools' prototypes are read against the registry read
// just before them.
class RPCPacketReturnService : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  using FunctionPools = std::vector<std::shared_ptr<ServiceRemoteFunctionPool>>;
  using AttachmentFunctionPools = std::vector<std::shared_ptr<ServiceRemoteAttachmentFunctionPool>>;

  RPCPacketReturnService(Token, std::shared_ptr<Definitions const> definitions, FunctionPools functionPools,
                         AttachmentFunctionPools attachmentFunctionPools);

  // "270c8bed-be84-40f1-b977-b2969f94c28b", parsed when the module loads.
  static const UUId PacketId;

  // Refuses a null registry or pool (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<RPCPacketReturnService> make(std::shared_ptr<Definitions const> definitions,
                                                      FunctionPools functionPools,
                                                      AttachmentFunctionPools attachmentFunctionPools);
  // The decoder. Each pool count is checked against what the body still
  // holds before room is reserved for it.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;

  const std::shared_ptr<Definitions const> &definitions() const { return _definitions; }
  const FunctionPools &functionPools() const { return _functionPools; }
  const AttachmentFunctionPools &attachmentFunctionPools() const { return _attachmentFunctionPools; }

  // The component that its errors name.
  static const std::string Component;

private:
  std::shared_ptr<Definitions const> _definitions;
  FunctionPools _functionPools;
  AttachmentFunctionPools _attachmentFunctionPools;
};

} // namespace Tavik
