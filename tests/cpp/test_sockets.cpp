// Sockets, message framing, shared memory and semaphores over real loopback
// TCP and Unix-domain sockets, with the other end in a thread or a forked
// process.
#include "Tavik_GeneralErrors.h"
#include "Tavik_RPCMessageErrors.h"
#include "Tavik_RPCMessageReader.h"
#include "Tavik_RPCMessageWriter.h"
#include "Tavik_Semaphore.h"
#include "Tavik_SharedMemory.h"
#include "Tavik_Socket.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test_sockets {

using Tavik::Blob;
using Tavik::RPCMessageReader;
using Tavik::RPCMessageWriter;
using Tavik::Semaphore;
using Tavik::SharedMemory;
using Tavik::Socket;
using TestSupport::expectError;
using TestSupport::thrown;
using State = RPCMessageReader::State;

// Takes the text of an errno from the same helper the library offers, so the expected messages
// follow the wording of the system the test runs on.
std::string systemText(int error) { return Tavik::GeneralErrors::safeStrError(error); }

// Builds the whole expected message, final period included: failed("select", "Timeout", "X") gives
// "the function select failed with error Timeout [X].". The bracket mostly holds a socket name,
// but for shared memory, semaphores and acceptNonBlock it holds the method's name.
std::string failed(const std::string &function, const std::string &text, const std::string &name) {
  return "the function " + function + " failed with error " + text + " [" + name + "].";
}

// The descriptors this process holds.
size_t openDescriptors() {
  // Used in before and after pairs to show that a failed call leaves no descriptor behind. The
  // directory stream has a descriptor of its own that is counted too, but it is open in both
  // counts and cancels out.
  size_t count = 0;
  DIR *dir = ::opendir("/proc/self/fd");
  while (dirent *entry = ::readdir(dir)) {
    // Skips "." and ".."; the other entries of /proc/self/fd are named by descriptor number.
    count += entry->d_name[0] != '.';
  }
  ::closedir(dir);
  return count;
}

std::string portOf(const std::string &address) { return address.substr(address.rfind(':') + 1); }

// A fresh 0700 folder under /tmp (short, for socket paths); removed with its
// content at the end.
struct TempFolder {
  std::string path;
  TempFolder() {
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array
    // and not a pointer to a literal. The result is 14 characters long, which leaves most of a
    // Unix socket address for the file name.
    char pattern[] = "/tmp/tvkXXXXXX";
    path = ::mkdtemp(pattern);
  }
  // A bound Unix socket leaves a file in the file system, so the removal has to be recursive.
  ~TempFolder() { std::filesystem::remove_all(path); }
};

// A TCP listener on 127.0.0.1 with a port the system chose.
std::shared_ptr<Socket> tcpListener(int backlog = 16) {
  auto listener = Socket::makePassiveInet("127.0.0.1", "0");
  listener->listen(backlog);
  return listener;
}

// A connected pair over loopback TCP: first the client, then the accepted end.
std::pair<std::shared_ptr<Socket>, std::shared_ptr<Socket>> tcpPair() {
  // The listener goes away when this function returns. The accepted connection is a socket of its
  // own and stays usable.
  auto listener = tcpListener();
  auto client = Socket::makeActiveInet("127.0.0.1", portOf(listener->sockname()), 2);
  return {client, listener->accept()};
}

