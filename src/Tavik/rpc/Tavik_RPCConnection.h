#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavik {

class RPCMessageReader;
class RPCMessageWriter;
class RPCPacket;
class RPCProtocol;
class Socket;
class StreamCodecInstancing;

// One end of a request/answer exchange over a connected socket, with one
// protocol and the "StreamTokenBinary" codec. The calling side uses call; the
// answering side step, receiveCall and sendReturn. One thread at a time; no
// lock.
//
// A connection belongs to the process that made it. In a child forked after,
// call, step, receiveCall, sendReturn, readData and sendData raise
// RPCMessageErrors::otherProcess before touching the socket, whose stream the
// child shares with its parent: a message of the child would mix with the
// parent's, and an answer meant for the parent could be read by the child.
// close() and the destructor only close the child's descriptor, which sends
// nothing and leaves the parent's connection as it is.
class RPCConnection {
  struct Token {
    explicit Token() = default;
  };

public:
  // The details of one exchange: the packets and their body sizes.
  struct Info {
    std::shared_ptr<RPCPacket> call;
    uint64_t callSize = 0;
    std::shared_ptr<RPCPacket> answer;
    uint64_t answerSize = 0;
  };

  RPCConnection(Token, std::shared_ptr<Socket> socket, std::shared_ptr<RPCProtocol const> protocol);

  static std::shared_ptr<RPCConnection> make(std::shared_ptr<Socket> socket,
                                             std::shared_ptr<RPCProtocol const> protocol);

  // Sends packet and waits for the whole answer, which it decodes and returns
  // whatever its kind. A peer that closes before the whole answer has come
  // raises RPCMessageErrors 1 ("[call]"); nothing partial is decoded. When
  // the call fails after sending began or while the answer frame is read
  // (socket error, size refusal, peer close) the socket is closed before the
  // error passes on, since the stream is out of step; a decode error of a
  // whole answer leaves it open. The first whole answer ends the socket's
  // answer time-out (Socket::setAnswerTimeout), if one was set.
  //
  // A server tells a client that it closes the connection for idleness with
  // an error packet (RPCProtocolErrors 13) where the next answer would be,
  // and then the end. The call that finds it, followed by the end, raises it, whether it came as the answer
  // or was left to read when the send found the connection gone, and so does every later call, sending
  // nothing. An error of that code on a connection that goes on is an ordinary answer.
  std::shared_ptr<RPCPacket> call(const std::string &component, const std::shared_ptr<RPCPacket> &packet,
                                  Info *info = nullptr);

  // The calls of packets, in order, each as call makes it, except that up to
  // window of them are sent before their answers are read: a peer answers
  // the calls of a connection one after another, in the order they came, so
  // a run of calls costs one round trip instead of one each. The answers come
  // back in the order of the packets, each decoded whatever its kind (an
  // error packet is an answer like another). window is at least 1; the
  // answers waiting to be read must fit the sockets' buffers, so callers keep
  // it small for calls of small answers, and the calls sent ahead are 64 KiB
  // at most beyond the first, so that this side never waits on a send while
  // the peer waits on its answers. A failure fails as call does, and the
  // calls sent after the failed one may have run on the peer.
  std::vector<std::shared_ptr<RPCPacket>>
  callPipelined(const std::string &component, const std::vector<std::shared_ptr<RPCPacket>> &packets,
                size_t window);

  // Waits until one whole message is buffered (true) or the peer has closed
  // (false, also in the middle of a frame).
  bool step();
  // Decodes the buffered message; size receives its body's byte count.
  std::shared_ptr<RPCPacket> receiveCall(const std::string &component, uint64_t &size);
  // Sends an answer, replaced by an RPCPacketThrowError (RPCProtocolErrors 1,
  // "Tavik.RPCConnection", "[sendReturn]") when the protocol lacks its kind;
  // answers the byte count of the body sent.
  uint64_t sendReturn(const std::shared_ptr<RPCPacket> &packet);
  // Sends a small answer only if the socket takes it at once, never waiting
  // and never raising (RPCMessageWriter::sendWithoutWaiting): true when it
  // went whole. For a word before a close.
  bool sendReturnWithoutWaiting(const std::shared_ptr<RPCPacket> &packet) noexcept;

  // "[peer]:count:call -> answer [callSize -> answerSize]".
  std::string info(const std::shared_ptr<RPCPacket> &call, uint64_t callSize,
                   const std::shared_ptr<RPCPacket> &answer, uint64_t answerSize) const;

  // The buffered body, undecoded.
  Blob readData();
  // Sends bytes as one frame; the writer's count.
  int64_t sendData(const Blob &data);

  bool isClosed() const;
  void close();
  // Raises RPCMessageErrors::otherProcess(component, name, ...) in another
  // process than the one that made the connection.
  void checkProcess(const std::string &component, const std::string &name) const;

  uint64_t count() const { return _count; }
  const std::shared_ptr<Socket> &socket() const { return _socket; }
  // The reader of incoming frames, for an answering side that steps it
  // itself (one receive at a time, between waits of its own).
  const std::shared_ptr<RPCMessageReader> &reader() const { return _reader; }

  // The component that its errors name.
  static const std::string Component;

private:
  std::shared_ptr<RPCPacket> _decode(const std::string &component, const Blob &body) const;
  // The idle-close notice that the peer sent before it closed, read from
  // what is left to read without waiting for more; nothing otherwise.
  std::optional<Error> _leftNotice(const std::string &component);
  // Runs send, then reads the answer frame and returns its bytes. A failure
  // from the first byte sent to the last byte of the answer leaves the stream
  // out of step: it raises the peer's idle-close notice when one is left to
  // read (kept for the later calls), and closes the socket otherwise.
  Blob _exchange(const std::string &component, const std::function<void()> &send);
  // Keeps and raises the notice when packet is one; returns otherwise.
  void _raiseNotice(const std::shared_ptr<RPCPacket> &packet);
  // The error of packet when it is the idle-close notice: an error packet of
  // that code after which the connection ends (within NoticeEndWait ms);
  // nothing otherwise, and the packet is an ordinary answer.
  std::optional<Error> _endingNotice(const std::shared_ptr<RPCPacket> &packet);
  static constexpr int NoticeEndWait = 200;

  std::shared_ptr<Socket> _socket;
  std::shared_ptr<RPCProtocol const> _protocol;
  std::shared_ptr<StreamCodecInstancing> _codec;
  std::shared_ptr<RPCMessageReader> _reader;
  std::shared_ptr<RPCMessageWriter> _writer;
  uint64_t _count = 0;
  std::optional<Error> _notice;
  // The process that made the connection.
  int64_t _makerPid;
  // The peer's name as info() shows it, read at its first call.
  mutable std::string _peer;
};

} // namespace Tavik
