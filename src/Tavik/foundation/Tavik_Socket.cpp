/*
 * Wraps POSIX stream sockets over IPv4 and Unix-domain addresses and turns each failing system
 * call into an exception. The factories do the risky work before a Socket exists: a small guard
 * owns the raw descriptor through resolve, connect or bind, then ownership passes to the shared
 * object, whose destructor closes it. Afterwards the methods run their calls through helpers that
 * repeat on EINTR and raise everything else. A passive socket must be bound by its factory, then
 * put in listening state, before accepting. The answer time-out is shared state: the kernel
 * enforces it, while a stored copy lets the transfer helper recognise its expiry.
 */
#include "Tavik_Socket.h"

#include "Tavik_GeneralErrors.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace Tavik {

const std::string Socket::Component = "Tavik.Socket";

namespace {

// The longest Unix-domain path a socket takes: the path field always keeps
// a terminating zero within the smallest field the platforms have.
constexpr size_t SocketLocalPathLimit = 103;

Error socketSystemError(const std::string &name, const std::string &function, const std::string &text) {
  return GeneralErrors::system(Socket::Component, name, function, text);
}

// Takes the error number as an argument instead of reading errno, so callers can pass a saved
// errno, a pending SO_ERROR value or a fixed code such as EBADF.
Error socketErrnoError(const std::string &name, const std::string &function, int error) {
  return socketSystemError(name, function, GeneralErrors::safeStrError(error));
}

// Repeats call while it is interrupted; any other failure raises the error
// for function under name.
template <typename Call> auto socketSafeCall(const std::string &name, const char *function, Call call) {
  for (;;) {
    // The call must follow the POSIX convention: a negative result means failure with the reason
    // in errno. It may run several times, so whatever it captures has to stay valid and unchanged
    // between attempts.
    auto result = call();
    if (result >= 0) {
      return result;
    }
    if (errno != EINTR) {
      throw socketErrnoError(name, function, errno);
    }
  }
}

// As socketSafeCall for a receive or a send, bounded by answerTimeout seconds
// when it is set: running out of that time raises "no answer" named after
// the peer.
template <typename Call>
ssize_t socketTransfer(const std::string &name, const char *function, int answerTimeout,
                       const std::string &peerName, Call call) {
  for (;;) {
    const ssize_t result = call();
    if (result >= 0) {
      return result;
    }
    // Saved at once, because building the error texts below may itself change errno.
    const int error = errno;
    if (error == EINTR) {
      continue;
    }
    // With SO_RCVTIMEO or SO_SNDTIMEO set, the kernel reports an expired wait as EAGAIN or
    // EWOULDBLOCK. Without an answer time-out the same codes fall through and are raised as
    // ordinary system errors.
    if (answerTimeout > 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
      throw socketSystemError(peerName, function,
                              "no answer within " + std::to_string(answerTimeout) +
                                  (answerTimeout == 1 ? " second" : " seconds"));
    }
    throw socketErrnoError(name, function, error);
  }
}

std::string socketAddressText(const sockaddr_in &address) {
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text)) == nullptr) {
    text[0] = '\0';
  }
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// Reads the local end of an IPv4 socket; name serves only the error text. The address structure
// holds IPv4 only, so Unix-domain descriptors must not come here.
std::string socketInetSockname(int descriptor, const std::string &name) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  socketSafeCall(name, "getsockname",
                 [&] { return ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length); });
  return socketAddressText(address);
}

// The name of a new TCP socket, from its local end; on failure the
// descriptor is closed, since no socket owns it yet.
std::string socketAdoptedInetName(int descriptor) {
  try {
    // The name passed down is empty because this very call is what finds the name.
    return "Socket(" + socketInetSockname(descriptor, "") + ")";
  } catch (...) {
    ::close(descriptor);
    throw;
  }
}