// Writes bytes without any framing, so tests can send split, cut or false headers that
// RPCMessageWriter would not produce. A short send is a failure. The ASSERT leaves this helper
// alone, not the test that called it.
void sendRaw(const std::shared_ptr<Socket> &socket, const std::vector<uint8_t> &bytes) {
  ASSERT_EQ(socket->send(bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
}

// One receive may return fewer bytes than asked for, so this loops until size bytes are in or the
// peer has closed. In the second case the result is shorter: asking for 100 bytes when 9 were sent
// before a shutdown returns 9. Errors from receive pass through to the caller.
std::vector<uint8_t> receiveRaw(const std::shared_ptr<Socket> &socket, size_t size) {
  std::vector<uint8_t> bytes(size);
  size_t got = 0;
  while (got < size) {
    int64_t count = socket->receive(bytes.data() + got, size - got);
    if (count == 0) {
      break;
    }
    got += static_cast<size_t>(count);
  }
  bytes.resize(got);
  return bytes;
}

std::vector<uint8_t> header(uint64_t length) {
  std::vector<uint8_t> bytes(8);
  for (int i = 0; i < 8; ++i) {
    // Most significant byte first: i = 0 shifts by 56 and i = 7 by 0. A length of 26 becomes seven
    // zeros and 26, while 2^31 has its one nonzero byte, 0x80, at index 4.
    bytes[i] = static_cast<uint8_t>(length >> (56 - 8 * i));
  }
  return bytes;
}

TEST(Socket, TcpNamesOptionsAndTransfer) {
  auto listener = tcpListener();
  const std::string address = listener->sockname();
  // rfind with position 0 can match at the start alone, so this is a prefix test; the port after
  // it is unknown.
  EXPECT_EQ(address.rfind("127.0.0.1:", 0), 0u);
  EXPECT_EQ(listener->name(), "Socket(" + address + ")");
  // With nothing waiting, acceptNonBlock reports null when its time is up instead of throwing.
  EXPECT_EQ(listener->acceptNonBlock(0), nullptr);

  auto client = Socket::makeActiveInet("127.0.0.1", portOf(address), 2);
  // A connect with a time limit must still hand back a blocking socket, which the later receives
  // depend on.
  EXPECT_FALSE(client->nonBlock());
  EXPECT_EQ(client->name(), "Socket(" + client->sockname() + ")"); // its own end
  EXPECT_NE(client->sockname(), address);
  EXPECT_EQ(client->peername(), address);
  auto server = listener->acceptNonBlock(2);
  ASSERT_NE(server, nullptr);
  // An accepted socket is named after its local end, which is the listener's address, so the
  // client is told apart by peername().
  EXPECT_EQ(server->name(), "Socket(" + address + ")");
  EXPECT_EQ(server->peername(), client->sockname());

  client->setNoDelay(true);
  EXPECT_TRUE(client->noDelay());
  client->setNoDelay(false);
  EXPECT_FALSE(client->noDelay());
  EXPECT_FALSE(client->noSigPipe());
  client->setNoSigPipe(true);
  EXPECT_TRUE(client->noSigPipe());
  server->setNonBlock(true);
  EXPECT_TRUE(server->nonBlock());
  uint8_t byte = 0;
  // a receive that would block fails like any other error on a non-blocking socket
  EXPECT_EQ(thrown([&] { server->receive(&byte, 1); }).message,
            failed("recv", systemText(EAGAIN), server->name()));
  // Back to blocking before the transfer below. Otherwise receiveRaw could ask before the bytes
  // arrived and fail with EAGAIN as above.
  server->setNonBlock(false);
  EXPECT_FALSE(server->nonBlock());

  sendRaw(client, {1, 2, 3});
  EXPECT_EQ(receiveRaw(server, 3), (std::vector<uint8_t>{1, 2, 3}));
  client->shutdown(Socket::Write);
  EXPECT_EQ(server->receive(&byte, 1), 0); // the peer's close
  client->close();
  // Closing twice is allowed, and the error expected below shows that name() still answers after
  // the close.
  client->close();
  EXPECT_TRUE(client->isClosed());
  expectError([&] { client->send(&byte, 1); }, "GeneralErrors", 1,
              failed("send", systemText(EBADF), client->name()), "Tavik.Socket");
  // a peer that has gone makes send fail, never raise a signal
  const Tavik::Error gone = thrown([&] {
    // A single send is not enough: the system can accept bytes for a peer that has already closed
    // and reports the failure on a later call, once the reset has arrived. The short sleeps give
    // it time to arrive, and the loop ends at the first throw.
    for (int i = 0; i < 1000; ++i) {
      server->send(&byte, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Which errno ends the connection depends on timing, so the check stops at the function name.
  EXPECT_EQ(gone.message.rfind("the function send failed with error ", 0), 0u) << gone.message;
}

TEST(Socket, UnixNamesAndOptions) {
  TempFolder folder;
  const std::string path = folder.path + "/s";
  auto listener = Socket::makePassiveLocal(path);
  EXPECT_EQ(listener->name(), "Socket(" + path + ")");
  EXPECT_EQ(listener->sockname(), path);
  listener->listen(16);
  std::shared_ptr<Socket> client;
  // The connect runs beside the blocking accept. client is written by that thread, so it may be
  // read here after join() and not before.
  std::thread connecting([&] { client = Socket::makeActiveLocal(path); });
  auto server = listener->accept();
  connecting.join();
  EXPECT_EQ(client->name(), "Socket(" + path + ")");
  // The connecting end was never bound to a path, so it has no address of its own. For the same
  // reason peername() on the accepted end falls back to its descriptor number.
  EXPECT_EQ(client->sockname(), "");
  EXPECT_EQ(server->name(), listener->name());
  EXPECT_EQ(server->peername(), std::to_string(server->descriptor()));
  server->setNoDelay(false);
  // Turning the option off has no effect on a Unix socket: the getter goes on reporting true.
  EXPECT_TRUE(server->noDelay());
  server->setNoSigPipe(true);
  EXPECT_TRUE(server->noSigPipe());
  sendRaw(server, {9});
  EXPECT_EQ(receiveRaw(client, 1), (std::vector<uint8_t>{9}));
  // The first listener still holds the path, so a second bind to it is refused.
  expectError([&] { Socket::makePassiveLocal(path); }, "GeneralErrors", 1,
              failed("bind", systemText(EADDRINUSE), "Socket(" + path + ")"), "Tavik.Socket");
}

TEST(Socket, ConnectFailures) {
  // a port bound and closed again: nothing listens there
  std::string port;
  {
    auto bound = Socket::makePassiveInet("127.0.0.1", "0");
    port = portOf(bound->sockname());
  }
  // Taken after the block above has released its socket, so both counts in this test start from
  // the same state.
  const size_t before = openDescriptors();
  expectError([&] { Socket::makeActiveInet("127.0.0.1", port, 2); }, "GeneralErrors", 1,
              failed("connect", systemText(ECONNREFUSED), "Socket(127.0.0.1:" + port + ")"), "Tavik.Socket");
  EXPECT_EQ(openDescriptors(), before);

  // The .invalid domain is reserved and does not resolve. The resolver's reason can differ between
  // machines, so the checks cover the start and the end of the message and leave the middle open.
  const Tavik::Error unknown = thrown([] { Socket::makeActiveInet("no-such-host.invalid", "54321", 2); });
  EXPECT_EQ(unknown.message.rfind("the function getaddrinfo failed with error ", 0), 0u) << unknown.message;
  const std::string tail = " [Socket(no-such-host.invalid:54321)].";
  EXPECT_EQ(unknown.message.substr(unknown.message.size() - tail.size()), tail);
  EXPECT_EQ(openDescriptors(), before);
}

TEST(Socket, ConnectTimesOutOnAFullQueue) {
  // backlog 0: once the queue is full the system drops further handshakes
  auto listener = tcpListener(0);
  const std::string port = portOf(listener->sockname());
  std::vector<int> queued;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 4; ++i) {
    // Plain non-blocking sockets are used because connect then returns at once, whether or not the
    // handshake can finish. Four of them are enough to overfill a queue made with backlog 0.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    queued.push_back(fd);
  }
  // Gives the handshakes that still fit time to finish, so the queue is full before the timed
  // connect starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Counted after the four sockets above were opened, so they appear in both counts.
  const size_t before = openDescriptors();
  const auto start = std::chrono::steady_clock::now();
  expectError([&] { Socket::makeActiveInet("127.0.0.1", port, 2); }, "GeneralErrors", 1,
              failed("select", "Timeout", "Socket(127.0.0.1:" + port + ")"), "Tavik.Socket");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The limit was 2 seconds. A lower bound of 1.5 proves the call really waited, with room for
  // timer inaccuracy.
  EXPECT_GT(seconds, 1.5);
  EXPECT_EQ(openDescriptors(), before);
  for (int fd : queued) {
    ::close(fd);
  }
}

TEST(Socket, AnswerTimeoutBoundsReceiveUntilCleared) {
  auto listener = tcpListener();
  const std::string address = listener->sockname();
  auto client = Socket::makeActiveInet("127.0.0.1", portOf(address), 2);
  auto server = listener->acceptNonBlock(2);
  ASSERT_NE(server, nullptr);
  // The second argument is the name that appears in the timeout error in place of the socket's
  // own.
  client->setAnswerTimeout(1, "Socket(peer)");
  uint8_t byte = 0;
  const auto start = std::chrono::steady_clock::now();
  expectError([&] { client->receive(&byte, 1); }, "GeneralErrors", 1,
              failed("recv", "no answer within 1 second", "Socket(peer)"), "Tavik.Socket");
  EXPECT_GT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
  // Cleared, a receive waits again for what the peer sends.
  client->clearAnswerTimeout();
  std::thread later([&] {
    // The delay of 1.2 seconds is longer than the 1 second limit set earlier. If that limit were
    // still in force, the receive below would fail before the byte came.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const uint8_t sent = 7;
    server->send(&sent, 1);
  });
  EXPECT_EQ(client->receive(&byte, 1), 1);
  later.join();
  EXPECT_EQ(byte, 7);
}

// Each row: one kind of bad input, refused with its error and no descriptor left.
TEST(Socket, BadInputTable) {
  TempFolder folder;
  // Fills the path to exactly 110 characters, for example 14 + 1 + 95. A Unix socket address holds
  // 108 bytes on Linux, so this cannot fit.
  const std::string longPath = folder.path + "/" + std::string(110 - folder.path.size() - 1, 'p');
  ASSERT_EQ(longPath.size(), 110u);
  // The explicit length of 4 keeps the zero byte and the "b" after it; without it the string would
  // end at "/a".
  const std::string nulPath = folder.path + std::string("/a\0b", 4);
  struct Row {
    std::string what;
    std::function<void()> call;
    std::string message;
  };
  // Opened and closed before the loop, so this listener does not change the descriptor counts
  // taken for a row.
  auto closedListener = tcpListener();
  const std::string closedName = closedListener->name();
  closedListener->close();
  const std::vector<Row> rows = {
      {"long connect", [&] { Socket::makeActiveLocal(longPath); },
       failed("connect", systemText(ENAMETOOLONG), "Socket(" + longPath + ")")},
      {"long bind", [&] { Socket::makePassiveLocal(longPath); },
       failed("bind", systemText(ENAMETOOLONG), "Socket(" + longPath + ")")},
      {"nul connect", [&] { Socket::makeActiveLocal(nulPath); },
       failed("connect", systemText(EINVAL), "Socket(" + nulPath + ")")},
      {"nul bind", [&] { Socket::makePassiveLocal(nulPath); },
       failed("bind", systemText(EINVAL), "Socket(" + nulPath + ")")},
      {"closed listener", [&] { closedListener->acceptNonBlock(1); },
       failed("select", systemText(EBADF), "acceptNonBlock")},
      {"closed accept", [&] { closedListener->accept(); }, failed("accept", systemText(EBADF), closedName)},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const size_t before = openDescriptors();
    expectError(row.call, "GeneralErrors", 1, row.message, "Tavik.Socket");
    EXPECT_EQ(openDescriptors(), before);
  }
  // the cut path never reached a file: nothing was made in the folder
  EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

TEST(Socket, WaitsOnDescriptorsBeyondTheSelectLimit) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // 1200 leaves room for the 1100 fillers and the sockets. An unlimited hard limit is the largest
  // value of its type, so the minimum then gives 2048.
  if (limit.rlim_cur < 1200) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2048);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  std::vector<int> filler;
  // New descriptors take the lowest free number, so after 1100 of these the next one is above
  // 1023, the highest that a select set can hold.
  for (int i = 0; i < 1100; ++i) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    filler.push_back(fd);
  }
  auto listener = tcpListener();
  // Checks the premise of the test: with a smaller number, the waits below would prove nothing.
  ASSERT_GE(listener->descriptor(), 1024);
  EXPECT_EQ(listener->acceptNonBlock(0), nullptr);
  auto client = Socket::makeActiveInet("127.0.0.1", portOf(listener->sockname()), 2);
  ASSERT_GE(client->descriptor(), 1024);
  auto server = listener->acceptNonBlock(2);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->peername(), client->sockname());
  for (int fd : filler) {
    ::close(fd);
  }
}

TEST(Socket, Hostname) {
  char buffer[1024] = {};
  ::gethostname(buffer, sizeof(buffer));
  EXPECT_EQ(Socket::hostname(), std::string(buffer));
}

// ---- framing ----------------------------------------------------------------

TEST(RPCMessage, SizeLimit) {
  // The limit itself is allowed, and a throw here would fail the test. The next value, 2147483648,
  // is the first one refused.
  Tavik::RPCMessageErrors::checkSize("Tavik.RPCMessageWriter", "send", 2147483647);
  expectError([] { Tavik::RPCMessageErrors::checkSize("Tavik.RPCMessageWriter", "send", 2147483648); },
              "RPCMessageErrors", 0, "message size 2147483648 is greater than 2147483647 [send].",
              "Tavik.RPCMessageWriter");
}

TEST(RPCMessage, FramesAndPieces) {
  auto [client, server] = tcpPair();
  auto writer = RPCMessageWriter::make(client);
  auto reader = RPCMessageReader::make(server);
  EXPECT_EQ(reader->state(), State::Header);

  // a 26-byte body travels as 34 bytes, the length first, big-endian
  Blob body(26);
  // Values 1 to 26 contain no zero, so a body byte out of place cannot pass for part of the
  // header.
  for (size_t i = 0; i < body.size(); ++i) {
    body[i] = static_cast<uint8_t>(i + 1);
  }
  // send reports the size of the body, without the 8 header bytes.
  EXPECT_EQ(writer->send(body), 26);
  // Reads past the reader on the same socket. This works because the reader has not stepped yet
  // and so holds no bytes of the frame.
  std::vector<uint8_t> frame = receiveRaw(server, 34);
  ASSERT_EQ(frame.size(), 34u);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 8), header(26));
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 8, frame.end()),
            std::vector<uint8_t>(body.begin(), body.end()));

  // a header in pieces of 3 and 5, then the body one byte per receive
  std::vector<uint8_t> head = header(4);
  sendRaw(client, {head.begin(), head.begin() + 3});
  // One step makes one receive: three of eight header bytes count as progress, and the state stays
  // Header.
  EXPECT_TRUE(reader->step());
  EXPECT_EQ(reader->state(), State::Header);
  sendRaw(client, {head.begin() + 3, head.end()});
  EXPECT_TRUE(reader->step());
  EXPECT_EQ(reader->state(), State::Data);
  for (uint8_t b : {7, 8, 9}) {
    sendRaw(client, {b});
    EXPECT_TRUE(reader->step());
    EXPECT_EQ(reader->state(), State::Data);
  }
  sendRaw(client, {10});
  // The step that takes in the last byte still returns true and sets Complete. The next one
  // returns false, which is what ends the "while (reader->step())" loops.
  EXPECT_TRUE(reader->step());
  EXPECT_EQ(reader->state(), State::Complete);
  EXPECT_FALSE(reader->step());
  // Taking the blob also resets the reader to Header, so it belongs after Complete and is called
  // once per message.
  EXPECT_EQ(reader->blob(), (Blob{7, 8, 9, 10}));
  EXPECT_EQ(reader->state(), State::Header);

  // two frames back to back read as two messages
  writer->send(Blob{1, 2});
  writer->send(Blob{3, 4, 5});
  // The loop must stop at the end of the first frame even when the second is already waiting in
  // the socket.
  while (reader->step()) {
  }
  ASSERT_EQ(reader->state(), State::Complete);
  EXPECT_EQ(reader->blob(), (Blob{1, 2}));
  while (reader->step()) {
  }
  ASSERT_EQ(reader->state(), State::Complete);
  EXPECT_EQ(reader->blob(), (Blob{3, 4, 5}));

  // a frame of length zero completes at once with an empty body
  writer->send(Blob{});
  // A real message follows the empty one, to show that the reader has consumed exactly the 8
  // header bytes of the empty frame.
  writer->send(Blob{6});
  while (reader->step()) {
  }
  ASSERT_EQ(reader->state(), State::Complete);
  EXPECT_EQ(reader->blob(), Blob{});
  while (reader->step()) {
  }
  EXPECT_EQ(reader->blob(), Blob{6});

  // a large body arrives whole, in whatever pieces
  Blob large(3 << 20);
  for (size_t i = 0; i < large.size(); ++i) {
    large[i] = static_cast<uint8_t>(i * 7);
  }
  // The body is 3 MiB, more than the socket buffers can be relied on to hold, so a blocking send
  // on this thread could wait forever for a reader that has not started.
  std::thread sending([&] { writer->send(large); });
  while (reader->step()) {
  }
  sending.join();
  ASSERT_EQ(reader->state(), State::Complete);
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of bytes.
  EXPECT_TRUE(reader->blob() == large);

  // a new reader's blob is its 8 zero header bytes, and it stays as new
  auto fresh = RPCMessageReader::make(server);
  EXPECT_EQ(fresh->blob(), Blob(8));
  EXPECT_EQ(fresh->state(), State::Header);
}

