#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>

namespace Tavik {

class RPCProtocol;

// The three protocols of the system, each with the decoders of its packet
// kinds registered in a fixed order, the error packet first. Every call builds
// a new protocol object, so each connection owns its own; nothing is cached.
class RPCProtocols {
public:
  RPCProtocols() = delete;

  // "RemoteCommitDatabasing": the 73 kinds that a remote commit database and
  // its server exchange.
  static std::shared_ptr<RPCProtocol> remoteCommitDatabasing();
  // "RemoteDatabasing": the 57 kinds that a remote document database and its
  // server exchange.
  static std::shared_ptr<RPCProtocol> remoteDatabasing();
  // "RemoteService": the 22 kinds of remote function pools and their
  // document callbacks.
  static std::shared_ptr<RPCProtocol> remoteService();
};

} // namespace Tavik
