#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class AttachmentMutating;
class Definitions;
class ServiceRemoteAttachmentFunctionPool;
class ServiceRemoteFunctionPool;
class ServiceRemoteRPCSideClient;
class Socket;
class Value;

// The handle a program holds on a remote service. connect receives the
// service's registry and pools and extends the caller's registry with the
// service's, so both agree on every runtime id; calls check their arguments
// before anything is sent and their result after the exchange. Values, types
// and paths travel in "StreamTokenBinary". The pools and the service's
// registry never change, and stay readable after close(). One thread at a
// time; no lock.
class ServiceRemote {
  struct Token {
    explicit Token() = default;
  };

public:
  using Arguments = std::vector<std::shared_ptr<Value>>;

  ServiceRemote(Token, std::string peername, std::string sockname,
                std::shared_ptr<ServiceRemoteRPCSideClient> client);

  // TCP, with a connect time-out of 2 seconds; there is no default service.
  // A null registry is refused (ContainerErrors::unexpectedNullValue,
  // "Tavik.ServiceRemote", "connect") before any socket is made. A failure of
  // the service request or of the registry's extension closes the connection
  // and passes on; socket errors pass on as they are.
  static std::shared_ptr<ServiceRemote> connect(const std::string &host, const std::string &service,
                                                const std::shared_ptr<Definitions> &definitions);
  // A listening Unix-domain socket; otherwise as above.
  static std::shared_ptr<ServiceRemote> connect(const std::filesystem::path &path,
                                                const std::shared_ptr<Definitions> &definitions);

  const std::string &peername() const { return _peername; }
  const std::string &sockname() const { return _sockname; }
  // The service's registry as received (not the caller's).
  const std::shared_ptr<Definitions const> &definitions() const;

  void close();
  bool isClosed() const;

  const std::vector<std::shared_ptr<ServiceRemoteFunctionPool>> &functionPools() const;
  const std::vector<std::shared_ptr<ServiceRemoteAttachmentFunctionPool>> &attachmentFunctionPools() const;

  // By uuid: query answers null, check raises ServiceErrors 3. By name both
  // answer null for a name that no pool has (attribute lookups rely on it).
  std::shared_ptr<ServiceRemoteFunctionPool> queryFunctionPool(const UUId &uuid) const;
  std::shared_ptr<ServiceRemoteFunctionPool> checkFunctionPool(const UUId &uuid) const;
  std::shared_ptr<ServiceRemoteFunctionPool> queryFunctionPool(const std::string &name) const;
  std::shared_ptr<ServiceRemoteFunctionPool> checkFunctionPool(const std::string &name) const;
  std::shared_ptr<ServiceRemoteAttachmentFunctionPool> queryAttachmentFunctionPool(const UUId &uuid) const;
  std::shared_ptr<ServiceRemoteAttachmentFunctionPool> checkAttachmentFunctionPool(const UUId &uuid) const;
  std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
  queryAttachmentFunctionPool(const std::string &name) const;
  std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
  checkAttachmentFunctionPool(const std::string &name) const;

  // Unknown pool: ServiceErrors 3; unknown function: FunctionErrors 1; wrong
  // arguments: the prototype's errors, nothing sent; a result of another
  // type: TypeErrors::unexpectedType. The service's errors are thrown as
  // received.
  std::shared_ptr<Value> call(const UUId &poolId, const std::string &functionName,
                              const Arguments &arguments);
  // The same for an attachment function, whose callbacks run against store.
  std::shared_ptr<Value> call(const std::shared_ptr<AttachmentMutating> &store, const UUId &poolId,
                              const std::string &functionName, const Arguments &arguments);

  // The component that its errors name.
  static const std::string Component;

private:
  static std::shared_ptr<ServiceRemote> _connect(const std::shared_ptr<Socket> &socket,
                                                 const std::shared_ptr<Definitions> &definitions);

  std::string _peername;
  std::string _sockname;
  std::shared_ptr<ServiceRemoteRPCSideClient> _client;
};

} // namespace Tavik