TEST(RPCMessage, PeerClosesMidBody) {
  TempFolder folder;
  auto listener = Socket::makePassiveLocal(folder.path + "/f");
  listener->listen(1);
  auto client = Socket::makeActiveLocal(folder.path + "/f");
  auto server = listener->accept();
  auto reader = RPCMessageReader::make(server);
  // Announces ten bytes and delivers three, so the close falls in the middle of the body.
  std::vector<uint8_t> bytes = header(10);
  bytes.insert(bytes.end(), {1, 2, 3});
  sendRaw(client, bytes);
  client->close();
  while (reader->step()) {
  }
  EXPECT_EQ(reader->state(), State::Closed);
  // Closed is final: further steps return false without throwing and leave the state alone.
  EXPECT_FALSE(reader->step());
  EXPECT_FALSE(reader->step());
  EXPECT_EQ(reader->state(), State::Closed);
  Blob part = reader->blob();
  // What had arrived stays at the front of the blob. The check covers those three bytes and makes
  // no claim about the blob's total size.
  EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + 3), (std::vector<uint8_t>{1, 2, 3}));
}

// Each row: the bytes a peer sends before it closes, and what the reader makes of them.
TEST(RPCMessage, BadInputTable) {
  struct Row {
    std::string what;
    std::vector<uint8_t> bytes;
    std::string message; // the error of the header, or "" for none
    State end;
  };
  // 1500000000 is under the size limit, so the header is accepted and the reader goes on to wait
  // for a body of which ten bytes exist.
  std::vector<uint8_t> announced = header(1500000000);
  announced.insert(announced.end(), 10, 0xab);
  std::vector<uint8_t> cut = header(100);
  cut.insert(cut.end(), 50, 1);
  const std::vector<Row> rows = {
      {"2^31", header(uint64_t(1) << 31), "message size 2147483648 is greater than 2147483647 [step].",
       State::Header},
      {"2^64-1", header(~uint64_t(0)), "message size 18446744073709551615 is greater than 2147483647 [step].",
       State::Header},
      {"announced but not sent", announced, "", State::Closed},
      {"body cut by a close", cut, "", State::Closed},
      {"header cut by a close", {0, 0, 0}, "", State::Closed},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    auto [client, server] = tcpPair();
    sendRaw(client, row.bytes);
    // Closing before the reader starts loses nothing: bytes already sent are delivered first, and
    // the end of the stream comes after them.
    client->close();
    auto reader = RPCMessageReader::make(server);
    if (!row.message.empty()) {
      // A length over the limit throws from the step that completes the header, before any body is
      // awaited, and the state remains Header.
      expectError(
          [&] {
            while (reader->step()) {
            }
          },
          "RPCMessageErrors", 0, row.message, "Tavik.RPCMessageReader");
    } else {
      while (reader->step()) {
      }
    }
    EXPECT_EQ(reader->state(), row.end);
    // what a peer announced commits no more memory than it sent, plus the growth step
    Blob held = reader->blob();
    // In the row that announces 1500000000, the peer sent 8 + 10 = 18 bytes, so the capacity may
    // be at most GrowthLimit + 18, far from the announced size.
    EXPECT_LE(held.capacity(), RPCMessageReader::GrowthLimit + row.bytes.size());
  }
  // what a writer sends for a one-byte body, and nothing more
  auto [client, server] = tcpPair();
  auto writer = RPCMessageWriter::make(client);
  writer->send(Blob{5});
  // Ends the stream, so receiveRaw stops at the 9 bytes that exist instead of waiting for the 100
  // it was asked for.
  client->shutdown(Socket::Write);
  EXPECT_EQ(receiveRaw(server, 100), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 5}));
}

