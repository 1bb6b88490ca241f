#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitDatabaseRemoteRPCSideServer.h"

#include <chrono>
#include <memory>
#include <string>

namespace Tavik {

class Cancelation;
class CommitDatabasing;
class Logging;
class Socket;

// One connected client of a commit database server: the server side of the
// protocol over the client's socket, and the "Loop Started" and "Loop Ended"
// lines around its request loop, each "[" + peer name + "]:" + text at info
// level. A peer that the side server drops (a bad or oversized frame, a half
// frame, silence for the idle time) leaves one more line between them, at
// warning level: the prefix, "Dropped: " and the reason. Used by the client's
// own thread only.
class CommitDatabaseRemoteRPCClientHandler {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitDatabaseRemoteRPCClientHandler(Token, std::shared_ptr<Socket> socket,
                                       std::shared_ptr<CommitDatabaseRemoteRPCSideServer> sideServer,
                                       std::string peername);

  // Reads the peer's name (raises when the peer has gone) and makes the side
  // server; stopping is the serving server's own flag, as for the side
  // server, idleTime its idle time (refused as by setIdleTime).
  static std::shared_ptr<CommitDatabaseRemoteRPCClientHandler>
  make(std::shared_ptr<Socket> socket, std::shared_ptr<CommitDatabasing> database,
       std::shared_ptr<Cancelation const> cancelation, std::shared_ptr<Cancelation const> stopping = nullptr,
       std::chrono::milliseconds idleTime = CommitDatabaseRemoteRPCSideServer::DefaultIdleTime);

  // "Loop Started", the side server's loop (whatever leaves it is caught; its
  // text is logged only as the reason of a drop), the "Dropped" line if the
  // peer was dropped, cleanup, "Loop Ended". What the logger raises passes
  // out, and so does the thread's forced unwinding (the socket then closes
  // with its last owner).
  void loop(const std::shared_ptr<Logging> &logging);
  void info(const std::string &text, const std::shared_ptr<Logging> &logging) const;
  // Closes the client's socket.
  void cleanup(const std::shared_ptr<Logging> &logging);

  const std::string &peername() const { return _peername; }

private:
  std::shared_ptr<Socket> _socket;
  std::shared_ptr<CommitDatabaseRemoteRPCSideServer> _sideServer;
  std::string _peername;
};

} // namespace Tavik
