/*
 * Opens a connection to a service over an internet or a local socket and forwards the work to a
 * ServiceRemoteRPCSideClient, which holds the registry and the pools. Both connect() overloads
 * prepare their socket and meet in _connect(), which requests the service's description and merges
 * its registry into the caller's. After that, call() looks up the function in the published pools,
 * checks the arguments, sends the call and checks the answer.
 */
#include "Tavik_ServiceRemote.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_ServiceRemoteAttachmentFunctionPool.h"
#include "Tavik_ServiceRemoteFunctionPool.h"
#include "Tavik_ServiceRemoteRPCSideClient.h"
#include "Tavik_Socket.h"
#include "Tavik_StreamTokenBinaryCodec.h"

namespace Tavik {

const std::string ServiceRemote::Component = "Tavik.ServiceRemote";

ServiceRemote::ServiceRemote(Token, std::string peername, std::string sockname,
                             std::shared_ptr<ServiceRemoteRPCSideClient> client)
    : _peername(std::move(peername)), _sockname(std::move(sockname)), _client(std::move(client)) {}

std::shared_ptr<ServiceRemote> ServiceRemote::connect(const std::string &host, const std::string &service,
                                                      const std::shared_ptr<Definitions> &definitions) {
  // Tested before the socket is made, so a null registry never opens a connection.
  if (!definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, "connect");
  }
  auto socket = Socket::makeActiveInet(host, service, 2);
  // A write to a peer that has gone should come back as an error, not as a SIGPIPE that ends the
  // process.
  socket->setNoSigPipe(true);
  // Calls are short exchanges that wait for an answer, so small packets should not be held back to
  // be merged. This is a TCP option, which is why the local overload has no such line.
  socket->setNoDelay(true);
  // Set before _connect(), where the first request goes out. Host "localhost" and service "5000"
  // give the label "Socket(localhost:5000)".
  socket->setAnswerTimeout(Socket::ConnectAnswerTimeout, "Socket(" + host + ":" + service + ")");
  return _connect(socket, definitions);
}

std::shared_ptr<ServiceRemote> ServiceRemote::connect(const std::filesystem::path &path,
                                                      const std::shared_ptr<Definitions> &definitions) {
  if (!definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, "connect");
  }
  auto socket = Socket::makeActiveLocal(path);
  socket->setNoSigPipe(true);
  socket->setAnswerTimeout(Socket::ConnectAnswerTimeout, socket->name());
  return _connect(socket, definitions);
}

std::shared_ptr<ServiceRemote> ServiceRemote::_connect(const std::shared_ptr<Socket> &socket,
                                                       const std::shared_ptr<Definitions> &definitions) {
  auto peername = socket->peername();
  auto sockname = socket->sockname();
  auto client = ServiceRemoteRPCSideClient::make(socket, StreamTokenBinaryCodec::Instance());
  // client is copied, not moved, because the steps below still use it.
  auto remote = std::make_shared<ServiceRemote>(Token{}, std::move(peername), std::move(sockname), client);
  try {
    client->requestService(definitions);
    // Must follow requestService(), which obtains the registry being merged. This changes the
    // caller's own object, so types the service publishes become known there.
    definitions->extend(client->definitions());
  } catch (...) {
    // A failed request or merge closes the connection, then rethrows the original exception; the
    // caller never receives a half-opened service.
    client->close();
    throw;
  }
  return remote;
}

// The registry as the service published it, not the caller's extended one. It is returned by
// reference, so copy the shared_ptr to keep it beyond this object's life.
const std::shared_ptr<Definitions const> &ServiceRemote::definitions() const {
  return _client->definitions();
}

void ServiceRemote::close() { _client->close(); }

bool ServiceRemote::isClosed() const { return _client->isClosed(); }

const std::vector<std::shared_ptr<ServiceRemoteFunctionPool>> &ServiceRemote::functionPools() const {
  return _client->functionPools();
}

const std::vector<std::shared_ptr<ServiceRemoteAttachmentFunctionPool>> &
ServiceRemote::attachmentFunctionPools() const {
  return _client->attachmentFunctionPools();
}

std::shared_ptr<ServiceRemoteFunctionPool> ServiceRemote::queryFunctionPool(const UUId &uuid) const {
  return _client->queryFunctionPool(uuid);
}

// call() dereferences this lookup's result without a null test, so an unknown uuid has to surface
// as an exception.
std::shared_ptr<ServiceRemoteFunctionPool> ServiceRemote::checkFunctionPool(const UUId &uuid) const {
  return _client->checkFunctionPool(uuid);
}

std::shared_ptr<ServiceRemoteFunctionPool> ServiceRemote::queryFunctionPool(const std::string &name) const {
  return _client->queryFunctionPool(name);
}

std::shared_ptr<ServiceRemoteFunctionPool> ServiceRemote::checkFunctionPool(const std::string &name) const {
  return _client->queryFunctionPool(name);
}

std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
ServiceRemote::queryAttachmentFunctionPool(const UUId &uuid) const {
  return _client->queryAttachmentFunctionPool(uuid);
}

std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
ServiceRemote::checkAttachmentFunctionPool(const UUId &uuid) const {
  return _client->checkAttachmentFunctionPool(uuid);
}

std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
ServiceRemote::queryAttachmentFunctionPool(const std::string &name) const {
  return _client->queryAttachmentFunctionPool(name);
}

std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
ServiceRemote::checkAttachmentFunctionPool(const std::string &name) const {
  return _client->queryAttachmentFunctionPool(name);
}

std::shared_ptr<Value> ServiceRemote::call(const UUId &poolId, const std::string &functionName,
                                           const Arguments &arguments) {
  // The function's published prototype is found locally, so an unknown function or unsuitable
  // arguments are refused before anything is sent.
  auto function = _client->checkFunctionPool(poolId)->check(functionName);
  function->checkArguments(arguments);
  // The answer comes from another process, so it is checked against the same function before the
  // caller sees it.
  return function->checkResult(_client->call(poolId, functionName, arguments));
}

// Same sequence as the overload above, but looked up among the attachment function pools. store
// goes along to the client, as the object through which the function's work on the caller's
// attachments is done.
std::shared_ptr<Value> ServiceRemote::call(const std::shared_ptr<AttachmentMutating> &store,
                                           const UUId &poolId, const std::string &functionName,
                                           const Arguments &arguments) {
  auto function = _client->checkAttachmentFunctionPool(poolId)->check(functionName);
  function->checkArguments(arguments);
  return function->checkResult(_client->call(store, poolId, functionName, arguments));
}

} // namespace Tavik
