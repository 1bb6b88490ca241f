/*
 * Runs the body of a requested operation and turns its outcome into a packet. Each return function
 * puts the body and the making of its packet into a lambda and gives that to one shared helper,
 * which holds the exception handling. A body that returns gives the packet of its result kind; one
 * that throws an Error or another std::exception gives an error packet instead. The kind chosen
 * must be the one that the reading side expects, such as returnInt64 here and
 * RPCSideClientCall::returnInt64 there. No state is kept between calls.
 */
#include "Tavik_RPCSideServerCall.h"

#include "Tavik_BlobRecords.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_RPCPacketReturnBlob.h"
#include "Tavik_RPCPacketReturnBlobId.h"
#include "Tavik_RPCPacketReturnBlobInfo.h"
#include "Tavik_RPCPacketReturnBlobStatistics.h"
#include "Tavik_RPCPacketReturnBool.h"
#include "Tavik_RPCPacketReturnCommitData.h"
#include "Tavik_RPCPacketReturnCommitHeader.h"
#include "Tavik_RPCPacketReturnCommitSyncData.h"
#include "Tavik_RPCPacketReturnDefinitions.h"
#include "Tavik_RPCPacketReturnDefinitionsExtendInfo.h"
#include "Tavik_RPCPacketReturnInt64.h"
#include "Tavik_RPCPacketReturnOptionalBlob.h"
#include "Tavik_RPCPacketReturnOptionalCommitId.h"
#include "Tavik_RPCPacketReturnOptionalInt64.h"
#include "Tavik_RPCPacketReturnOptionalString.h"
#include "Tavik_RPCPacketReturnSetOfBlobId.h"
#include "Tavik_RPCPacketReturnSetOfCommitId.h"
#include "Tavik_RPCPacketReturnSetOfUUId.h"
#include "Tavik_RPCPacketReturnString.h"
#include "Tavik_RPCPacketReturnUUId.h"
#include "Tavik_RPCPacketReturnVectorOfBlobData.h"
#include "Tavik_RPCPacketReturnVectorOfBlobInfo.h"
#include "Tavik_RPCPacketReturnVectorOfCommitData.h"
#include "Tavik_RPCPacketReturnVectorOfKey.h"
#include "Tavik_RPCPacketReturnVectorOfString.h"
#include "Tavik_RPCPacketReturnVoid.h"
#include "Tavik_RPCPacketThrowError.h"

namespace Tavik {

// Marks the errors that catchError builds. An Error thrown by a body goes into its packet without
// this name being added.
const std::string RPCSideServerCall::Component = "Tavik.RPCSideServerCall";

namespace {

// Takes the work as a callable so that it runs inside the try and not before it. The callable is
// used up before this function returns, which is why the lambdas below can capture by reference.
// Whatever pointer type it gives is converted to the common packet pointer on return.
template <typename Make> std::shared_ptr<RPCPacket> serverCallServe(const Make &make) {
  try {
    // Covers the making of the packet as well as the body, so a std::exception raised while the
    // result is being wrapped also becomes an error packet.
    return make();
  } catch (const Error &error) {
    // Handlers are tried in order, so this one must stay above std::exception: an Error deriving
    // from that class would otherwise be caught there and reduced to its text. An exception thrown
    // while an error packet is being made is not caught by either handler and leaves the function.
    return RPCPacketThrowError::make(error);
  } catch (const std::exception &exception) {
    // The exception is held by reference, so its text is that of the actual derived class and not
    // of a sliced std::exception.
    return RPCPacketThrowError::make(RPCSideServerCall::catchError(exception));
  }
}

} // namespace

// Only the text survives; the C++ type is lost. A body that throws std::runtime_error("disk full")
// gives a basic error with this component and the text "disk full", which the helper above puts
// into the packet.
Error RPCSideServerCall::catchError(const std::exception &exception) {
  return GeneralErrors::basic(Component, exception.what());
}

// An empty std::function throws std::bad_function_call when it is called, which is a
// std::exception, so it too is answered with an error packet. The same goes for the functions
// below.
RPCSideServerCall::Answer RPCSideServerCall::returnVoid(const std::function<void()> &body) {
  return serverCallServe([&] {
    // The body must finish before the packet is made: a void packet tells the reader that the
    // operation succeeded.
    body();
    return RPCPacketReturnVoid::make();
  });
}

// The body is called within the lambda and so within the helper's try. Calling it first and
// capturing the result would let its exceptions escape to the caller. The functions below depend
// on this too.
RPCSideServerCall::Answer RPCSideServerCall::returnBool(const std::function<bool()> &body) {
  return serverCallServe([&] { return RPCPacketReturnBool::make(body()); });
}

RPCSideServerCall::Answer RPCSideServerCall::returnInt64(const std::function<int64_t()> &body) {
  return serverCallServe([&] { return RPCPacketReturnInt64::make(body()); });
}

// A body that returns no value has still succeeded: the answer is an optional packet without a
// number, not an error packet and not a void one.
RPCSideServerCall::Answer
RPCSideServerCall::returnOptionalInt64(const std::function<std::optional<int64_t>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnOptionalInt64::make(body()); });
}

