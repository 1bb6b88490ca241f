#pragma once

#include <memory>
#include <string>

namespace Tavik {

class Cancelation;
class CommitDatabaseRemoteRPCSideServer;
class CommitDatabasing;
class Logging;
class Socket;

// One connected client of a commit database server: the server side of the
// protocol over the client's socket, and the "Loop Started" and "Loop Ended"
// lines around its request loop, each "[" + peer name + "]:" + text at info
// level. Used by the client's own thread only.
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
  // server.
  static std::shared_ptr<CommitDatabaseRemoteRPCClientHandler>
  make(std::shared_ptr<Socket> socket, std::shared_ptr<CommitDatabasing> database,
       std::shared_ptr<Cancelation const> cancelation, std::shared_ptr<Cancelation const> stopping = nullptr);

  // "Loop Started", the side server's loop (whatever leaves it is caught and
  // not logged), cleanup, "Loop Ended". What the logger raises passes out.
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
