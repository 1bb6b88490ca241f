#pragma once

#include <string>

namespace Tavik {

// Stream sockets (TCP over IPv4 and Unix-domain). For now only the host name
// that every error carries.
class Socket {
public:
  // The system's host name, or "noname" when it cannot be read. Never raises.
  static std::string hostname();
};

} // namespace Tavik