// Waits until descriptor is ready for events or timeout seconds pass;
// answers false on time-out. A negative or closed descriptor fails as the
// system's bad-descriptor error; poll takes descriptors of any number.
bool socketWait(int descriptor, short events, int timeout, const std::string &name) {
  if (descriptor < 0) {
    throw socketErrnoError(name, "select", EBADF);
  }
  // Converts seconds to poll's milliseconds without overflowing int: 2147483 still multiplies to
  // 2147483000, and anything larger is capped at 2147483647. Zero or negative seconds become 0, a
  // single check without waiting, since a negative value would make poll wait for ever.
  int milliseconds = timeout <= 0 ? 0 : (timeout > 2147483 ? 2147483647 : timeout * 1000);
  for (;;) {
    pollfd entry{descriptor, events, 0};
    int result = ::poll(&entry, 1, milliseconds);
    if (result < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw socketErrnoError(name, "select", errno);
    }
    if (result == 0) {
      return false;
    }
    // A closed descriptor does not make poll fail: it counts as ready, with POLLNVAL set. Without
    // this test the caller would take it for a usable socket.
    if ((entry.revents & POLLNVAL) != 0) {
      throw socketErrnoError(name, "select", EBADF);
    }
    return true;
  }
}

// Owns the list from getaddrinfo and frees it on every way out of a factory. It is handed around
// by reference and must not be copied, since two copies would free the same list.
struct SocketAddressList {
  addrinfo *list = nullptr;
  ~SocketAddressList() {
    if (list != nullptr) {
      ::freeaddrinfo(list);
    }
  }
};

// Resolves host and service to IPv4 stream addresses. AI_ADDRCONFIG is not
// asked for: with it the resolver refuses even "127.0.0.1" on a host whose
// only interface is the loopback.
void socketResolve(const std::string &host, const std::string &service, int flags, const std::string &name,
                   SocketAddressList &out) {
  addrinfo hints{};
  hints.ai_flags = flags;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &out.list);
  if (code != 0) {
    // After a failure the pointer is not to be relied on, so it is reset to keep the destructor
    // from freeing it.
    out.list = nullptr;
    // EAI_SYSTEM means that the real reason is in errno; the other codes have their own text from
    // gai_strerror.
    throw socketSystemError(name, "getaddrinfo",
                            code == EAI_SYSTEM ? GeneralErrors::safeStrError(errno) : ::gai_strerror(code));
  }
  if (out.list == nullptr) {
    throw socketSystemError(name, "getaddrinfo", ::gai_strerror(EAI_NONAME));
  }
}

// Closes a descriptor unless it was handed on.
struct SocketDescriptorGuard {
  int descriptor;
  ~SocketDescriptorGuard() {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
  }
  // Ends the guard's ownership: from here on the caller must close the descriptor or pass it to
  // something that does.
  int release() {
    int result = descriptor;
    descriptor = -1;
    return result;
  }
};

// Builds the address for bind and connect, refusing paths the system would misread. A zero byte
// inside the path would end it early and so name another file. The function argument only says
// which call the error should mention.
sockaddr_un socketLocalAddress(const std::string &path, const std::string &name, const char *function) {
  if (path.find('\0') != std::string::npos) {
    throw socketErrnoError(name, function, EINVAL);
  }
  if (path.size() > SocketLocalPathLimit) {
    throw socketErrnoError(name, function, ENAMETOOLONG);
  }
  // Zero-initialised, so the copied path is always followed by a terminator: 103 path bytes leave
  // at least the 104th as zero.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// Whether some socket of this machine is bound to path, listening or not, as
// the kernel's table of Unix-domain sockets tells; true when that table
// cannot be read, so that nothing is taken on a guess.
bool socketLocalPathBound(const std::string &path) {
  std::ifstream table("/proc/net/unix");
  if (!table) {
    return true;
  }
  std::error_code failed;
  // The table holds each path as its owner passed it to bind, so both spellings are compared. With
  // "/srv" as working directory, "run/a.sock" is also looked up as "/srv/run/a.sock".
  const std::string absolute = std::filesystem::absolute(path, failed).lexically_normal().string();
  std::string line;
  std::getline(table, line); // the header
  while (std::getline(table, line)) {
    // Num RefCount Protocol Flags Type St Inode Path: the path, when there is
    // one, is the eighth field and runs to the end of the line.
    std::istringstream fields(line);
    std::string field;
    int count = 0;
    // Skips the seven columns before the path. An unnamed socket's line ends there, which leaves
    // bound empty and is not a match.
    while (count < 7 && fields >> field) {
      ++count;
    }
    std::string bound;
    std::getline(fields >> std::ws, bound);
    if (count == 7 && !bound.empty() && (bound == path || (!failed && bound == absolute))) {
      return true;
    }
  }
  return false;
}

// A socket file at path that no socket is bound to any more: what a server
// that was killed leaves. A regular file, a live listener, and a socket that
// is bound but not yet listening are not stale.
bool socketLocalPathStale(const std::string &path, const sockaddr_un &address, struct stat &seen) {
  // Uses lstat so that a symbolic link is judged as a link and not followed to a socket elsewhere.
  // The result stays in seen, which the caller compares again just before unlinking.
  if (::lstat(path.c_str(), &seen) != 0 || !S_ISSOCK(seen.st_mode)) {
    return false;
  }
  // A trial connection tells a live listener from a dead file. Failing to create the probe counts
  // as not stale, which leaves the file alone.
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    return false;
  }
  int result;
  do {
    result = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
  } while (result < 0 && errno == EINTR);
  // Kept before the probe is closed, because close may overwrite errno.
  const int error = result < 0 ? errno : 0;
  ::close(probe);
  // A refused connection alone is not enough: a socket that is bound but not yet listening refuses
  // too. The kernel's table separates that case from a file whose owner is gone.
  return result < 0 && error == ECONNREFUSED && !socketLocalPathBound(path);
}

