#pragma once

#include "Tavik_Cxx20Check.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class Cancelation;
class CommitDatabasing;
class Logging;
class RPCConnection;
class RPCPacket;
class Socket;
class StreamCodecInstancing;

// The server end of "RemoteCommitDatabasing" for one connected client: reads
// one call at a time, runs it on a local backend and sends exactly one
// answer. Used by the client's own thread only; takes no lock.
//
// What a peer sends is checked before the backend sees it: null records,
// transaction modes, layouts and commit types out of range, read sizes that
// no answer frame could carry, and ids that are not those of the bytes they
// name are all answered with an error packet, and nothing is stored.
class CommitDatabaseRemoteRPCSideServer {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitDatabaseRemoteRPCSideServer(Token, std::shared_ptr<RPCConnection> connection,
                                    std::shared_ptr<CommitDatabasing> database,
                                    std::shared_ptr<Cancelation const> cancelation,
                                    std::shared_ptr<Cancelation const> stopping);

  // Sets no-SIGPIPE and (TCP) no-delay on the socket. cancelation (the
  // host's) and stopping (the serving server's own) may be null; either,
  // once requested, ends the loop before the next request.
  static std::shared_ptr<CommitDatabaseRemoteRPCSideServer>
  make(const std::shared_ptr<Socket> &socket, std::shared_ptr<CommitDatabasing> database,
       std::shared_ptr<Cancelation const> cancelation, std::shared_ptr<Cancelation const> stopping = nullptr);

  // step until it answers false; catches nothing.
  void loop(const std::shared_ptr<Logging> &logging);
  // Serves one request: false when a stop was requested, the peer closed or
  // the peer was dropped. Between requests it waits in slices of at most
  // WaitSlice milliseconds, looking at both flags after each; a request whose
  // first byte came is read, run and answered. Logs the exchange at debug
  // level. Frame, decode and send failures pass out.
  //
  // A peer is dropped, with dropReason() telling why, when it stays silent
  // for the idle time between requests (false), leaves a frame half sent for
  // the idle time or closes in the middle of one (false), announces a frame
  // above the size limit or sends one that does not decode (the error passes
  // out).
  bool step(const std::shared_ptr<Logging> &logging);

  // How long the peer may send nothing, between requests or within one.
  // Refuses less than one millisecond or more than MaxIdleTime
  // (GeneralErrors 0, "[setIdleTime]").
  void setIdleTime(std::chrono::milliseconds idleTime);
  std::chrono::milliseconds idleTime() const { return _idleTime; }
  // The refusal of setIdleTime, naming component.
  static void checkIdleTime(const std::string &component, std::chrono::milliseconds idleTime);

  // Why the peer was dropped, empty while it was not.
  const std::string &dropReason() const { return _dropReason; }

  const std::shared_ptr<RPCConnection> &connection() const { return _connection; }

  static constexpr int WaitSlice = 250;
  static constexpr std::chrono::milliseconds DefaultIdleTime{std::chrono::hours(1)};
  static constexpr std::chrono::milliseconds MaxIdleTime{std::chrono::hours(24 * 366)};
  // The largest read a ReturnBlob frame carries: the frame limit less 26
  // bytes of body head and 9 of blob head.
  static constexpr uint64_t MaxReadSize = 2147483612;
  // The most bytes one speed test (upload or download) may move: 1000 MB,
  // what a client asks at most; a peer asking more is refused before the
  // server allocates anything.
  static constexpr uint64_t MaxSpeedTestSize = 1000000000;

  // The component that its errors name.
  static const std::string Component;

private:
  bool _stopRequested() const;
  // Waits until the socket has something to read (true) or the idle time
  // has passed (false); between requests, also false when a stop was
  // requested.
  bool _awaitBytes(bool betweenRequests);
  // Receives the frame that began, one receive per wait: true when it is
  // whole, false (the reason kept) when the peer left it half sent.
  bool _readFrame();
  void _drop(const std::string &reason);
  // Tells the peer, before its connection closes, that it was idle too long.
  void _sendIdleNotice();
  std::shared_ptr<RPCPacket> _call(const std::shared_ptr<RPCPacket> &packet) const;
  const std::shared_ptr<StreamCodecInstancing> &_codec() const;

  std::shared_ptr<RPCConnection> _connection;
  std::shared_ptr<CommitDatabasing> _database;
  std::shared_ptr<Cancelation const> _cancelation;
  std::shared_ptr<Cancelation const> _stopping;
  // The database's codec, looked up at the first commit that needs it.
  mutable std::shared_ptr<StreamCodecInstancing> _databaseCodec;
  std::chrono::milliseconds _idleTime = DefaultIdleTime;
  std::string _dropReason;
};

} // namespace Tavik
