#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <string>

namespace Tavik {

// Failures of the message framing.
namespace RPCMessageErrors {

extern const std::string Domain; // "RPCMessageErrors"

// The largest body a frame carries: 2,147,483,647 bytes.
constexpr uint64_t SizeLimit = 2147483647;

// code 0: "message size <size> is greater than <limit> [name].".
Error sizeExceeded(const std::string &component, const std::string &name, uint64_t size, uint64_t limit);

// code 1: the peer closed the connection before a whole message had come;
// "the connection was closed by the peer [name].".
Error peerClosed(const std::string &component, const std::string &name);

// code 2: a connection used in another process than the one that made it
// (after a fork): its stream is shared with the parent, so no message may go
// on it; the message says to connect again in this process.
Error otherProcess(const std::string &component, const std::string &name, int64_t makerPid,
                   int64_t currentPid);

// Throws sizeExceeded(component, name, size, SizeLimit) when size > SizeLimit.
void checkSize(const std::string &component, const std::string &name, uint64_t size);

} // namespace RPCMessageErrors
} // namespace Tavik