RPCSideServerCall::Answer RPCSideServerCall::returnString(const std::function<std::string()> &body) {
  return serverCallServe([&] { return RPCPacketReturnString::make(body()); });
}

RPCSideServerCall::Answer
RPCSideServerCall::returnOptionalString(const std::function<std::optional<std::string>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnOptionalString::make(body()); });
}

// The vector goes straight from the body into make as a temporary, so no named copy of it is held
// here.
RPCSideServerCall::Answer
RPCSideServerCall::returnVectorOfString(const std::function<std::vector<std::string>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnVectorOfString::make(body()); });
}

RPCSideServerCall::Answer RPCSideServerCall::returnBlobId(const std::function<BlobId()> &body) {
  return serverCallServe([&] { return RPCPacketReturnBlobId::make(body()); });
}

RPCSideServerCall::Answer
RPCSideServerCall::returnSetOfBlobId(const std::function<std::set<BlobId>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnSetOfBlobId::make(body()); });
}

// Having no commit to name is a normal result and travels in this packet; a body that wants to
// report a failure must throw.
RPCSideServerCall::Answer
RPCSideServerCall::returnOptionalCommitId(const std::function<std::optional<CommitId>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnOptionalCommitId::make(body()); });
}

RPCSideServerCall::Answer
RPCSideServerCall::returnSetOfCommitId(const std::function<std::set<CommitId>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnSetOfCommitId::make(body()); });
}

RPCSideServerCall::Answer RPCSideServerCall::returnUUId(const std::function<UUId()> &body) {
  return serverCallServe([&] { return RPCPacketReturnUUId::make(body()); });
}

RPCSideServerCall::Answer RPCSideServerCall::returnSetOfUUId(const std::function<std::set<UUId>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnSetOfUUId::make(body()); });
}

// The pointer is not tested here, so a null one reaches make as it is. Should make throw a
// std::exception over it, the helper answers with an error packet. This holds for the other
// functions whose body returns a shared pointer.
RPCSideServerCall::Answer
RPCSideServerCall::returnDefinitions(const std::function<std::shared_ptr<Definitions const>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnDefinitions::make(body()); });
}

RPCSideServerCall::Answer
RPCSideServerCall::returnDefinitionsExtendInfo(const std::function<Definitions::ExtendInfo()> &body) {
  return serverCallServe([&] { return RPCPacketReturnDefinitionsExtendInfo::make(body()); });
}

RPCSideServerCall::Answer
RPCSideServerCall::returnBlobStatistics(const std::function<std::shared_ptr<BlobStatistics>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnBlobStatistics::make(body()); });
}

RPCSideServerCall::Answer RPCSideServerCall::returnBlob(const std::function<Blob()> &body) {
  return serverCallServe([&] { return RPCPacketReturnBlob::make(body()); });
}

// Keeps an absent blob apart from a blob of zero bytes, which a plain returnBlob could not do.
RPCSideServerCall::Answer
RPCSideServerCall::returnOptionalBlob(const std::function<std::optional<Blob>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnOptionalBlob::make(body()); });
}

RPCSideServerCall::Answer
RPCSideServerCall::returnBlobInfo(const std::function<std::shared_ptr<BlobInfo>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnBlobInfo::make(body()); });
}

RPCSideServerCall::Answer RPCSideServerCall::returnVectorOfBlobInfo(
    const std::function<std::vector<std::shared_ptr<BlobInfo>>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnVectorOfBlobInfo::make(body()); });
}

// Differs from returnVectorOfBlobInfo in the element type and the packet class, so the reader must
// use the function of the same name.
RPCSideServerCall::Answer RPCSideServerCall::returnVectorOfBlobData(
    const std::function<std::vector<std::shared_ptr<BlobData>>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnVectorOfBlobData::make(body()); });
}

RPCSideServerCall::Answer
RPCSideServerCall::returnCommitHeader(const std::function<std::shared_ptr<CommitHeader>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnCommitHeader::make(body()); });
}

RPCSideServerCall::Answer
RPCSideServerCall::returnCommitData(const std::function<std::shared_ptr<CommitData>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnCommitData::make(body()); });
}

// One exception anywhere in the body replaces the whole vector with an error packet; a partly
// filled vector is not sent.
RPCSideServerCall::Answer RPCSideServerCall::returnVectorOfCommitData(
    const std::function<std::vector<std::shared_ptr<CommitData>>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnVectorOfCommitData::make(body()); });
}

RPCSideServerCall::Answer
RPCSideServerCall::returnCommitSyncData(const std::function<std::shared_ptr<CommitSyncData>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnCommitSyncData::make(body()); });
}

// An empty vector is a successful answer, as it is for the other vectors and the sets.
RPCSideServerCall::Answer
RPCSideServerCall::returnVectorOfKey(const std::function<std::vector<Key>()> &body) {
  return serverCallServe([&] { return RPCPacketReturnVectorOfKey::make(body()); });
}

} // namespace Tavik
