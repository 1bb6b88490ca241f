#include "Tavik_RPCMessageReader.h"

#include "Tavik_RPCMessageErrors.h"
#include "Tavik_Socket.h"

#include <algorithm>

namespace Tavik {

const std::string RPCMessageReader::Component = "Tavik.RPCMessageReader";

RPCMessageReader::RPCMessageReader(Token, std::shared_ptr<Socket> socket) : _socket(std::move(socket)) {
  _prepareBufferHeader();
}

std::shared_ptr<RPCMessageReader> RPCMessageReader::make(std::shared_ptr<Socket> socket) {
  return std::make_shared<RPCMessageReader>(Token{}, std::move(socket));
}

bool RPCMessageReader::step() {
  if (_state == State::Complete || _state == State::Closed) {
    return false;
  }
  if (_offset == _buffer.size()) {
    // Data only: the body buffer is full up to what came, grow it.
    _buffer.resize(_offset + std::min(_remaining, GrowthLimit));
  }
  const uint64_t room = std::min<uint64_t>(_remaining, _buffer.size() - _offset);
  const int64_t count = _socket->receive(_buffer.data() + _offset, room);
  if (count == 0) {
    _state = State::Closed;
    return false;
  }
  _offset += static_cast<uint64_t>(count);
  _remaining -= static_cast<uint64_t>(count);
  if (_remaining > 0) {
    return true;
  }
  if (_state == State::Data) {
    _state = State::Complete;
    return true;
  }
  uint64_t length = 0;
  for (int i = 0; i < 8; ++i) {
    length = (length << 8) | _buffer[i];
  }
  RPCMessageErrors::checkSize(Component, "step", length);
  _prepareBufferData(length);
  if (length == 0) {
    // Nothing to wait for: a receive of 0 bytes would read as a close.
    _state = State::Complete;
  }
  return true;
}

Blob RPCMessageReader::blob() {
  Blob body = std::move(_buffer);
  _buffer = Blob();
  _prepareBufferHeader();
  return body;
}

void RPCMessageReader::_prepareBuffer(State state, uint64_t size) {
  // The body is sized as its bytes arrive (see step), the header at once.
  const uint64_t initial = state == State::Header ? size : std::min(size, GrowthLimit);
  _buffer.assign(initial, 0);
  _state = state;
  _remaining = size;
  _offset = 0;
}

void RPCMessageReader::_prepareBufferHeader() { _prepareBuffer(State::Header, 8); }

void RPCMessageReader::_prepareBufferData(uint64_t size) { _prepareBuffer(State::Data, size); }

} // namespace Tavik
