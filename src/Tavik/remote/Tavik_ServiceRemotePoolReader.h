#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class ServiceRemoteAttachmentFunctionPool;
class ServiceRemoteFunctionPool;
class StreamReading;

// Reads a pool record written by the pool writers; the prototypes' user types
// are found by runtime id in the registry. The function count comes from
// outside: it is checked against what the stream still holds before room is
// reserved. Stream and registry errors pass out; no partial pool is returned.
namespace ServiceRemoteFunctionPoolReader {
extern const std::string Component;
std::shared_ptr<ServiceRemoteFunctionPool> read(const std::shared_ptr<StreamReading> &stream,
                                                const std::shared_ptr<Definitions const> &definitions);
} // namespace ServiceRemoteFunctionPoolReader

namespace ServiceRemoteAttachmentFunctionPoolReader {
extern const std::string Component;
std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
read(const std::shared_ptr<StreamReading> &stream, const std::shared_ptr<Definitions const> &definitions);
} // namespace ServiceRemoteAttachmentFunctionPoolReader

} // namespace Tavik
