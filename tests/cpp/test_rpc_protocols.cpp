// The two storage protocols: their kinds in registration order, their
// membership queries, and a connection of one receiving a kind it lacks.
#include "Tavik_RPCConnection.h"
#include "Tavik_RPCMessageReader.h"
#include "Tavik_RPCPacketCallBeginTransaction.h"
#include "Tavik_RPCPacketCallBlob.h"
#include "Tavik_RPCPacketCallBlobDatas.h"
#include "Tavik_RPCPacketCallBlobIds.h"
#include "Tavik_RPCPacketCallBlobInfo.h"
#include "Tavik_RPCPacketCallBlobInfos.h"
#include "Tavik_RPCPacketCallBlobRead.h"
#include "Tavik_RPCPacketCallBlobStatistics.h"
#include "Tavik_RPCPacketCallBlobStreamClose.h"
#include "Tavik_RPCPacketCallBlobStreamCreate.h"
#include "Tavik_RPCPacketCallBlobStreamDelete.h"
#include "Tavik_RPCPacketCallBlobStreamWrite.h"
#include "Tavik_RPCPacketCallChildrenCommitIds.h"
#include "Tavik_RPCPacketCallCodecName.h"
#include "Tavik_RPCPacketCallCommit.h"
#include "Tavik_RPCPacketCallCommitData.h"
#include "Tavik_RPCPacketCallCommitDataAll.h"
#include "Tavik_RPCPacketCallCommitDatas.h"
#include "Tavik_RPCPacketCallCommitExists.h"
#include "Tavik_RPCPacketCallCommitHeader.h"
#include "Tavik_RPCPacketCallCommitIds.h"
#include "Tavik_RPCPacketCallCommitSyncData.h"
#include "Tavik_RPCPacketCallCreateBlob.h"
#include "Tavik_RPCPacketCallCreateBlobWithId.h"
#include "Tavik_RPCPacketCallCreateBlobs.h"
#include "Tavik_RPCPacketCallCreateCommitData.h"
#include "Tavik_RPCPacketCallCreateZeroBlob.h"
#include "Tavik_RPCPacketCallDataVersion.h"
#include "Tavik_RPCPacketCallDatabases.h"
#include "Tavik_RPCPacketCallDefinitions.h"
#include "Tavik_RPCPacketCallDefinitionsHexDigest.h"
#include "Tavik_RPCPacketCallDelBlob.h"
#include "Tavik_RPCPacketCallDelInAttachment.h"
#include "Tavik_RPCPacketCallDeleteCommit.h"
#include "Tavik_RPCPacketCallDocumentation.h"
#include "Tavik_RPCPacketCallDownloadData.h"
#include "Tavik_RPCPacketCallExtendDefinitions.h"
#include "Tavik_RPCPacketCallFirstCommitId.h"
#include "Tavik_RPCPacketCallFreezeBlob.h"
#include "Tavik_RPCPacketCallGetDatabase.h"
#include "Tavik_RPCPacketCallGetInAttachment.h"
#include "Tavik_RPCPacketCallHasInAttachment.h"
#include "Tavik_RPCPacketCallHeadCommitIds.h"
#include "Tavik_RPCPacketCallInTransaction.h"
#include "Tavik_RPCPacketCallKeysInAttachment.h"
#include "Tavik_RPCPacketCallLastCommitId.h"
#include "Tavik_RPCPacketCallNephewCommitIds.h"
#include "Tavik_RPCPacketCallPath.h"
#include "Tavik_RPCPacketCallPing.h"
#include "Tavik_RPCPacketCallReadBlob.h"
#include "Tavik_RPCPacketCallResetCommits.h"
#include "Tavik_RPCPacketCallRollback.h"
#include "Tavik_RPCPacketCallSetDatabase.h"
#include "Tavik_RPCPacketCallSetInAttachment.h"
#include "Tavik_RPCPacketCallUUId.h"
#include "Tavik_RPCPacketCallUnknownBlobIds.h"
#include "Tavik_RPCPacketCallUnsetDatabase.h"
#include "Tavik_RPCPacketCallUploadData.h"
#include "Tavik_RPCPacketCallWriteBlob.h"
#include "Tavik_RPCPacketEncoder.h"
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
#include "Tavik_RPCProtocol.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_RPCSideClientCall.h"
#include "Tavik_Socket.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace test_rpc_protocols {

