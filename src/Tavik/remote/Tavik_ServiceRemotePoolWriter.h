#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class ServiceRemoteAttachmentFunctionPool;
class ServiceRemoteFunctionPool;
class StreamWriting;

// The stream record of a pool: uuid, name, documentation, the function count,
// then per function its documentation and prototype (an attachment function
// its isMutable flag first). The stream's codec decides the bytes.
namespace ServiceRemoteFunctionPoolWriter {
extern const std::string Component;
void write(const std::shared_ptr<ServiceRemoteFunctionPool const> &pool,
           const std::shared_ptr<StreamWriting> &stream);
} // namespace ServiceRemoteFunctionPoolWriter

namespace ServiceRemoteAttachmentFunctionPoolWriter {
extern const std::string Component;
void write(const std::shared_ptr<ServiceRemoteAttachmentFunctionPool const> &pool,
           const std::shared_ptr<StreamWriting> &stream);
} // namespace ServiceRemoteAttachmentFunctionPoolWriter

} // namespace Tavik
