#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_UUId.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tavik {

class AttachmentMutating;
class Definitions;
class RPCConnection;
class RPCPacket;
class ServiceRemoteAttachmentFunctionPool;
class ServiceRemoteFunctionPool;
class Socket;
class StreamCodecInstancing;
class Type;
class Value;

// The client end of the "RemoteService" protocol over one connection: asks
// the service for its registry and pools, keeps them with their indexes, and
// makes plain and attachment-function calls. During an attachment-function
// call it answers the service's callbacks from the caller's store, one answer
// per request, on the calling thread, until the final answer arrives. Every
// attachment, key, type, path and value of the exchange is resolved against
// the service's registry and coded with the client's codec.
//
// A callback that fails is answered with an error packet and the loop goes
// on. While a function published as read-only runs, the eleven mutation
// callbacks are refused that way (ServiceErrors 4) and nothing changes. An
// attachment call that ends other than by its final answer (socket failure,
// peer closing: RPCMessageErrors 1 "[call]", a message that does not decode,
// an exception of a foreign type from the store) closes the connection before
// the error passes on, since the service is left in mid-exchange.
//
// One thread at a time; no lock.
class ServiceRemoteRPCSideClient {
  struct Token {
    explicit Token() = default;
  };

public:
  using FunctionPools = std::vector<std::shared_ptr<ServiceRemoteFunctionPool>>;
  using AttachmentFunctionPools = std::vector<std::shared_ptr<ServiceRemoteAttachmentFunctionPool>>;
  using Arguments = std::vector<std::shared_ptr<Value>>;

  ServiceRemoteRPCSideClient(Token, std::shared_ptr<Socket> socket,
                             std::shared_ptr<StreamCodecInstancing> codec);

  // Builds the connection; nothing is sent. Refuses null arguments
  // (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<ServiceRemoteRPCSideClient> make(std::shared_ptr<Socket> socket,
                                                          std::shared_ptr<StreamCodecInstancing> codec);

  bool isClosed() const;
  void close();

  // The CallService to ReturnService exchange: sends localDefinitions (never
  // null) and replaces the registry, the pools and their indexes with the
  // answer's. Any other answer, an error packet among them, raises
  // RPCProtocolErrors 11 naming its packet id.
  void requestService(const std::shared_ptr<Definitions const> &localDefinitions);

  // The service's registry (null before requestService) and pools, in the
  // order the service sent them.
  const std::shared_ptr<Definitions const> &definitions() const { return _definitions; }
  const FunctionPools &functionPools() const { return _functionPools; }
  const AttachmentFunctionPools &attachmentFunctionPools() const { return _attachmentFunctionPools; }

  // Pool lookups: the first pool of a name or uuid in packet order. query
  // answers null; check raises ServiceErrors 3 (by uuid) or 2 (by name).
  std::shared_ptr<ServiceRemoteFunctionPool> queryFunctionPool(const UUId &uuid) const;
  std::shared_ptr<ServiceRemoteFunctionPool> queryFunctionPool(const std::string &name) const;
  std::shared_ptr<ServiceRemoteFunctionPool> checkFunctionPool(const UUId &uuid) const;
  std::shared_ptr<ServiceRemoteFunctionPool> checkFunctionPool(const std::string &name) const;
  std::shared_ptr<ServiceRemoteAttachmentFunctionPool> queryAttachmentFunctionPool(const UUId &uuid) const;
  std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
  queryAttachmentFunctionPool(const std::string &name) const;
  std::shared_ptr<ServiceRemoteAttachmentFunctionPool> checkAttachmentFunctionPool(const UUId &uuid) const;
  std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
  checkAttachmentFunctionPool(const std::string &name) const;

  // A plain call; the arguments are not checked against the prototype. The
  // result is decoded as the function's return type; an error packet is
  // thrown as received; any other answer raises RPCProtocolErrors 10.
  std::shared_ptr<Value> call(const UUId &poolId, const std::string &functionName,
                              const Arguments &arguments);
  // An attachment-function call whose callbacks run against store.
  std::shared_ptr<Value> call(const std::shared_ptr<AttachmentMutating> &store, const UUId &poolId,
                              const std::string &functionName, const Arguments &arguments);

  // The argument list as it travels: a vector of any values, each argument
  // boxed, in codec.
  static Blob encodeArguments(const Arguments &arguments,
                              const std::shared_ptr<StreamCodecInstancing> &codec);

  // The component that its errors name.
  static const std::string Component;

private:
  template <class Pool> struct Index {
    std::unordered_map<std::string, std::shared_ptr<Pool>> byName;
    std::unordered_map<UUId, std::shared_ptr<Pool>> byUUId;
  };

  // The answer to a callback, or null when packet is no callback.
  std::shared_ptr<RPCPacket> _serve(const std::shared_ptr<RPCPacket> &packet, AttachmentMutating &store,
                                    const std::string &functionName, bool isMutable) const;
  // The final answer's value, decoded as the type that returnType finds.
  std::shared_ptr<Value> _result(const std::shared_ptr<RPCPacket> &answer,
                                 const std::function<std::shared_ptr<Type>()> &returnType) const;

  std::shared_ptr<StreamCodecInstancing> _codec;
  std::shared_ptr<RPCConnection> _connection;
  std::shared_ptr<Definitions const> _definitions;
  FunctionPools _functionPools;
  Index<ServiceRemoteFunctionPool> _functionIndex;
  AttachmentFunctionPools _attachmentFunctionPools;
  Index<ServiceRemoteAttachmentFunctionPool> _attachmentFunctionIndex;
};

} // namespace Tavik