using namespace Tavik;
using TestSupport::expectError;

// The name of every storage kind, by packet id.
const std::map<UUId, std::string> &names() {
  // Built on the first call, once the tests are running, so the PacketId values are not read
  // during static initialization; later calls return the same map. The strings are this test's own
  // labels. Two differ from their class names: RPCPacketCallHeadCommitIds is "CallCommitHeadIds"
  // and RPCPacketCallCreateCommitData is "CreateCommitData". There are 88 entries, one for each
  // kind found in either expected list: 73 + 57 - 42 shared. A kind added to a protocol needs a
  // row here as well as a line in that protocol's list.
  static const std::map<UUId, std::string> table = {
      {RPCPacketCallBeginTransaction::PacketId, "CallBeginTransaction"},
      {RPCPacketCallBlob::PacketId, "CallBlob"},
      {RPCPacketCallBlobDatas::PacketId, "CallBlobDatas"},
      {RPCPacketCallBlobIds::PacketId, "CallBlobIds"},
      {RPCPacketCallBlobInfo::PacketId, "CallBlobInfo"},
      {RPCPacketCallBlobInfos::PacketId, "CallBlobInfos"},
      {RPCPacketCallBlobRead::PacketId, "CallBlobRead"},
      {RPCPacketCallBlobStatistics::PacketId, "CallBlobStatistics"},
      {RPCPacketCallBlobStreamClose::PacketId, "CallBlobStreamClose"},
      {RPCPacketCallBlobStreamCreate::PacketId, "CallBlobStreamCreate"},
      {RPCPacketCallBlobStreamDelete::PacketId, "CallBlobStreamDelete"},
      {RPCPacketCallBlobStreamWrite::PacketId, "CallBlobStreamWrite"},
      {RPCPacketCallChildrenCommitIds::PacketId, "CallChildrenCommitIds"},
      {RPCPacketCallCodecName::PacketId, "CallCodecName"},
      {RPCPacketCallCommit::PacketId, "CallCommit"},
      {RPCPacketCallCommitData::PacketId, "CallCommitData"},
      {RPCPacketCallCommitDataAll::PacketId, "CallCommitDataAll"},
      {RPCPacketCallCommitDatas::PacketId, "CallCommitDatas"},
      {RPCPacketCallCommitExists::PacketId, "CallCommitExists"},
      {RPCPacketCallHeadCommitIds::PacketId, "CallCommitHeadIds"},
      {RPCPacketCallCommitHeader::PacketId, "CallCommitHeader"},
      {RPCPacketCallCommitIds::PacketId, "CallCommitIds"},
      {RPCPacketCallCommitSyncData::PacketId, "CallCommitSyncData"},
      {RPCPacketCallCreateBlob::PacketId, "CallCreateBlob"},
      {RPCPacketCallCreateBlobWithId::PacketId, "CallCreateBlobWithId"},
      {RPCPacketCallCreateBlobs::PacketId, "CallCreateBlobs"},
      {RPCPacketCallCreateZeroBlob::PacketId, "CallCreateZeroBlob"},
      {RPCPacketCallDataVersion::PacketId, "CallDataVersion"},
      {RPCPacketCallDatabases::PacketId, "CallDatabases"},
      {RPCPacketCallDefinitions::PacketId, "CallDefinitions"},
      {RPCPacketCallDefinitionsHexDigest::PacketId, "CallDefinitionsHexDigest"},
      {RPCPacketCallDelBlob::PacketId, "CallDelBlob"},
      {RPCPacketCallDelInAttachment::PacketId, "CallDelInAttachment"},
      {RPCPacketCallDeleteCommit::PacketId, "CallDeleteCommit"},
      {RPCPacketCallDocumentation::PacketId, "CallDocumentation"},
      {RPCPacketCallDownloadData::PacketId, "CallDownloadData"},
      {RPCPacketCallExtendDefinitions::PacketId, "CallExtendDefinitions"},
      {RPCPacketCallFirstCommitId::PacketId, "CallFirstCommitId"},
      {RPCPacketCallFreezeBlob::PacketId, "CallFreezeBlob"},
      {RPCPacketCallGetDatabase::PacketId, "CallGetDatabase"},
      {RPCPacketCallGetInAttachment::PacketId, "CallGetInAttachment"},
      {RPCPacketCallHasInAttachment::PacketId, "CallHasInAttachment"},
      {RPCPacketCallInTransaction::PacketId, "CallInTransaction"},
      {RPCPacketCallKeysInAttachment::PacketId, "CallKeysInAttachment"},
      {RPCPacketCallLastCommitId::PacketId, "CallLastCommitId"},
      {RPCPacketCallNephewCommitIds::PacketId, "CallNephewCommitIds"},
      {RPCPacketCallPath::PacketId, "CallPath"},
      {RPCPacketCallPing::PacketId, "CallPing"},
      {RPCPacketCallReadBlob::PacketId, "CallReadBlob"},
      {RPCPacketCallResetCommits::PacketId, "CallResetCommits"},
      {RPCPacketCallRollback::PacketId, "CallRollback"},
      {RPCPacketCallSetDatabase::PacketId, "CallSetDatabase"},
      {RPCPacketCallSetInAttachment::PacketId, "CallSetInAttachment"},
      {RPCPacketCallUUId::PacketId, "CallUUId"},
      {RPCPacketCallUnknownBlobIds::PacketId, "CallUnknownBlobIds"},
      {RPCPacketCallUnsetDatabase::PacketId, "CallUnsetDatabase"},
      {RPCPacketCallUploadData::PacketId, "CallUploadData"},
      {RPCPacketCallWriteBlob::PacketId, "CallWriteBlob"},
      {RPCPacketCallCreateCommitData::PacketId, "CreateCommitData"},
      {RPCPacketReturnBlob::PacketId, "ReturnBlob"},
      {RPCPacketReturnBlobId::PacketId, "ReturnBlobId"},
      {RPCPacketReturnBlobInfo::PacketId, "ReturnBlobInfo"},
      {RPCPacketReturnBlobStatistics::PacketId, "ReturnBlobStatistics"},
      {RPCPacketReturnBool::PacketId, "ReturnBool"},
      {RPCPacketReturnCommitData::PacketId, "ReturnCommitData"},
      {RPCPacketReturnCommitHeader::PacketId, "ReturnCommitHeader"},
      {RPCPacketReturnCommitSyncData::PacketId, "ReturnCommitSyncData"},
      {RPCPacketReturnDefinitions::PacketId, "ReturnDefinitions"},
      {RPCPacketReturnDefinitionsExtendInfo::PacketId, "ReturnDefinitionsExtendInfo"},
      {RPCPacketReturnInt64::PacketId, "ReturnInt64"},
      {RPCPacketReturnOptionalBlob::PacketId, "ReturnOptionalBlob"},
      {RPCPacketReturnOptionalCommitId::PacketId, "ReturnOptionalCommitId"},
      {RPCPacketReturnOptionalInt64::PacketId, "ReturnOptionalInt64"},
      {RPCPacketReturnOptionalString::PacketId, "ReturnOptionalString"},
      {RPCPacketReturnOptionalUUId::PacketId, "ReturnOptionalUUId"},
      {RPCPacketReturnPong::PacketId, "ReturnPong"},
      {RPCPacketReturnSetOfBlobId::PacketId, "ReturnSetOfBlobId"},
      {RPCPacketReturnSetOfCommitId::PacketId, "ReturnSetOfCommitId"},
      {RPCPacketReturnSetOfUUId::PacketId, "ReturnSetOfUUId"},
      {RPCPacketReturnString::PacketId, "ReturnString"},
      {RPCPacketReturnUUId::PacketId, "ReturnUUId"},
      {RPCPacketReturnVectorOfBlobData::PacketId, "ReturnVectorOfBlobData"},
      {RPCPacketReturnVectorOfBlobInfo::PacketId, "ReturnVectorOfBlobInfo"},
      {RPCPacketReturnVectorOfCommitData::PacketId, "ReturnVectorOfCommitData"},
      {RPCPacketReturnVectorOfKey::PacketId, "ReturnVectorOfKey"},
      {RPCPacketReturnVectorOfString::PacketId, "ReturnVectorOfString"},
      {RPCPacketReturnVoid::PacketId, "ReturnVoid"},
      {RPCPacketThrowError::PacketId, "ThrowError"},
  };
  return table;
}

