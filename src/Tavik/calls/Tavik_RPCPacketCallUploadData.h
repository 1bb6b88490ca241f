#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketCallShapes.h"

#include <string>

namespace Tavik {

// The call that measures upload throughput: n zero bytes travel to the
// server, which answers with nothing.
class RPCPacketCallUploadData final
    : public RPCPacketOneFieldKind<RPCPacketCallUploadData, RPCPacketCallZeroBytes> {
public:
  RPCPacketCallUploadData(Token, unsigned long n);

  // "612d3514-b175-489a-91a8-d82c6ce9ed13", parsed when the module loads.
  static const UUId PacketId;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