// Shared path of both Unix-domain factories: active connects, otherwise binds. The object is built
// through the make callback because Socket's constructors need a Token, which is private to Socket
// and can only be named by its members.
std::shared_ptr<Socket>
socketMakeLocal(const std::filesystem::path &path, bool active,
                const std::function<std::shared_ptr<Socket>(int, std::string)> &make) {
  const std::string text = path.string();
  const std::string name = "Socket(" + text + ")";
  const char *function = active ? "connect" : "bind";
  sockaddr_un address = socketLocalAddress(text, name, function);
  SocketDescriptorGuard guard{
      socketSafeCall(name, "socket", [] { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); })};
  if (active) {
    socketSafeCall(name, "connect", [&] {
      return ::connect(guard.descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    });
  } else {
    const auto bind = [&] {
      return ::bind(guard.descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    };
    // Runs the retry loop by hand instead of through socketSafeCall, since a failure here must
    // first be examined: EADDRINUSE may only mean a leftover socket file.
    int result;
    do {
      result = bind();
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
      // The first bind's error is kept and raised below even if a later lstat or unlink is what
      // ended the takeover, so the caller sees why the path was unusable.
      const int error = errno;
      struct stat seen {};
      struct stat again {};
      // The socket file of a server that is gone is taken over, once; the
      // file is unlinked only while it is still the one found stale.
      if (error != EADDRINUSE || !socketLocalPathStale(text, address, seen) ||
          ::lstat(text.c_str(), &again) != 0 || again.st_dev != seen.st_dev || again.st_ino != seen.st_ino ||
          ::unlink(text.c_str()) != 0) {
        throw socketErrnoError(name, "bind", error);
      }
      // Second and last attempt. If another process has bound the path in the meantime, this
      // raises its error instead of trying a further takeover.
      socketSafeCall(name, "bind", bind);
    }
  }
  // The guard lets go only after make has returned. Were it released first, an exception while
  // building the object would leak the descriptor.
  auto socket = make(guard.descriptor, name);
  guard.release();
  return socket;
}

} // namespace

// If reading the local address raises here, the destructor does not run, so the descriptor still
// belongs to the caller.
Socket::Socket(Token, int descriptor, int family)
    : _family(family), _descriptor(descriptor), _name("Socket(" + socketInetSockname(descriptor, "") + ")") {}

Socket::Socket(Token, int descriptor, int family, std::string name)
    : _family(family), _descriptor(descriptor), _name(std::move(name)) {}

// Closes the descriptor only. The file of a Unix-domain listener stays on disk unless
// removeSocketFile was called.
Socket::~Socket() { close(); }

