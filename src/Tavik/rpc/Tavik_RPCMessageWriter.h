#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class Socket;

// Sends whole messages on a connected stream socket, one frame each: the body
// length as 8 big-endian bytes, then the body. Used by one thread at a time;
// never closes the socket.
class RPCMessageWriter {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCMessageWriter(Token, std::shared_ptr<Socket> socket);

  static std::shared_ptr<RPCMessageWriter> make(std::shared_ptr<Socket> socket);

  // Sends one frame holding body and answers the count of body bytes sent.
  // A body above 2,147,483,647 bytes is refused before anything is sent
  // (RPCMessageErrors 0, "[send]"). Short sends are continued until header
  // and body are sent whole; socket errors pass out. A body of at most
  // SmallBody bytes goes out with its header in one send.
  int64_t send(const Blob &body);
  // Sends one frame of at most SmallBody bytes in one send that never waits
  // (Socket::sendNoWait): true when the socket took it whole. A frame the
  // socket took in part or not at all is not continued: for a last word
  // before a close, which must not hold the closing thread up.
  bool sendWithoutWaiting(const Blob &body);

  static constexpr uint64_t SmallBody = 4096;

  // The component that its errors name.
  static const std::string Component;

private:
  int64_t _sendWhole(const uint8_t *data, uint64_t size);

  std::shared_ptr<Socket> _socket;
};

} // namespace Tavik
