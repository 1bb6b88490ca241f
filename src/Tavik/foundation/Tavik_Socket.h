#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Tavik {

// A TCP (IPv4) or Unix-domain stream socket, active or passive, held by shared
// pointer and closed when its last owner lets go (or earlier by close()).
//
// Every socket has a display name, "Socket(...)", fixed when it is made; it
// closes the texts of the errors the socket raises. Every failure is the
// GeneralErrors system error of component "Tavik.Socket" naming the failed
// call. System calls are repeated while interrupted (EINTR), without limit.
//
// A socket takes no lock: one thread uses it at a time. Blocking calls
// (accept, acceptNonBlock, receive, send, the connect wait) hold no lock of
// the core either, so a host may release its own locks around them.
class Socket {
  struct Token {
    explicit Token() = default;
  };

public:
  // The argument of shutdown: 0 stops receiving, 1 sending, 2 both; any other
  // value acts as 0.
  enum How : int { Read = 0, Write = 1, ReadWrite = 2 };

  // Named from the system's view of the local address (TCP).
  Socket(Token, int descriptor, int family);
  Socket(Token, int descriptor, int family, std::string name);
  ~Socket();
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;

  // A TCP socket connected to host:service within timeout seconds, blocking.
  static std::shared_ptr<Socket> makeActiveInet(const std::string &host, const std::string &service,
                                                int timeout);
  // A Unix-domain socket connected to path, blocking. A path of more than 103
  // bytes, or one holding a NUL byte, is refused before any connect.
  static std::shared_ptr<Socket> makeActiveLocal(const std::filesystem::path &path);
  // A TCP socket bound to host:service with SO_REUSEADDR; not yet listening.
  static std::shared_ptr<Socket> makePassiveInet(const std::string &host, const std::string &service);
  // A Unix-domain socket bound to path (refused as for makeActiveLocal); not
  // yet listening. An existing file at path makes the bind fail, unless it is
  // a socket file that no socket is bound to any more (left by a process that
  // was killed): that file is replaced.
  static std::shared_ptr<Socket> makePassiveLocal(const std::filesystem::path &path);

  // The system's host name, or "noname" when it cannot be read. Never raises.
  static std::string hostname();

  // Closes the descriptor; a second close does nothing. The name stays.
  void close();
  // For a socket made by makePassiveLocal: removes the socket file it made,
  // unless another file has taken that path since; nothing otherwise. Its
  // server calls it when it stops (a listener handed to another process stays
  // that process's to remove).
  void removeSocketFile();
  bool isClosed() const { return _descriptor == -1; }

  // TCP: the local address text ("127.0.0.1:54321"). Unix-domain: the bound
  // path, empty for a connecting socket.
  std::string sockname() const;
  // TCP: the peer's address text. Unix-domain: the descriptor number.
  std::string peername() const;

  // TCP_NODELAY; a Unix-domain socket ignores the setter and answers true.
  void setNoDelay(bool flag);
  bool noDelay() const;
  // O_NONBLOCK.
  void setNonBlock(bool flag);
  bool nonBlock() const;
  // The system has no SO_NOSIGPIPE here: the flag is kept by the socket, and
  // every send passes MSG_NOSIGNAL whatever it says, so no send raises a
  // signal.
  void setNoSigPipe(bool flag);
  bool noSigPipe() const;

  void listen(int backlog);
  // Waits for a connection. A socket accepted from a Unix-domain listener
  // carries the listener's name.
  std::shared_ptr<Socket> accept();
  // Waits at most timeout seconds; an empty pointer when no one came.
  std::shared_ptr<Socket> acceptNonBlock(int timeout);
  // Waits at most milliseconds for something to read: true when bytes, the
  // peer's close or an error wait (the next receive tells which), false on
  // time-out. A closed socket raises the bad-descriptor error.
  bool waitReadable(int milliseconds);
  // Whether the peer ends the connection within milliseconds: what comes
  // next to read is the end (or a reset), and no byte. Reads nothing; never
  // raises (false for a closed socket).
  bool endsWithin(int milliseconds) noexcept;

  // Bounds every later receive and send by seconds (SO_RCVTIMEO and
  // SO_SNDTIMEO) until clearAnswerTimeout(): one that waits that long raises
  // the system error for "recv" (or "send") with the text "no answer within
  // <seconds> seconds", named peerName (the address that was connected). A
  // client sets it for its connection's first exchange, so that a peer that
  // accepts and stays silent cannot hold it for ever.
  void setAnswerTimeout(int seconds, std::string peerName);
  // Back to waiting without bound; nothing when no time-out is set.
  void clearAnswerTimeout();
  // The first exchange's time-out of every client connect, in seconds.
  static constexpr int ConnectAnswerTimeout = 10;

  // One receive of at most size bytes; 0 when the peer has closed.
  int64_t receive(uint8_t *buffer, uint64_t size);
  // One send; the count the system took, which may be below size.
  int64_t send(const uint8_t *data, uint64_t size);
  // One send that never waits and never raises: the count the system took at
  // once (0 when the buffer is full), or -1 when the send failed.
  int64_t sendNoWait(const uint8_t *data, uint64_t size) noexcept;
  void shutdown(How how);

  int descriptor() const { return _descriptor; }
  int family() const { return _family; }
  const std::string &name() const { return _name; }

  // The component that its errors name.
  static const std::string Component;

private:
  int _family;
  int _descriptor;
  std::string _name;
  bool _noSigPipe = false;
  int _answerTimeout = 0;
  std::string _peerName;
  // The socket file that makePassiveLocal made, as the file system knew it.
  std::string _boundPath;
  uint64_t _boundDevice = 0;
  uint64_t _boundInode = 0;
};

} // namespace Tavik