// Turns a protocol's ids into labels in the order packetIds() yields them, without sorting or
// removing repeats, so one vector comparison checks content, order and duplicates together.
std::vector<std::string> namesOf(const std::shared_ptr<RPCProtocol> &protocol) {
  std::vector<std::string> result;
  for (const UUId &id : protocol->packetIds()) {
    // find is used because the map is const, where operator[] does not compile, and because at()
    // would throw on an unlisted id and hide the rest of the list.
    auto found = names().find(id);
    // An id without a row becomes its GUID text rather than being skipped. The result then has as
    // many elements as packetIds(), and an unlisted kind can be recognised in the failure output.
    result.push_back(found == names().end() ? id.curlyBracedGuidString() : found->second);
  }
  return result;
}

// Pins both protocols in full: their names, the exact sequence of kinds, the sizes of the lists
// and how far the two overlap. Moving a registration fails this test even if the set of kinds is
// unchanged.
TEST(RPCProtocols, KindsInRegistrationOrder) {
  // Position matters here. ReturnSetOfBlobId, for example, stands among the general return kinds
  // in this list but after the blob calls in documentKinds, so neither list can be derived by
  // filtering the other. 31 of these kinds are absent from the document protocol, among them the
  // ping, upload and download calls and the ones about commit ids and commit data.
  const std::vector<std::string> commitKinds = {
      "ThrowError",
      "CallDownloadData",
      "CallPing",
      "CallUploadData",
      "ReturnPong",
      "ReturnBlob",
      "ReturnBool",
      "ReturnInt64",
      "ReturnOptionalBlob",
      "ReturnOptionalInt64",
      "ReturnOptionalUUId",
      "ReturnSetOfBlobId",
      "ReturnSetOfUUId",
      "ReturnString",
      "ReturnUUId",
      "ReturnVoid",
      "CallBeginTransaction",
      "CallCommit",
      "CallRollback",
      "CallInTransaction",
      "CallDataVersion",
      "CallPath",
      "CallCodecName",
      "CallDocumentation",
      "CallUUId",
      "CallDefinitions",
      "CallDefinitionsHexDigest",
      "CallExtendDefinitions",
      "ReturnDefinitions",
      "ReturnDefinitionsExtendInfo",
      "CallBlob",
      "CallBlobDatas",
      "CallBlobIds",
      "CallBlobInfo",
      "CallBlobInfos",
      "CallBlobRead",
      "CallBlobStatistics",
      "CallBlobStreamClose",
      "CallBlobStreamCreate",
      "CallBlobStreamDelete",
      "CallBlobStreamWrite",
      "CallCreateBlobWithId",
      "CallCreateBlobs",
      "CallCreateZeroBlob",
      "CallFreezeBlob",
      "CallReadBlob",
      "CallUnknownBlobIds",
      "CallWriteBlob",
      "ReturnBlobInfo",
      "ReturnBlobStatistics",
      "ReturnVectorOfBlobData",
      "ReturnVectorOfBlobInfo",
      "CallChildrenCommitIds",
      "CallCommitData",
      "CallCommitDataAll",
      "CallCommitDatas",
      "CallCommitExists",
      "CallCommitHeader",
      "CallCommitIds",
      "CallCommitSyncData",
      "CreateCommitData",
      "CallDeleteCommit",
      "CallFirstCommitId",
      "CallCommitHeadIds",
      "CallLastCommitId",
      "CallNephewCommitIds",
      "CallResetCommits",
      "ReturnCommitData",
      "ReturnCommitHeader",
      "ReturnCommitSyncData",
      "ReturnOptionalCommitId",
      "ReturnSetOfCommitId",
      "ReturnVectorOfCommitData",
  };
  // 15 of these kinds are absent from the commit protocol: the four database calls, the five
  // attachment calls, CallCreateBlob, CallDelBlob, ReturnBlobId, ReturnOptionalString,
  // ReturnVectorOfKey and ReturnVectorOfString.
  const std::vector<std::string> documentKinds = {
      "ThrowError",
      "ReturnBlob",
      "ReturnBlobId",
      "ReturnBool",
      "ReturnInt64",
      "ReturnOptionalBlob",
      "ReturnOptionalInt64",
      "ReturnOptionalString",
      "ReturnSetOfUUId",
      "ReturnString",
      "ReturnUUId",
      "ReturnVectorOfKey",
      "ReturnVectorOfString",
      "ReturnVoid",
      "CallDatabases",
      "CallSetDatabase",
      "CallGetDatabase",
      "CallUnsetDatabase",
      "CallBeginTransaction",
      "CallCommit",
      "CallRollback",
      "CallInTransaction",
      "CallDataVersion",
      "CallPath",
      "CallCodecName",
      "CallDocumentation",
      "CallUUId",
      "CallDefinitions",
      "CallDefinitionsHexDigest",
      "CallExtendDefinitions",
      "ReturnDefinitions",
      "ReturnDefinitionsExtendInfo",
      "CallBlob",
      "CallBlobIds",
      "CallBlobInfo",
      "CallBlobInfos",
      "CallBlobRead",
      "CallBlobStatistics",
      "CallBlobStreamClose",
      "CallBlobStreamCreate",
      "CallBlobStreamDelete",
      "CallBlobStreamWrite",
      "CallCreateBlob",
      "CallCreateZeroBlob",
      "CallDelBlob",
      "CallFreezeBlob",
      "CallReadBlob",
      "CallWriteBlob",
      "ReturnBlobInfo",
      "ReturnBlobStatistics",
      "ReturnSetOfBlobId",
      "ReturnVectorOfBlobInfo",
      "CallDelInAttachment",
      "CallGetInAttachment",
      "CallHasInAttachment",
      "CallKeysInAttachment",
      "CallSetInAttachment",
  };
  auto commit = RPCProtocols::remoteCommitDatabasing();
  auto document = RPCProtocols::remoteDatabasing();
  // The names are compared as literal text, so renaming a protocol has to be done here too.
  EXPECT_EQ(commit->name(), "RemoteCommitDatabasing");
  EXPECT_EQ(document->name(), "RemoteDatabasing");
  // gtest compares the vectors element by element and reports the first index that differs, which
  // points at the registration that moved, went missing or was added.
  EXPECT_EQ(namesOf(commit), commitKinds);
  EXPECT_EQ(namesOf(document), documentKinds);
  // The sizes are written out so that a change made to a protocol and its list together still has
  // to be confirmed here. They also feed the sum behind the names() table: 73 + 57 - 42 = 88.
  EXPECT_EQ(commitKinds.size(), 73u);
  EXPECT_EQ(documentKinds.size(), 57u);
  // Counts the overlap by walking one protocol's ids and asking the other through queryId, so the
  // lookup is checked against the listing instead of comparing two lists of strings.
  size_t shared = 0;
  for (const UUId &id : commit->packetIds()) {
    shared += document->queryId(id) ? 1 : 0;
  }
  // 42 shared kinds leave 73 - 42 = 31 that are found in the commit protocol alone and 57 - 42 =
  // 15 that are found in the document protocol alone.
  EXPECT_EQ(shared, 42u);
  // every storage kind is in at least one of them
  for (const auto &[id, name] : names()) {
    // This closes the other direction. The list comparisons would show a registered kind that has
    // no row in names(), while this shows a row whose kind is registered nowhere. The label is
    // streamed because the loop gives no other hint of which row failed.
    EXPECT_TRUE(commit->queryId(id) || document->queryId(id)) << name;
  }
}

