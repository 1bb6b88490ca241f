/*
 * Unpacks the packet that answers a remote call into a plain C++ value or a thrown Error. Each
 * public function names the packet class it expects and passes the answer to one shared helper,
 * which checks the kind and hands back a typed reference; the function then reads the value from
 * it. A null answer or a wrong kind raises an error here. Nothing is converted from one kind to
 * another, so the function called must match the kind that the serving side uses for the
 * operation. No state is kept between calls.
 */
#include "Tavik_RPCSideClientCall.h"

#include "Tavik_BlobRecords.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_ContainerErrors.h"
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
#include "Tavik_RPCPacketReturnOptionalUUId.h"
#include "Tavik_RPCPacketReturnPong.h"
#include "Tavik_RPCPacketReturnSetOfBlobId.h"
#include "Tavik_RPCPacketReturnSetOfCommitId.h"
#include "Tavik_RPCPacketReturnSetOfUUId.h"
#include "Tavik_RPCPacketReturnString.h"
#include "Tavik_RPCPacketReturnUUId.h"
#include "Tavik_RPCPacketReturnValue.h"
#include "Tavik_RPCPacketReturnVectorOfBlobData.h"
#include "Tavik_RPCPacketReturnVectorOfBlobInfo.h"
#include "Tavik_RPCPacketReturnVectorOfCommitData.h"
#include "Tavik_RPCPacketReturnVectorOfKey.h"
#include "Tavik_RPCPacketReturnVectorOfString.h"
#include "Tavik_RPCPacketReturnVoid.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocolErrors.h"