// A blocking connect cannot be given a limit of its own, so the socket connects in non-blocking
// mode, poll waits up to timeout seconds, and blocking mode is restored before the socket is
// handed out.
std::shared_ptr<Socket> Socket::makeActiveInet(const std::string &host, const std::string &service,
                                               int timeout) {
  const std::string name = "Socket(" + host + ":" + service + ")";
  SocketAddressList addresses;
  socketResolve(host, service, AI_V4MAPPED, name, addresses);
  // Only the first resolved address is tried. It points into the list, so addresses must outlive
  // every use of first, including the family passed on at the end.
  const addrinfo &first = *addresses.list;
  SocketDescriptorGuard guard{socketSafeCall(name, "socket", [&] {
    return ::socket(first.ai_family, first.ai_socktype | SOCK_CLOEXEC, first.ai_protocol);
  })};
  if (::fcntl(guard.descriptor, F_SETFL, O_NONBLOCK) < 0) {
    throw socketErrnoError(name, "fcntl", errno);
  }
  // EINPROGRESS is the normal answer of a non-blocking connect that has started; the outcome is
  // collected after the wait.
  if (::connect(guard.descriptor, first.ai_addr, first.ai_addrlen) < 0 && errno != EINPROGRESS) {
    // An interrupted connect goes on in the background, as one in progress.
    if (errno != EINTR) {
      throw socketErrnoError(name, "connect", errno);
    }
  }
  if (!socketWait(guard.descriptor, POLLOUT, timeout, name)) {
    throw socketSystemError(name, "select", "Timeout");
  }
  // Poll reports writability when the connect has finished, whether it succeeded or failed.
  // SO_ERROR holds the verdict: 0 for connected, otherwise an error number such as ECONNREFUSED.
  int pending = 0;
  socklen_t length = sizeof(pending);
  if (::getsockopt(guard.descriptor, SOL_SOCKET, SO_ERROR, &pending, &length) < 0) {
    throw socketErrnoError(name, "getsockopt", errno);
  }
  if (pending != 0) {
    throw socketErrnoError(name, "connect", pending);
  }
  // Back to blocking mode, which receive and send need in order to wait for data. The other status
  // flags are kept.
  int flags = ::fcntl(guard.descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(guard.descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    throw socketErrnoError(name, "fcntl", errno);
  }
  // The guard must let go before the naming step, because socketAdoptedInetName closes the
  // descriptor itself on failure and a second close could hit a reused number.
  int descriptor = guard.release();
  std::string socketName = socketAdoptedInetName(descriptor);
  return std::make_shared<Socket>(Token{}, descriptor, first.ai_family, std::move(socketName));
}

std::shared_ptr<Socket> Socket::makePassiveInet(const std::string &host, const std::string &service) {
  const std::string name = "Socket(" + host + ":" + service + ")";
  SocketAddressList addresses;
  socketResolve(host, service, AI_PASSIVE, name, addresses);
  const addrinfo &first = *addresses.list;
  SocketDescriptorGuard guard{socketSafeCall(name, "socket", [&] {
    return ::socket(first.ai_family, first.ai_socktype | SOCK_CLOEXEC, first.ai_protocol);
  })};
  int one = 1;
  // Has to come before bind to have effect: it lets a restarted server bind while connections of
  // its predecessor linger in TIME_WAIT.
  socketSafeCall(name, "setsockopt",
                 [&] { return ::setsockopt(guard.descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)); });
  socketSafeCall(name, "bind", [&] { return ::bind(guard.descriptor, first.ai_addr, first.ai_addrlen); });
  int descriptor = guard.release();
  std::string socketName = socketAdoptedInetName(descriptor);
  return std::make_shared<Socket>(Token{}, descriptor, first.ai_family, std::move(socketName));
}

std::shared_ptr<Socket> Socket::makeActiveLocal(const std::filesystem::path &path) {
  return socketMakeLocal(path, true, [](int descriptor, std::string name) {
    return std::make_shared<Socket>(Token{}, descriptor, AF_UNIX, std::move(name));
  });
}

std::shared_ptr<Socket> Socket::makePassiveLocal(const std::filesystem::path &path) {
  auto socket = socketMakeLocal(path, false, [](int descriptor, std::string name) {
    return std::make_shared<Socket>(Token{}, descriptor, AF_UNIX, std::move(name));
  });
  // Notes device and inode of the file that bind has just made, the identity removeSocketFile
  // checks later. If the file cannot be read, the path stays empty and nothing will be removed.
  struct stat bound {};
  if (::lstat(path.c_str(), &bound) == 0 && S_ISSOCK(bound.st_mode)) {
    socket->_boundPath = path.string();
    socket->_boundDevice = static_cast<uint64_t>(bound.st_dev);
    socket->_boundInode = static_cast<uint64_t>(bound.st_ino);
  }
  return socket;
}