// Checks queryId by itself on a few chosen ids, covering the four possible outcomes: in both
// protocols, in the first alone, in the second alone, and in neither.
TEST(RPCProtocols, Queries) {
  struct Row {
    // The id to look up, followed by the answer expected from the commit protocol and the one
    // expected from the document protocol.
    UUId id;
    bool commit;
    bool document;
  };
  // Two rows expect false twice: a default-constructed UUId, and RPCPacketReturnValue, a real
  // packet class that neither protocol registers, which is also why names() has no row for it.
  // CallCreateBlob and CallCreateBlobWithId are listed as a pair because each belongs to a
  // different protocol and they are easy to mix up.
  const std::vector<Row> rows = {
      {RPCPacketCallPing::PacketId, true, false},
      {RPCPacketThrowError::PacketId, true, true},
      {UUId(), false, false},
      {RPCPacketCallSetInAttachment::PacketId, false, true},
      {RPCPacketCallCreateBlob::PacketId, false, true},
      {RPCPacketCallCreateBlobWithId::PacketId, true, false},
      {RPCPacketReturnValue::PacketId, false, false},
      {RPCPacketCallBeginTransaction::PacketId, true, true},
  };
  auto commit = RPCProtocols::remoteCommitDatabasing();
  auto document = RPCProtocols::remoteDatabasing();
  for (const auto &row : rows) {
    // The rows carry no description, so the GUID is what identifies a failing one.
    SCOPED_TRACE(row.id.curlyBracedGuidString());
    EXPECT_EQ(commit->queryId(row.id), row.commit);
    EXPECT_EQ(document->queryId(row.id), row.document);
  }
  // each call builds a new protocol with the same contents
  auto again = RPCProtocols::remoteCommitDatabasing();
  // These are shared pointers, so the comparison is between addresses. Since commit is still held
  // here, the new protocol cannot have been given the same memory, and a difference really means a
  // second object.
  EXPECT_NE(again, commit);
  // Equal id sequences show that building a protocol twice gives the same kinds in the same order,
  // which two ends that each build their own depend on.
  EXPECT_EQ(again->packetIds(), commit->packetIds());
  // The temporary lives until the end of the whole expression and document is still held, so this
  // address comparison is just as reliable.
  EXPECT_NE(RPCProtocols::remoteDatabasing(), document);
}

