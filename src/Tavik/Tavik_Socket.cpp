#include "Tavik_Socket.h"

#include <unistd.h>

namespace Tavik {

std::string Socket::hostname() {
  char buffer[1024];
  if (::gethostname(buffer, sizeof(buffer)) != 0) {
    return "noname";
  }
  buffer[sizeof(buffer) - 1] = '\0'; // a truncated name may lack its terminator
  return std::string(buffer);
}

} // namespace Tavik