std::string Socket::hostname() {
  char buffer[1024];
  if (::gethostname(buffer, sizeof(buffer)) != 0) {
    return "noname";
  }
  buffer[sizeof(buffer) - 1] = '\0'; // a truncated name may lack its terminator
  return std::string(buffer);
}

void Socket::close() {
  if (_descriptor != -1) {
    ::close(_descriptor);
    // The value -1 marks the socket as closed. It keeps a second close, or the destructor, from
    // closing a number the system may have given to another file by then.
    _descriptor = -1;
  }
}

void Socket::removeSocketFile() {
  if (!_boundPath.empty()) {
    // Only the file this socket made: one that replaced it stays.
    struct stat now {};
    if (::lstat(_boundPath.c_str(), &now) == 0 && S_ISSOCK(now.st_mode) &&
        static_cast<uint64_t>(now.st_dev) == _boundDevice &&
        static_cast<uint64_t>(now.st_ino) == _boundInode) {
      ::unlink(_boundPath.c_str());
    }
    // Forgotten whether or not the file was removed, so a second call does nothing.
    _boundPath.clear();
  }
}

std::string Socket::sockname() const {
  if (_family == AF_INET) {
    return socketInetSockname(_descriptor, _name);
  }
  sockaddr_un address{};
  socklen_t length = sizeof(address);
  socketSafeCall(_name, "getsockname",
                 [&] { return ::getsockname(_descriptor, reinterpret_cast<sockaddr *>(&address), &length); });
  // The length is bounded by the field, since a path that fills it need not be terminated. An
  // unbound socket leaves the zeroed field untouched and yields an empty text.
  return std::string(address.sun_path, ::strnlen(address.sun_path, sizeof(address.sun_path)));
}

std::string Socket::peername() const {
  if (_family != AF_INET) {
    return std::to_string(_descriptor);
  }
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  socketSafeCall(_name, "getpeername",
                 [&] { return ::getpeername(_descriptor, reinterpret_cast<sockaddr *>(&address), &length); });
  return socketAddressText(address);
}

void Socket::setNoDelay(bool flag) {
  if (_family != AF_INET) {
    return;
  }
  int value = flag ? 1 : 0;
  socketSafeCall(_name, "setsockopt",
                 [&] { return ::setsockopt(_descriptor, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)); });
}

bool Socket::noDelay() const {
  if (_family != AF_INET) {
    return true;
  }
  int value = 0;
  socklen_t length = sizeof(value);
  socketSafeCall(_name, "getsockopt",
                 [&] { return ::getsockopt(_descriptor, IPPROTO_TCP, TCP_NODELAY, &value, &length); });
  return value != 0;
}

void Socket::setNonBlock(bool flag) {
  int flags = ::fcntl(_descriptor, F_GETFL);
  if (flags < 0) {
    throw socketErrnoError("setNonBlock", "fcntl", errno);
  }
  // Cleared first and set again only on request, so that the other status flags survive both
  // directions.
  flags &= ~O_NONBLOCK;
  if (flag) {
    flags |= O_NONBLOCK;
  }
  if (::fcntl(_descriptor, F_SETFL, flags) < 0) {
    throw socketErrnoError("setNonBlock", "fcntl", errno);
  }
}

bool Socket::nonBlock() const {
  int flags = ::fcntl(_descriptor, F_GETFL);
  if (flags < 0) {
    throw socketErrnoError(_name, "fcntl", errno);
  }
  return (flags & O_NONBLOCK) != 0;
}

void Socket::setNoSigPipe(bool flag) { _noSigPipe = flag; }

bool Socket::noSigPipe() const { return _noSigPipe; }

void Socket::listen(int backlog) {
  socketSafeCall(_name, "listen", [&] { return ::listen(_descriptor, backlog); });
}

