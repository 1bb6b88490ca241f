#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketCallShapes.h"

#include <string>

namespace Tavik {

// The call that measures download throughput: n zero bytes travel to the
// server, which answers with n zero bytes.
class RPCPacketCallDownloadData final
    : public RPCPacketOneFieldKind<RPCPacketCallDownloadData, RPCPacketCallZeroBytes> {
public:
  RPCPacketCallDownloadData(Token, unsigned long n);

  // "20d3e400-612d-48bf-a929-a1d3c24d6f2c", parsed when the module loads.
  static const UUId PacketId;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