TEST(RPCMessage, SocketErrorsPassOut) {
  auto [client, server] = tcpPair();
  auto writer = RPCMessageWriter::make(client);
  auto reader = RPCMessageReader::make(server);
  const std::string serverName = server->name();
  server->close();
  expectError([&] { reader->step(); }, "GeneralErrors", 1, failed("recv", systemText(EBADF), serverName),
              "Tavik.Socket");
  // The failed receive leaves the reader where it was. The error keeps the socket's component and
  // name, not those of the reader.
  EXPECT_EQ(reader->state(), State::Header);
  client->close();
  expectError([&] { writer->send(Blob{1}); }, "GeneralErrors", 1,
              failed("send", systemText(EBADF), client->name()), "Tavik.Socket");
}

TEST(RPCMessage, EchoThroughAnotherProcess) {
  TempFolder folder;
  const std::string path = folder.path + "/e";
  auto listener = Socket::makePassiveLocal(path);
  // Listening starts before the fork, so the child cannot try to connect too early.
  listener->listen(1);
  pid_t child = ::fork();
  // The child must end with _exit and not return: returning would run the TempFolder destructor
  // and carry on with the remaining tests in a second process.
  if (child == 0) {
    // Stays 1 unless the echo loop ends normally, so an exception in the child reaches the parent
    // as a failed exit status.
    int status = 1;
    try {
      auto socket = Socket::makeActiveLocal(path);
      auto reader = RPCMessageReader::make(socket);
      auto writer = RPCMessageWriter::make(socket);
      for (;;) {
        while (reader->step()) {
        }
        // Here the steps ended without a whole message, which is how the parent's close shows up
        // and ends the loop.
        if (reader->state() != State::Complete) {
          break;
        }
        writer->send(reader->blob());
      }
      status = 0;
    } catch (...) {
    }
    ::_exit(status);
  }
  auto socket = listener->accept();
  auto reader = RPCMessageReader::make(socket);
  auto writer = RPCMessageWriter::make(socket);
  for (size_t size : {1, 26, 1000, 100000}) {
    Blob body(size);
    for (size_t i = 0; i < size; ++i) {
      body[i] = static_cast<uint8_t>(i ^ size);
    }
    std::thread sending([&] { writer->send(body); });
    while (reader->step()) {
    }
    // body is captured by reference, so the sender has to finish before this round ends and body
    // is destroyed.
    sending.join();
    ASSERT_EQ(reader->state(), State::Complete);
    EXPECT_TRUE(reader->blob() == body);
  }
  // Must come before the wait for the child. The close is what ends its loop; without it, each
  // process would wait for the other.
  socket->close();
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// ---- shared memory and semaphores ------------------------------------------------

std::string ipcName(const std::string &what) {
  // The process id keeps runs that overlap from sharing an object. A forked child has a different
  // id, so it must use the name computed before the fork and not call this again.
  return "/tvk_sock_" + what + "_" + std::to_string(::getpid());
}

TEST(SharedMemory, CreateOpenExistsUnlink) {
  const std::string name = ipcName("shm");
  // Clears anything an interrupted run left under this name. When there is nothing to remove,
  // unlink returns false and does not throw.
  SharedMemory::unlink(name);
  EXPECT_FALSE(SharedMemory::exists(name));
  expectError([&] { SharedMemory::open(name, 16); }, "GeneralErrors", 1,
              failed("shm_open", systemText(ENOENT), "open"), "Tavik.SharedMemory");
  EXPECT_FALSE(SharedMemory::unlink(name));

  auto region = SharedMemory::create(name, 4096);
  EXPECT_EQ(region->name(), name);
  EXPECT_EQ(region->size(), 4096u);
  EXPECT_GE(region->fd(), 0);
  EXPECT_TRUE(SharedMemory::exists(name));
  // create refuses a name that is taken instead of opening the object behind it.
  expectError([&] { SharedMemory::create(name, 16); }, "GeneralErrors", 1,
              failed("shm_open", systemText(EEXIST), "create"), "Tavik.SharedMemory");
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(region->address()[i], 0);
  }
  std::memcpy(region->address() + 100, "abc", 3);
  auto other = SharedMemory::open(name, 4096);
  EXPECT_EQ(std::memcmp(other->address() + 100, "abc", 3), 0);

  // written by another process, seen here
  pid_t child = ::fork();
  if (child == 0) {
    auto mine = SharedMemory::open(name, 4096);
    // Writes the last byte of the 4096, so the far end of the mapping is covered too. The parent
    // reads it after waiting for the child, so the write is complete by then.
    mine->address()[4095] = 0x5a;
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(region->address()[4095], 0x5a);
  EXPECT_TRUE(SharedMemory::unlink(name));
  EXPECT_FALSE(SharedMemory::exists(name));
  EXPECT_EQ(region->address()[100], 'a'); // the mapping outlives the name

  // size 0 fails at the mapping, and the name stays taken until unlink
  expectError([&] { SharedMemory::create(name, 0); }, "GeneralErrors", 1,
              failed("mmap", systemText(EINVAL), "create"), "Tavik.SharedMemory");
  // The named object is made before it is mapped, so a failed mapping leaves the name behind and
  // the next create fails with EEXIST until someone unlinks it.
  EXPECT_TRUE(SharedMemory::exists(name));
  expectError([&] { SharedMemory::create(name, 16); }, "GeneralErrors", 1,
              failed("shm_open", systemText(EEXIST), "create"), "Tavik.SharedMemory");
  EXPECT_TRUE(SharedMemory::unlink(name));
  EXPECT_FALSE(SharedMemory::exists(name));
}

TEST(Semaphore, CountsAcrossProcesses) {
  const std::string name = ipcName("sem");
  Semaphore::unlink(name);
  EXPECT_FALSE(Semaphore::exists(name));
  expectError([&] { Semaphore::open(name); }, "GeneralErrors", 1,
              failed("sem_open", systemText(ENOENT), "open"), "Tavik.Semaphore");
  auto semaphore = Semaphore::create(name);
  EXPECT_EQ(semaphore->name(), name);
  EXPECT_TRUE(Semaphore::exists(name));
  expectError([&] { Semaphore::create(name); }, "GeneralErrors", 1,
              failed("sem_open", systemText(EEXIST), "create"), "Tavik.Semaphore");
  // A new semaphore starts at zero. One post then allows exactly one tryWait to succeed, and the
  // next is refused.
  EXPECT_FALSE(semaphore->tryWait());
  EXPECT_TRUE(semaphore->post());
  EXPECT_TRUE(semaphore->tryWait());
  EXPECT_FALSE(semaphore->tryWait());

  // waited on here, posted by another process
  pid_t child = ::fork();
  if (child == 0) {
    auto theirs = Semaphore::open(name);
    ::usleep(100000);
    ::_exit(theirs->post() ? 0 : 1);
  }
  // The child sleeps a tenth of a second before posting, so this wait normally has to block and be
  // woken by the other process.
  EXPECT_TRUE(semaphore->wait());
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Opened while the name still exists; after the unlink no one can reach the object by name.
  auto opened = Semaphore::open(name);
  EXPECT_TRUE(Semaphore::unlink(name));
  EXPECT_FALSE(Semaphore::exists(name));
  EXPECT_FALSE(Semaphore::unlink(name));
  EXPECT_TRUE(opened->post()); // an open object still works
  // The post went through one handle and is consumed through the other, so both share a single
  // count, and the last tryWait finds it at zero again.
  EXPECT_TRUE(semaphore->wait());
  EXPECT_FALSE(opened->tryWait());
}

} // namespace test_sockets
