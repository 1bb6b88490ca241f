#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class Socket;

// Reassembles the frames of a connected stream socket (8 big-endian length
// bytes, then the body) from whatever pieces the socket delivers, one receive
// per step, never reading beyond the current frame. Used by one thread at a
// time; never closes the socket.
//
// The body buffer grows with the bytes that came (at most 1 MiB beyond
// them), so that a length announced by a peer commits no memory before the
// peer has sent the bytes.
class RPCMessageReader {
  struct Token {
    explicit Token() = default;
  };

public:
  enum class State : int { Header = 0, Data = 1, Complete = 2, Closed = 3 };

  RPCMessageReader(Token, std::shared_ptr<Socket> socket);

  static std::shared_ptr<RPCMessageReader> make(std::shared_ptr<Socket> socket);

  // One receive at most. True: progress was made, step again. False: the
  // reader is Complete or Closed (and stays so until blob()). A header
  // announcing more than 2,147,483,647 bytes raises RPCMessageErrors 0
  // ("[step]"); the stream is then out of step and the connection is to be
  // closed. A header of 0 completes at once with an empty body. Socket
  // errors pass out and leave the state as it was.
  bool step();

  State state() const { return _state; }
  // Of the current frame's header (in Header) or body (in Data): the bytes
  // received so far and the bytes still expected.
  uint64_t received() const { return _offset; }
  uint64_t remaining() const { return _remaining; }

  // Hands the buffer over without copying (whatever the state) and makes the
  // reader ready for the next frame.
  Blob blob();

  // How much buffer the body grows by at most beyond the bytes received.
  static constexpr uint64_t GrowthLimit = uint64_t(1) << 20;

  // The component that its errors name.
  static const std::string Component;

private:
  void _prepareBuffer(State state, uint64_t size);
  void _prepareBufferHeader();
  void _prepareBufferData(uint64_t size);

  std::shared_ptr<Socket> _socket;
  State _state;
  uint64_t _remaining;
  uint64_t _offset;
  Blob _buffer;
};

} // namespace Tavik
