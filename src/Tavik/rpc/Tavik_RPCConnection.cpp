#include "Tavik_RPCConnection.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_ProcessHelper.h"
#include "Tavik_RPCMessageErrors.h"
#include "Tavik_RPCMessageReader.h"
#include "Tavik_RPCMessageWriter.h"
#include "Tavik_RPCPacket.h"
#include "Tavik_RPCPacketEncoder.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocol.h"
#include "Tavik_RPCProtocolErrors.h"
#include "Tavik_Socket.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamTokenBinaryCodec.h"

namespace Tavik {

const std::string RPCConnection::Component = "Tavik.RPCConnection";

namespace {

// The bytes of calls sent ahead of their answers, beyond the first: past them
// the next call waits for answers. A peer that answers while this side still
// sends fills this side's buffers with its answers and then waits on its own
// send; should this side wait on a send too (its calls filling the peer's
// buffers), neither would read again.
constexpr uint64_t RPCConnectionPipelineBytes = uint64_t(64) << 10;

} // namespace

RPCConnection::RPCConnection(Token, std::shared_ptr<Socket> socket,
                             std::shared_ptr<RPCProtocol const> protocol)
    : _socket(std::move(socket)), _protocol(std::move(protocol)), _codec(StreamTokenBinaryCodec::Instance()),
      _reader(RPCMessageReader::make(_socket)), _writer(RPCMessageWriter::make(_socket)),
      _makerPid(ProcessHelper::currentPid()) {}

std::shared_ptr<RPCConnection> RPCConnection::make(std::shared_ptr<Socket> socket,
                                                   std::shared_ptr<RPCProtocol const> protocol) {
  if (!socket || !protocol) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  return std::make_shared<RPCConnection>(Token{}, std::move(socket), std::move(protocol));
}

std::shared_ptr<RPCPacket> RPCConnection::call(const std::string &component,
                                               const std::shared_ptr<RPCPacket> &packet, Info *info) {
  checkProcess(component, "call");
  ++_count;
  if (!packet) {
    throw ContainerErrors::unexpectedNullValue(Component, "call");
  }
  if (_notice) {
    throw *_notice;
  }
  const Blob body = RPCPacketEncoder::encode(_codec->createEncoder(), _codec, packet);
  // refused before any byte is sent, so the stream stays in step
  RPCMessageErrors::checkSize(RPCMessageWriter::Component, "send", body.size());
  const Blob answer = _exchange(component, [&] { _writer->send(body); });
  auto decoded = _decode(component, answer);
  _raiseNotice(decoded);
  if (info != nullptr) {
    info->call = packet;
    info->callSize = body.size();
    info->answer = decoded;
    info->answerSize = answer.size();
  }
  return decoded;
}

std::vector<std::shared_ptr<RPCPacket>>
RPCConnection::callPipelined(const std::string &component,
                             const std::vector<std::shared_ptr<RPCPacket>> &packets, size_t window) {
  checkProcess(component, "call");
  if (window == 0) {
    window = 1;
  }
  std::vector<Blob> bodies;
  bodies.reserve(packets.size());
  std::vector<uint64_t> sizes;
  sizes.reserve(packets.size());
  for (const auto &packet : packets) {
    if (!packet) {
      throw ContainerErrors::unexpectedNullValue(Component, "call");
    }
    // every frame is refused before any byte is sent, so the stream stays in step
    bodies.push_back(RPCPacketEncoder::encode(_codec->createEncoder(), _codec, packet));
    RPCMessageErrors::checkSize(RPCMessageWriter::Component, "send", bodies.back().size());
    sizes.push_back(bodies.back().size());
  }
  if (_notice) {
    throw *_notice;
  }
  std::vector<std::shared_ptr<RPCPacket>> answers;
  answers.reserve(packets.size());
  size_t sent = 0;
  uint64_t ahead = 0; // the bytes of the calls sent and not answered yet
  while (answers.size() < packets.size()) {
    const Blob answer = _exchange(component, [&] {
      while (sent < bodies.size() && sent - answers.size() < window &&
             (sent == answers.size() || ahead + sizes[sent] <= RPCConnectionPipelineBytes)) {
        ++_count;
        ahead += sizes[sent];
        _writer->send(bodies[sent]);
        Blob().swap(bodies[sent]);
        ++sent;
      }
    });
    std::shared_ptr<RPCPacket> decoded;
    try {
      decoded = _decode(component, answer);
    } catch (...) {
      if (answers.size() + 1 < packets.size()) {
        // the answers still to come would be read as those of later calls
        _socket->close();
      }
      throw;
    }
    _raiseNotice(decoded); // a notice ends the connection: no later answer comes
    ahead -= sizes[answers.size()];
    answers.push_back(std::move(decoded));
  }
  return answers;
}

void RPCConnection::checkProcess(const std::string &component, const std::string &name) const {
  const int64_t pid = ProcessHelper::currentPid();
  if (pid != _makerPid) {
    throw RPCMessageErrors::otherProcess(component, name, _makerPid, pid);
  }
}

bool RPCConnection::step() {
  checkProcess(Component, "step");
  while (_reader->step()) {
  }
  return _reader->state() != RPCMessageReader::State::Closed;
}

std::shared_ptr<RPCPacket> RPCConnection::receiveCall(const std::string &component, uint64_t &size) {
  checkProcess(component, "receiveCall");
  ++_count;
  const Blob body = _reader->blob();
  size = body.size();
  return _decode(component, body);
}

uint64_t RPCConnection::sendReturn(const std::shared_ptr<RPCPacket> &packet) {
  checkProcess(Component, "sendReturn");
  if (!packet) {
    throw ContainerErrors::unexpectedNullValue(Component, "sendReturn");
  }
  std::shared_ptr<RPCPacket> answer = packet;
  if (!_protocol->queryId(answer->packetId())) {
    answer = RPCPacketThrowError::make(
        RPCProtocolErrors::unknownPacketId(Component, "sendReturn", answer->packetId()));
  }
  const Blob body = RPCPacketEncoder::encode(_codec->createEncoder(), _codec, answer);
  _writer->send(body);
  return body.size();
}

bool RPCConnection::sendReturnWithoutWaiting(const std::shared_ptr<RPCPacket> &packet) noexcept {
  try {
    if (!packet || !_protocol->queryId(packet->packetId())) {
      return false;
    }
    return _writer->sendWithoutWaiting(RPCPacketEncoder::encode(_codec->createEncoder(), _codec, packet));
  } catch (const std::exception &) {
    return false; // an encoder out of memory, say: the word is left unsaid
  }
}

std::string RPCConnection::info(const std::shared_ptr<RPCPacket> &call, uint64_t callSize,
                                const std::shared_ptr<RPCPacket> &answer, uint64_t answerSize) const {
  if (_peer.empty()) {
    // one system call per connection, not per exchange
    _peer = _socket->peername();
  }
  return "[" + _peer + "]:" + std::to_string(_count) + ":" + (call ? call->representation() : "") + " -> " +
         (answer ? answer->representation() : "") + " [" + std::to_string(callSize) + " -> " +
         std::to_string(answerSize) + "]";
}

Blob RPCConnection::readData() {
  checkProcess(Component, "readData");
  return _reader->blob();
}

int64_t RPCConnection::sendData(const Blob &data) {
  checkProcess(Component, "sendData");
  return _writer->send(data);
}

bool RPCConnection::isClosed() const { return _socket->isClosed(); }

void RPCConnection::close() { _socket->close(); }

Blob RPCConnection::_exchange(const std::string &component, const std::function<void()> &send) {
  try {
    // From the first byte sent to the last byte of the answer, a failure
    // leaves the stream out of step: no later call could find its frame.
    send();
    while (_reader->step()) {
    }
    if (_reader->state() != RPCMessageReader::State::Complete) {
      throw RPCMessageErrors::peerClosed(component, "call");
    }
    Blob answer = _reader->blob();
    // An answer came: a time-out set for the first exchange has served.
    _socket->clearAnswerTimeout();
    return answer;
  } catch (...) {
    if (std::optional<Error> notice = _leftNotice(component)) {
      // The socket stays until close(), so that the calls after this one
      // say the same instead of "closed".
      _notice = std::move(notice);
      throw *_notice;
    }
    _socket->close();
    throw;
  }
}

std::optional<Error> RPCConnection::_leftNotice(const std::string &component) {
  try {
    if (_socket->isClosed()) {
      return std::nullopt;
    }
    // A peer that has gone leaves its last frame and the end to read at
    // once; a peer that is there but silent gets no wait beyond a moment.
    while (_reader->state() != RPCMessageReader::State::Complete && _socket->waitReadable(10) &&
           _reader->step()) {
    }
    if (_reader->state() != RPCMessageReader::State::Complete) {
      return std::nullopt;
    }
    return _endingNotice(_decode(component, _reader->blob()));
  } catch (const std::exception &) {
    // nothing readable: the failure as it was
  }
  return std::nullopt;
}

std::optional<Error> RPCConnection::_endingNotice(const std::shared_ptr<RPCPacket> &packet) {
  if (!packet || packet->packetId() != RPCPacketThrowError::PacketId) {
    return std::nullopt;
  }
  const Error &error = static_cast<const RPCPacketThrowError &>(*packet).error();
  // An error of that code that a service passed on from elsewhere comes on
  // a connection that goes on; the notice is the peer's last frame, and the
  // end follows it at once (the server shuts its side down right after).
  if (!RPCProtocolErrors::isIdleClose(error) || !_socket->endsWithin(NoticeEndWait)) {
    return std::nullopt;
  }
  return error;
}

void RPCConnection::_raiseNotice(const std::shared_ptr<RPCPacket> &packet) {
  if (std::optional<Error> notice = _endingNotice(packet)) {
    _notice = std::move(notice);
    throw *_notice;
  }
}

std::shared_ptr<RPCPacket> RPCConnection::_decode(const std::string &component, const Blob &body) const {
  std::shared_ptr<StreamReading> decoder = _codec->createDecoder(body);
  const UUId packetId = decoder->readUUId();
  const Blob fields = decoder->readBlob();
  return _protocol->decode(component, packetId, fields, _codec);
}

} // namespace Tavik
