/*
 * Writes a pool to a stream and reads it back, with one template for each direction and one small
 * struct per pool kind for the part that differs. The public write and read functions only choose
 * the struct and pass the component that errors name. Fields are read in the order in which they
 * were written, so a change to either template or to an entry's layout needs the matching change
 * on the other side.
 */
#include "Tavik_ContainerErrors.h"
#include "Tavik_DefinitionsHelper.h"
#include "Tavik_FunctionPrototypeReader.h"
#include "Tavik_FunctionPrototypeWriter.h"
#include "Tavik_ServiceRemoteAttachmentFunctionPool.h"
#include "Tavik_ServiceRemoteFunctionPool.h"
#include "Tavik_ServiceRemotePoolReader.h"
#include "Tavik_ServiceRemotePoolWriter.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const std::string ServiceRemoteFunctionPoolWriter::Component = "Tavik.ServiceRemoteFunctionPoolWriter";
const std::string ServiceRemoteAttachmentFunctionPoolWriter::Component =
    "Tavik.ServiceRemoteAttachmentFunctionPoolWriter";
const std::string ServiceRemoteFunctionPoolReader::Component = "Tavik.ServiceRemoteFunctionPoolReader";
const std::string ServiceRemoteAttachmentFunctionPoolReader::Component =
    "Tavik.ServiceRemoteAttachmentFunctionPoolReader";

namespace {

// The function entry of each pool kind: what comes before the documentation
// and how a function is built from what was read.
struct ServiceRemotePoolStreamPlain {
  using Pool = ServiceRemoteFunctionPool;
  using Function = ServiceRemoteFunctionPoolFunction;
  // documentation and a prototype take at least a string length each
  static constexpr uint64_t MinEntryBytes = 2;
  // A plain entry has nothing ahead of its documentation; the empty body lets the write loop treat
  // both kinds alike.
  static void writeHead(const Function &, StreamWriting &) {}
  // stream and shared are the same object: the reference serves direct reads, the shared pointer
  // is what FunctionPrototypeReader takes.
  static std::shared_ptr<Function> read(StreamReading &stream, const std::shared_ptr<StreamReading> &shared,
                                        const std::shared_ptr<Definitions const> &definitions,
                                        const std::string &component) {
    // Documentation and prototype are read in statements of their own because C++ leaves the
    // evaluation order of function arguments open. Inside the make call, the prototype could be
    // read first.
    auto documentation = DefinitionsHelper::readText(stream, component, "read");
    auto prototype = FunctionPrototypeReader::read(shared, definitions);
    return Function::make(std::move(prototype), std::move(documentation));
  }
};

struct ServiceRemotePoolStreamAttachment {
  using Pool = ServiceRemoteAttachmentFunctionPool;
  using Function = ServiceRemoteAttachmentFunctionPoolFunction;
  // and the isMutable flag
  static constexpr uint64_t MinEntryBytes = 3;
  static void writeHead(const Function &function, StreamWriting &stream) {
    stream.writeBool(function.isMutable());
  }
  static std::shared_ptr<Function> read(StreamReading &stream, const std::shared_ptr<StreamReading> &shared,
                                        const std::shared_ptr<Definitions const> &definitions,
                                        const std::string &component) {
    // The flag leads the entry, as writeHead puts it before the documentation.
    const bool isMutable = stream.readBool();
    auto documentation = DefinitionsHelper::readText(stream, component, "read");
    auto prototype = FunctionPrototypeReader::read(shared, definitions);
    return Function::make(isMutable, std::move(prototype), std::move(documentation));
  }
};

template <class Kind>
void writeServiceRemotePool(const std::shared_ptr<typename Kind::Pool const> &pool,
                            const std::shared_ptr<StreamWriting> &stream, const std::string &component) {
  // Both pointers are tested before the first write, so a null pool leaves the stream untouched.
  if (!pool || !stream) {
    throw ContainerErrors::unexpectedNullValue(component, "write");
  }
  stream->writeUUId(pool->uuid());
  stream->writeString(pool->name());
  stream->writeString(pool->documentation());
  // Goes out before the entries, since the reader has no other way to know how many follow.
  stream->writeUInt64(pool->functions().size());
  for (const auto &function : pool->functions()) {
    Kind::writeHead(*function, *stream);
    stream->writeString(function->documentation());
    FunctionPrototypeWriter::write(function->prototype(), stream);
  }
}

template <class Kind>
std::shared_ptr<typename Kind::Pool>
readServiceRemotePool(const std::shared_ptr<StreamReading> &stream,
                      const std::shared_ptr<Definitions const> &definitions, const std::string &component) {
  if (!stream || !definitions) {
    throw ContainerErrors::unexpectedNullValue(component, "read");
  }
  const UUId uuid = stream->readUUId();
  auto name = DefinitionsHelper::readText(*stream, component, "read");
  auto documentation = DefinitionsHelper::readText(*stream, component, "read");
  const uint64_t count = stream->readUInt64();
  // Refuses a count that the rest of the stream cannot hold: 1000 plain functions need at least
  // 1000 * 2 = 2000 bytes, 1000 attachment functions 3000. It must precede the reserve, or a wrong
  // count would decide how much memory is requested.
  StreamReadingHelper::checkCount(*stream, count, Kind::MinEntryBytes, component, "read");
  typename Kind::Pool::Functions functions;
  // Sets capacity only; the loop below still reads exactly count entries.
  functions.reserve(StreamReadingHelper::reservable(*stream, count, Kind::MinEntryBytes));
  for (uint64_t i = 0; i < count; ++i) {
    functions.push_back(Kind::read(*stream, stream, definitions, component));
  }
  // The name index is not part of the record; it is built anew when make constructs the pool.
  return Kind::Pool::make(uuid, std::move(name), std::move(functions), std::move(documentation));
}

} // namespace

void ServiceRemoteFunctionPoolWriter::write(const std::shared_ptr<ServiceRemoteFunctionPool const> &pool,
                                            const std::shared_ptr<StreamWriting> &stream) {
  writeServiceRemotePool<ServiceRemotePoolStreamPlain>(pool, stream, Component);
}

void ServiceRemoteAttachmentFunctionPoolWriter::write(
    const std::shared_ptr<ServiceRemoteAttachmentFunctionPool const> &pool,
    const std::shared_ptr<StreamWriting> &stream) {
  writeServiceRemotePool<ServiceRemotePoolStreamAttachment>(pool, stream, Component);
}

std::shared_ptr<ServiceRemoteFunctionPool>
ServiceRemoteFunctionPoolReader::read(const std::shared_ptr<StreamReading> &stream,
                                      const std::shared_ptr<Definitions const> &definitions) {
  return readServiceRemotePool<ServiceRemotePoolStreamPlain>(stream, definitions, Component);
}

std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
ServiceRemoteAttachmentFunctionPoolReader::read(const std::shared_ptr<StreamReading> &stream,
                                                const std::shared_ptr<Definitions const> &definitions) {
  return readServiceRemotePool<ServiceRemotePoolStreamAttachment>(stream, definitions, Component);
}

} // namespace Tavik