std::string portOf(const std::string &address) { return address.substr(address.rfind(':') + 1); }

// A "RemoteDatabasing" connection answered with ReturnPong, a kind its protocol lacks.
TEST(RPCProtocols, DocumentConnectionReceivingPong) {
  // Port "0" lets the system pick a free port, so parallel runs do not collide. The number it
  // picked is read back through sockname().
  auto listener = Socket::makePassiveInet("127.0.0.1", "0");
  listener->listen(1);
  // Connecting before accept() works on one thread because the system completes the handshake into
  // the listen queue, from which accept() then takes the connection.
  auto client = Socket::makeActiveInet("127.0.0.1", portOf(listener->sockname()), 2);
  auto server = listener->accept();
  // The answering end needs its own thread, because the main thread is inside call() until an
  // answer arrives. The socket is captured by value, so the thread shares its ownership.
  std::thread peer([server] {
    // This end deliberately speaks the other protocol. RemoteCommitDatabasing contains both
    // CallCommit, which it has to read, and ReturnPong, which it has to send; RemoteDatabasing
    // could do the first but not the second.
    auto answering = RPCConnection::make(server, RPCProtocols::remoteCommitDatabasing());
    if (answering->step()) {
      uint64_t size = 0;
      // The packet received is ignored, because the pong is sent whatever was called.
      answering->receiveCall("Tavik.TestServer", size);
      answering->sendReturn(RPCPacketReturnPong::make());
    }
  });
  auto caller = RPCConnection::make(client, RPCProtocols::remoteDatabasing());
  // CallCommit is in both protocols, so the request itself is valid at both ends and the answer is
  // the one thing that can go wrong.
  auto answer = caller->call("Tavik.TestClient", RPCPacketCallCommit::make());
  // The unknown kind does not make call() throw. The failure comes back as an ordinary ThrowError
  // packet, the same shape as an error reported by the peer.
  EXPECT_EQ(answer->packetId(), RPCPacketThrowError::PacketId);
  // The error is raised when the answer is unwrapped. Its text carries the packet id that could
  // not be decoded, and its component is the "Tavik.TestClient" name given to call(), which places
  // the failure on the receiving end.
  expectError([&] { RPCSideClientCall::returnVoid(answer); }, "RPCErrors", 1,
              "Unknown RPC packet ID {94a13ea5-0ba1-4baa-8d40-c7b35d9eedcf} [decode].", "Tavik.TestClient");
  // A std::thread destroyed while still joinable ends the process. The checks above are EXPECT
  // rather than ASSERT, so a failed one does not return before this join.
  peer.join();
}

} // namespace test_rpc_protocols
