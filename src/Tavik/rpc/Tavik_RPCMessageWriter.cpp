#include "Tavik_RPCMessageWriter.h"

#include "Tavik_RPCMessageErrors.h"
#include "Tavik_Socket.h"

#include <cstring>

namespace Tavik {

const std::string RPCMessageWriter::Component = "Tavik.RPCMessageWriter";

RPCMessageWriter::RPCMessageWriter(Token, std::shared_ptr<Socket> socket) : _socket(std::move(socket)) {}

std::shared_ptr<RPCMessageWriter> RPCMessageWriter::make(std::shared_ptr<Socket> socket) {
  return std::make_shared<RPCMessageWriter>(Token{}, std::move(socket));
}

int64_t RPCMessageWriter::send(const Blob &body) {
  const uint64_t size = body.size();
  RPCMessageErrors::checkSize(Component, "send", size);
  uint8_t header[8];
  for (int i = 0; i < 8; ++i) {
    header[i] = static_cast<uint8_t>(size >> (56 - 8 * i));
  }
  if (size <= SmallBody) {
    // one send, so that a small frame travels in one segment and the peer
    // wakes once for it
    uint8_t frame[sizeof(header) + SmallBody];
    std::memcpy(frame, header, sizeof(header));
    if (size > 0) {
      std::memcpy(frame + sizeof(header), body.data(), size);
    }
    _sendWhole(frame, sizeof(header) + size);
    return static_cast<int64_t>(size);
  }
  _sendWhole(header, sizeof(header));
  return _sendWhole(body.data(), size);
}

bool RPCMessageWriter::sendWithoutWaiting(const Blob &body) {
  const uint64_t size = body.size();
  if (size > SmallBody) {
    return false;
  }
  uint8_t frame[8 + SmallBody];
  for (int i = 0; i < 8; ++i) {
    frame[i] = static_cast<uint8_t>(size >> (56 - 8 * i));
  }
  if (size > 0) {
    std::memcpy(frame + 8, body.data(), size);
  }
  return _socket->sendNoWait(frame, 8 + size) == static_cast<int64_t>(8 + size);
}

int64_t RPCMessageWriter::_sendWhole(const uint8_t *data, uint64_t size) {
  uint64_t sent = 0;
  // A blocking stream socket takes at least one byte of every send, so each
  // turn makes progress; a short send is continued from where it stopped.
  while (sent < size) {
    sent += static_cast<uint64_t>(_socket->send(data + sent, size - sent));
  }
  return static_cast<int64_t>(sent);
}

} // namespace Tavik