namespace Tavik {

// Both errors that the helper below raises itself name this component. An error that arrives
// inside an answer is thrown as it came, without this name being added.
const std::string RPCSideClientCall::Component = "Tavik.RPCSideClientCall";

namespace {

// The answer as the expected kind P, or the error it carries thrown, or the
// protocol error for any other kind.
template <typename P>
P &clientCallExpect(const std::shared_ptr<RPCPacket> &answer, const char *expectedName) {
  // This test has to come first: dynamic_cast turns a null pointer into null, so a null answer
  // would otherwise fail both casts and then be dereferenced for its name in the last line.
  if (!answer) {
    throw ContainerErrors::unexpectedNullValue(RPCSideClientCall::Component, expectedName);
  }
  // The reference points into the packet that the answer owns, so it is valid only while a shared
  // pointer holds that packet. The functions below use it within one statement and return by
  // value.
  if (auto *expected = dynamic_cast<P *>(answer.get())) {
    return *expected;
  }
  // An error packet is a legal answer to every call below, whatever value the call expects, so it
  // is told apart from a wrong kind.
  if (auto *error = dynamic_cast<RPCPacketThrowError *>(answer.get())) {
    // A separate Error object is thrown, so the exception stays valid when the answer and its
    // packet are released during unwinding.
    throw Error(error->error());
  }
  // Reached when both casts give null. For example, returnBool given a ReturnInt64 packet reports
  // the packet's own name against "ReturnBool". The expected name is plain text that the compiler
  // does not compare with P, so a new function must keep the two in step.
  throw RPCProtocolErrors::unexpectedReturnPacket(RPCSideClientCall::Component, answer->name(), expectedName);
}

} // namespace

// The reference is dropped because only the kind matters: a normal return means that the pong
// arrived.
void RPCSideClientCall::returnPong(const Answer &answer) {
  clientCallExpect<RPCPacketReturnPong>(answer, "ReturnPong");
}

// Needed even though there is no result to read, since this check is what brings a failure of the
// operation to the caller as an exception.
void RPCSideClientCall::returnVoid(const Answer &answer) {
  clientCallExpect<RPCPacketReturnVoid>(answer, "ReturnVoid");
}

// False is an ordinary result; a failed call throws and does not show up as false.
bool RPCSideClientCall::returnBool(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnBool>(answer, "ReturnBool").value();
}

int64_t RPCSideClientCall::returnInt64(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnInt64>(answer, "ReturnInt64").value();
}

// The optional has a packet class of its own, so the operation must be served with
// returnOptionalInt64 and not with returnInt64.
std::optional<int64_t> RPCSideClientCall::returnOptionalInt64(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnOptionalInt64>(answer, "ReturnOptionalInt64").value();
}

// The text is moved out of the packet, so an answer should be read once: a second call would still
// pass the kind check but could not count on finding the text.
std::string RPCSideClientCall::returnString(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnString>(answer, "ReturnString").takeValue();
}

// An absent string and an empty one stay distinct here, and neither is an error.
std::optional<std::string> RPCSideClientCall::returnOptionalString(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnOptionalString>(answer, "ReturnOptionalString").takeValue();
}

std::vector<std::string> RPCSideClientCall::returnVectorOfString(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnVectorOfString>(answer, "ReturnVectorOfString").takeValue();
}

BlobId RPCSideClientCall::returnBlobId(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnBlobId>(answer, "ReturnBlobId").value();
}

// The const in Answer applies to the shared pointer and not to the packet, which is why the set
// can be moved out through it.
std::set<BlobId> RPCSideClientCall::returnSetOfBlobId(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnSetOfBlobId>(answer, "ReturnSetOfBlobId").takeValue();
}

std::optional<CommitId> RPCSideClientCall::returnOptionalCommitId(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnOptionalCommitId>(answer, "ReturnOptionalCommitId").value();
}

std::set<CommitId> RPCSideClientCall::returnSetOfCommitId(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnSetOfCommitId>(answer, "ReturnSetOfCommitId").takeValue();
}

UUId RPCSideClientCall::returnUUId(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnUUId>(answer, "ReturnUUId").value();
}

std::optional<UUId> RPCSideClientCall::returnOptionalUUId(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnOptionalUUId>(answer, "ReturnOptionalUUId").value();
}

std::set<UUId> RPCSideClientCall::returnSetOfUUId(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnSetOfUUId>(answer, "ReturnSetOfUUId").takeValue();
}

// The result shares ownership, so the definitions outlive the packet they came in.
std::shared_ptr<Definitions const> RPCSideClientCall::returnDefinitions(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnDefinitions>(answer, "ReturnDefinitions").value();
}

Definitions::ExtendInfo RPCSideClientCall::returnDefinitionsExtendInfo(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnDefinitionsExtendInfo>(answer, "ReturnDefinitionsExtendInfo")
      .value();
}

// The helper's null test covers the packet and not its content: the pointer inside is passed on as
// it is, as in the other functions that return a single shared pointer.
std::shared_ptr<BlobStatistics> RPCSideClientCall::returnBlobStatistics(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnBlobStatistics>(answer, "ReturnBlobStatistics").value();
}

Blob RPCSideClientCall::returnBlob(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnBlob>(answer, "ReturnBlob").takeValue();
}

std::optional<Blob> RPCSideClientCall::returnOptionalBlob(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnOptionalBlob>(answer, "ReturnOptionalBlob").takeValue();
}

std::shared_ptr<BlobInfo> RPCSideClientCall::returnBlobInfo(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnBlobInfo>(answer, "ReturnBlobInfo").value();
}

// The elements are shared pointers, so no BlobInfo is copied.
std::vector<std::shared_ptr<BlobInfo>> RPCSideClientCall::returnVectorOfBlobInfo(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnVectorOfBlobInfo>(answer, "ReturnVectorOfBlobInfo").takeValue();
}

std::vector<std::shared_ptr<BlobData>> RPCSideClientCall::returnVectorOfBlobData(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnVectorOfBlobData>(answer, "ReturnVectorOfBlobData").takeValue();
}

std::shared_ptr<CommitHeader> RPCSideClientCall::returnCommitHeader(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnCommitHeader>(answer, "ReturnCommitHeader").value();
}

std::shared_ptr<CommitData> RPCSideClientCall::returnCommitData(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnCommitData>(answer, "ReturnCommitData").value();
}

std::vector<std::shared_ptr<CommitData>> RPCSideClientCall::returnVectorOfCommitData(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnVectorOfCommitData>(answer, "ReturnVectorOfCommitData").takeValue();
}

std::shared_ptr<CommitSyncData> RPCSideClientCall::returnCommitSyncData(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnCommitSyncData>(answer, "ReturnCommitSyncData").value();
}

std::vector<Key> RPCSideClientCall::returnVectorOfKey(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnVectorOfKey>(answer, "ReturnVectorOfKey").takeValue();
}

// Has the same signature as returnBlob but expects another packet class, so swapping the two
// compiles and shows up only when an answer arrives.
Blob RPCSideClientCall::returnValue(const Answer &answer) {
  return clientCallExpect<RPCPacketReturnValue>(answer, "ReturnValue").takeValue();
}

} // namespace Tavik
