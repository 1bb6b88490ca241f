#pragma once

#include "Tavik_Cxx20Check.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Tavik {

class Cancelation;
class Logging;
class Socket;

// Serves one commit database file to any number of clients over one listening
// socket, one thread per client, each with its own database connection. The
// host drives it: make, start, step as often as it likes, finish.
//
// Threads: only the host calls the server's operations. Client threads read
// the path, the flags and the logger, which must be safe for concurrent
// calls; no lock of the server's is held while anything blocks or logs.
class CommitDatabaseServer {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitDatabaseServer(Token, std::filesystem::path path, std::shared_ptr<Socket> socket,
                       std::shared_ptr<Logging> logging, std::shared_ptr<Cancelation> cancelation);
  // Does what finish() does once the server was started (stops and joins
  // its clients, closes the listener); a host need not call finish() first.
  ~CommitDatabaseServer();
  CommitDatabaseServer(const CommitDatabaseServer &) = delete;
  CommitDatabaseServer &operator=(const CommitDatabaseServer &) = delete;

  // Refuses a path that holds no commit database (SQLiteCommitErrors 0,
  // "[make]"). logging and cancelation may be null.
  static std::shared_ptr<CommitDatabaseServer> make(const std::filesystem::path &path,
                                                    std::shared_ptr<Socket> socket,
                                                    std::shared_ptr<Logging> logging,
                                                    std::shared_ptr<Cancelation> cancelation);

  // Listens (backlog 16), non-blocking, and logs "Waiting at <name>" at
  // critical level. Socket failures pass out.
  void start();
  // Joins the client threads that have ended, then waits up to timeout
  // seconds for a connection and hands it to a new thread. True whether or
  // not a client came; false, after a critical "*Client Error*\n<text>" line,
  // when accepting, setting up the socket or starting the thread failed (so
  // also after finish, whose listener is closed). Raises only what the logger
  // raises, and GeneralErrors::otherProcess in a child forked after make.
  bool step(int timeout);
  // Closes the listener and asks every client to stop before its next
  // request (idle clients end within WaitSlice); after FinishGrace, shuts
  // down the sockets of clients still blocked (in a frame, a send) and joins
  // every thread. A second call does nothing more.
  void finish();

  // How long a client may send nothing, between requests or in the middle
  // of one, before it is dropped (a warning line "[peer]:Dropped: ..."); an
  // hour unless set. Applies to the clients accepted afterwards. Refuses
  // less than 1 ms or more than a year and a day (GeneralErrors 0).
  void setIdleTime(std::chrono::milliseconds idleTime);
  std::chrono::milliseconds idleTime() const { return _idleTime; }

  // Client threads started and not yet joined.
  size_t clientCount() const { return _clients.size(); }

  // Whether this is a child forked after the server was made. There the
  // server's client threads do not exist and its listener and client sockets
  // are shared with the parent: start, step, finish and setIdleTime raise
  // GeneralErrors::otherProcess, and destroying the server lets its threads
  // and sockets go without joining, shutting down or removing anything.
  bool madeByOtherProcess() const;

  static constexpr std::chrono::milliseconds FinishGrace{2000};

  // The component that its errors name.
  static const std::string Component;

private:
  // What a client thread shares with the host: a duplicate of its socket's
  // descriptor, through which the host can shut the connection down without
  // touching the thread's Socket, and the flag the thread sets last.
  struct ClientState {
    explicit ClientState(int descriptor) : descriptor(descriptor) {}
    ~ClientState();
    ClientState(const ClientState &) = delete;
    ClientState &operator=(const ClientState &) = delete;
    const int descriptor;
    std::atomic<bool> done{false};
  };
  struct Client {
    std::thread thread;
    std::shared_ptr<ClientState> state;
  };

  // Ends its client alone whatever fails, except the thread's forced
  // unwinding, which it passes on (the client's state is marked done on
  // every way out).
  void _serve(std::shared_ptr<Socket> socket, const std::shared_ptr<ClientState> &state,
              std::chrono::milliseconds idleTime);
  void _reap();
  void _logClientError(const std::string &text) const;

  std::filesystem::path _path;
  std::shared_ptr<Socket> _socket;
  std::shared_ptr<Logging> _logging;
  std::shared_ptr<Cancelation> _cancelation;
  // The server's own stop, set by finish: never the host's flag.
  std::shared_ptr<Cancelation> _stopping;
  std::vector<Client> _clients;
  std::chrono::milliseconds _idleTime;
  bool _started = false;
  // The process that made the server.
  int64_t _makerPid;

  void _checkProcess(const std::string &operation) const;
};

} // namespace Tavik
