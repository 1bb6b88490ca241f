/*
 * Serves one client for the length of its connection. make reads the peer's name, builds the side
 * server on the same socket and joins them in a handler; loop then hands control to the side
 * server until it returns or throws, reports a drop and closes the socket that both objects share.
 */
#include "Tavik_CommitDatabaseRemoteRPCClientHandler.h"

#include "Tavik_CommitDatabaseRemoteRPCSideServer.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Logging.h"
#include "Tavik_Socket.h"
#include "Tavik_UnwindHelper.h"

#include <exception>

namespace Tavik {

// Callers outside the class cannot name the private Token, so they go through make, which does the
// null check that is left out here.
CommitDatabaseRemoteRPCClientHandler::CommitDatabaseRemoteRPCClientHandler(
    Token, std::shared_ptr<Socket> socket, std::shared_ptr<CommitDatabaseRemoteRPCSideServer> sideServer,
    std::string peername)
    : _socket(std::move(socket)), _sideServer(std::move(sideServer)), _peername(std::move(peername)) {}

std::shared_ptr<CommitDatabaseRemoteRPCClientHandler> CommitDatabaseRemoteRPCClientHandler::make(
    std::shared_ptr<Socket> socket, std::shared_ptr<CommitDatabasing> database,
    std::shared_ptr<Cancelation const> cancelation, std::shared_ptr<Cancelation const> stopping,
    std::chrono::milliseconds idleTime) {
  if (!socket) {
    throw ContainerErrors::unexpectedNullValue(CommitDatabaseRemoteRPCSideServer::Component, "make");
  }
  std::string peername = socket->peername();
  // The socket is copied here, not moved, since the handler needs it later for cleanup.
  auto sideServer = CommitDatabaseRemoteRPCSideServer::make(socket, std::move(database),
                                                            std::move(cancelation), std::move(stopping));
  sideServer->setIdleTime(idleTime);
  return std::make_shared<CommitDatabaseRemoteRPCClientHandler>(Token{}, std::move(socket),
                                                                std::move(sideServer), std::move(peername));
}

void CommitDatabaseRemoteRPCClientHandler::loop(const std::shared_ptr<Logging> &logging) {
  info("Loop Started", logging);
  try {
    _sideServer->loop(logging);
  } catch (...) {
    // Must stay first: a catch-all that swallows a forced thread unwind makes the runtime abort
    // the process.
    UnwindHelper::passForcedUnwind();
    // a bad frame, a failed send or a raising logger ends this client alone
  }
  if (logging && !_sideServer->dropReason().empty()) {
    logging->warning("[" + _peername + "]:Dropped: " + _sideServer->dropReason());
  }
  cleanup(logging);
  info("Loop Ended", logging);
}

void CommitDatabaseRemoteRPCClientHandler::info(const std::string &text,
                                                const std::shared_ptr<Logging> &logging) const {
  if (logging) {
    logging->info("[" + _peername + "]:" + text);
  }
}

void CommitDatabaseRemoteRPCClientHandler::cleanup(const std::shared_ptr<Logging> &logging) {
  try {
    _socket->close();
  } catch (const std::exception &exception) {
    // Logged and not raised, so a failing close still lets loop write its last line.
    info(std::string("Error while cleaning up: ") + exception.what(), logging);
  }
}

} // namespace Tavik