std::shared_ptr<Socket> Socket::accept() {
  // SOCK_CLOEXEC is set together with the accept, leaving no moment in which a child process
  // started by another thread could inherit the descriptor.
  int descriptor =
      socketSafeCall(_name, "accept", [&] { return ::accept4(_descriptor, nullptr, nullptr, SOCK_CLOEXEC); });
  if (_family == AF_UNIX) {
    return std::make_shared<Socket>(Token{}, descriptor, AF_UNIX, _name);
  }
  std::string socketName = socketAdoptedInetName(descriptor);
  return std::make_shared<Socket>(Token{}, descriptor, _family, std::move(socketName));
}

// Waits with poll, so the listener's own blocking mode is not touched. The connection is then
// taken by accept, which also names the new socket.
std::shared_ptr<Socket> Socket::acceptNonBlock(int timeout) {
  if (!socketWait(_descriptor, POLLIN, timeout, "acceptNonBlock")) {
    return nullptr;
  }
  return accept();
}

bool Socket::waitReadable(int milliseconds) {
  if (_descriptor < 0) {
    throw socketErrnoError(_name, "poll", EBADF);
  }
  for (;;) {
    pollfd entry{_descriptor, POLLIN, 0};
    // Negative times are turned into 0, because poll would read them as waiting without end.
    int result = ::poll(&entry, 1, milliseconds < 0 ? 0 : milliseconds);
    if (result < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw socketErrnoError(_name, "poll", errno);
    }
    if (result > 0 && (entry.revents & POLLNVAL) != 0) {
      throw socketErrnoError(_name, "poll", EBADF);
    }
    return result > 0;
  }
}

bool Socket::endsWithin(int milliseconds) noexcept {
  try {
    if (_descriptor < 0 || !waitReadable(milliseconds)) {
      return false;
    }
  } catch (const std::exception &) {
    return false;
  }
  // Looks at the next byte without consuming it. A result of 0 is the peer's orderly end and an
  // error such as ECONNRESET counts as an end too; a waiting byte, or nothing yet (EAGAIN), means
  // the connection goes on.
  uint8_t next = 0;
  ssize_t peeked = -1;
  do {
    peeked = ::recv(_descriptor, &next, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (peeked < 0 && errno == EINTR);
  return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// The kernel options come first and the fields after, so a failing setsockopt leaves the stored
// time-out as it was. Zero seconds means no limit to the kernel and to socketTransfer alike.
void Socket::setAnswerTimeout(int seconds, std::string peerName) {
  const timeval limit{seconds, 0};
  for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    socketSafeCall(_name, "setsockopt",
                   [&] { return ::setsockopt(_descriptor, SOL_SOCKET, option, &limit, sizeof(limit)); });
  }
  _answerTimeout = seconds;
  _peerName = std::move(peerName);
}

void Socket::clearAnswerTimeout() {
  // A closed socket is skipped, as setsockopt on it would raise the bad-descriptor error.
  if (_answerTimeout == 0 || _descriptor == -1) {
    return;
  }
  const timeval none{0, 0};
  for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    socketSafeCall(_name, "setsockopt",
                   [&] { return ::setsockopt(_descriptor, SOL_SOCKET, option, &none, sizeof(none)); });
  }
  _answerTimeout = 0;
}

int64_t Socket::receive(uint8_t *buffer, uint64_t size) {
  return socketTransfer(_name, "recv", _answerTimeout, _peerName,
                        [&] { return ::recv(_descriptor, buffer, size, 0); });
}

int64_t Socket::send(const uint8_t *data, uint64_t size) {
  return socketTransfer(_name, "send", _answerTimeout, _peerName,
                        [&] { return ::send(_descriptor, data, size, MSG_NOSIGNAL); });
}

int64_t Socket::sendNoWait(const uint8_t *data, uint64_t size) noexcept {
  if (_descriptor == -1) {
    return -1;
  }
  ssize_t sent = -1;
  do {
    sent = ::send(_descriptor, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    // A full send buffer is reported as 0, so the caller can tell "try later" from a broken
    // connection, which gives -1.
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
  return static_cast<int64_t>(sent);
}

void Socket::shutdown(How how) {
  int mode = how == Write ? SHUT_WR : how == ReadWrite ? SHUT_RDWR : SHUT_RD;
  socketSafeCall(_name, "shutdown", [&] { return ::shutdown(_descriptor, mode); });
}

} // namespace Tavik
