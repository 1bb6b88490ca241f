/*
 * Carries out each database operation on a remote server through one shared connection, the only
 * state kept here. A typical method tests that the connection is open, builds a call packet, waits
 * in _call for the answer and unpacks it with the RPCSideClientCall function for the expected
 * type, which raises if the server answered with an error. Answers holding records or subsets of
 * given ids then pass a BackendAnswerHelper check against what was asked. createCommitDatas alone
 * sends packets ahead of their answers, and so has to undo later additions when an earlier one
 * fails.
 */
#include "Tavik_CommitDatabaseRemoteRPCSideClient.h"

#include "Tavik_BackendAnswerHelper.h"
#include "Tavik_CommitDatabasingErrors.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_RPCConnection.h"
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
#include "Tavik_RPCPacketCallCreateBlobWithId.h"
#include "Tavik_RPCPacketCallCreateBlobs.h"
#include "Tavik_RPCPacketCallCreateCommitData.h"
#include "Tavik_RPCPacketCallCreateZeroBlob.h"
#include "Tavik_RPCPacketCallDataVersion.h"
#include "Tavik_RPCPacketCallDefinitions.h"
#include "Tavik_RPCPacketCallDefinitionsHexDigest.h"
#include "Tavik_RPCPacketCallDeleteCommit.h"
#include "Tavik_RPCPacketCallDocumentation.h"
#include "Tavik_RPCPacketCallDownloadData.h"
#include "Tavik_RPCPacketCallExtendDefinitions.h"
#include "Tavik_RPCPacketCallFirstCommitId.h"
#include "Tavik_RPCPacketCallFreezeBlob.h"
#include "Tavik_RPCPacketCallHeadCommitIds.h"
#include "Tavik_RPCPacketCallInTransaction.h"
#include "Tavik_RPCPacketCallLastCommitId.h"
#include "Tavik_RPCPacketCallNephewCommitIds.h"
#include "Tavik_RPCPacketCallPath.h"
#include "Tavik_RPCPacketCallPing.h"
#include "Tavik_RPCPacketCallReadBlob.h"
#include "Tavik_RPCPacketCallResetCommits.h"
#include "Tavik_RPCPacketCallRollback.h"
#include "Tavik_RPCPacketCallUUId.h"
#include "Tavik_RPCPacketCallUnknownBlobIds.h"
#include "Tavik_RPCPacketCallUploadData.h"
#include "Tavik_RPCPacketCallWriteBlob.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_RPCSideClientCall.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_SQLiteTableBlobErrors.h"
#include "Tavik_Socket.h"

#include <chrono>
#include <cstring>

namespace Tavik {

// Initialised at run time, so static initialisers in other source files must not rely on it being
// ready.
const std::string CommitDatabaseRemoteRPCSideClient::Component = "Tavik.CommitDatabaseRemoteRPCSideClient";

namespace {

using C = RPCSideClientCall;
using A = BackendAnswerHelper;

// The commits sent ahead of their answers by createCommitDatas: with the
// answers of as many failed calls (a few hundred bytes each) waiting, the
// buffers of a local socket still take this side's next call.
constexpr size_t SideClientCommitWindow = 64;

// The caller's bytes as the blob a packet carries.
Blob sideClientBytes(const void *data, uint64_t size) {
  // The cast gives the untyped pointer a step of one byte, so that bytes + size is the end of the
  // range. With size 0 the pointer is not used at all, and the caller may pass null.
  const auto *bytes = static_cast<const uint8_t *>(data);
  return size == 0 ? Blob() : Blob(bytes, bytes + size);
}

// Whole microseconds since start, truncated, as a double.
double sideClientMicroseconds(std::chrono::steady_clock::time_point start) {
  // The steady clock does not jump when the system time is set, so the span cannot be negative.
  // The division is done on integers: 1999 ns gives 1 and 999 ns gives 0, before the conversion to
  // double.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000);
}

} // namespace

// The connection is stored without a test and dereferenced by the methods, so it must not be null;
// make builds it from a socket it has already checked.
CommitDatabaseRemoteRPCSideClient::CommitDatabaseRemoteRPCSideClient(
    Token, std::shared_ptr<RPCConnection> connection)
    : _connection(std::move(connection)) {}

std::shared_ptr<CommitDatabaseRemoteRPCSideClient>
CommitDatabaseRemoteRPCSideClient::make(std::shared_ptr<Socket> socket) {
  if (!socket) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  return std::make_shared<CommitDatabaseRemoteRPCSideClient>(
      Token{}, RPCConnection::make(std::move(socket), RPCProtocols::remoteCommitDatabasing()));
}

// Looks at the local state of the connection only. A peer that vanishes after this test shows up
// as an error from the call that follows.
void CommitDatabaseRemoteRPCSideClient::_checkOpen() const {
  if (_connection->isClosed()) {
    throw CommitDatabasingErrors::isClosed(Component);
  }
}

// Const although it sends and receives: the constness covers the pointer and not the connection
// behind it, which lets the const read operations use the same path.
std::shared_ptr<RPCPacket>
CommitDatabaseRemoteRPCSideClient::_call(const std::shared_ptr<RPCPacket> &packet) const {
  return _connection->call(Component, packet);
}

// Describes the question for the answer checks. The operation should be the name of the calling
// method, as it is what ties a refused answer to the call that caused it.
BackendAnswerHelper::Call CommitDatabaseRemoteRPCSideClient::_asked(const char *operation) const {
  return {Component, operation, _connection->socket()->name()};
}

void CommitDatabaseRemoteRPCSideClient::close() { _connection->close(); }

bool CommitDatabaseRemoteRPCSideClient::isClosed() const { return _connection->isClosed(); }

// This and the next three methods leave out _checkOpen, so on a closed connection the outcome is
// decided by RPCConnection::call and not by the isClosed error of the other operations.
void CommitDatabaseRemoteRPCSideClient::beginTransaction(DatabaseTransactionMode mode) {
  C::returnVoid(_call(RPCPacketCallBeginTransaction::make(mode)));
}

void CommitDatabaseRemoteRPCSideClient::commit() { C::returnVoid(_call(RPCPacketCallCommit::make())); }

void CommitDatabaseRemoteRPCSideClient::rollback() { C::returnVoid(_call(RPCPacketCallRollback::make())); }

// Asks the server each time instead of tracking begin and commit here, so a transaction that the
// server ended by itself after a failure is not reported from stale local state.
bool CommitDatabaseRemoteRPCSideClient::inTransaction() const {
  return C::returnBool(_call(RPCPacketCallInTransaction::make()));
}

// Plain values such as this number are returned as unpacked: they carry no id that could be
// compared with the question.
int64_t CommitDatabaseRemoteRPCSideClient::dataVersion() const {
  _checkOpen();
  return C::returnInt64(_call(RPCPacketCallDataVersion::make()));
}

// The text comes from the server, so the path need not name anything on this machine.
std::filesystem::path CommitDatabaseRemoteRPCSideClient::path() const {
  _checkOpen();
  return std::filesystem::path(C::returnString(_call(RPCPacketCallPath::make())));
}

std::string CommitDatabaseRemoteRPCSideClient::codecName() const {
  _checkOpen();
  return C::returnString(_call(RPCPacketCallCodecName::make()));
}

UUId CommitDatabaseRemoteRPCSideClient::uuid() const {
  _checkOpen();
  return C::returnUUId(_call(RPCPacketCallUUId::make()));
}

std::string CommitDatabaseRemoteRPCSideClient::documentation() const {
  _checkOpen();
  return C::returnString(_call(RPCPacketCallDocumentation::make()));
}

std::shared_ptr<Definitions const> CommitDatabaseRemoteRPCSideClient::definitions() const {
  _checkOpen();
  auto answer = C::returnDefinitions(_call(RPCPacketCallDefinitions::make()));
  A::checkDefinitions(_asked("definitions"), answer);
  return answer;
}

Definitions::ExtendInfo
CommitDatabaseRemoteRPCSideClient::extendDefinitions(const std::shared_ptr<Definitions const> &other) {
  _checkOpen();
  return C::returnDefinitionsExtendInfo(_call(RPCPacketCallExtendDefinitions::make(other)));
}

std::string CommitDatabaseRemoteRPCSideClient::definitionsHexDigest() const {
  _checkOpen();
  return C::returnString(_call(RPCPacketCallDefinitionsHexDigest::make()));
}

std::shared_ptr<BlobStatistics> CommitDatabaseRemoteRPCSideClient::blobStatistics() const {
  _checkOpen();
  auto answer = C::returnBlobStatistics(_call(RPCPacketCallBlobStatistics::make()));
  A::checkBlobStatistics(_asked("blobStatistics"), answer);
  return answer;
}

// No check follows, as the call names no ids that the answer could be held against; unknownBlobIds
// and createBlobs do have such a set.
std::set<BlobId> CommitDatabaseRemoteRPCSideClient::blobIds() const {
  _checkOpen();
  return C::returnSetOfBlobId(_call(RPCPacketCallBlobIds::make()));
}

// The id goes into the check as well as into the packet, so that a record about another blob is
// not taken for the answer.
std::shared_ptr<BlobInfo> CommitDatabaseRemoteRPCSideClient::blobInfo(const BlobId &blobId) const {
  _checkOpen();
  auto answer = C::returnBlobInfo(_call(RPCPacketCallBlobInfo::make(blobId)));
  A::checkBlobInfo(_asked("blobInfo"), answer, blobId);
  return answer;
}

std::vector<std::shared_ptr<BlobInfo>>
CommitDatabaseRemoteRPCSideClient::blobInfos(const std::set<BlobId> &blobIds) const {
  _checkOpen();
  auto answer = C::returnVectorOfBlobInfo(_call(RPCPacketCallBlobInfos::make(blobIds)));
  A::checkBlobInfos(_asked("blobInfos"), answer, blobIds);
  return answer;
}

// An empty optional and an optional holding zero bytes are different answers; test has_value and
// not the size. The bytes carry no id, so there is nothing to check them against.
std::optional<Blob> CommitDatabaseRemoteRPCSideClient::blob(const BlobId &blobId) const {
  _checkOpen();
  return C::returnOptionalBlob(_call(RPCPacketCallBlob::make(blobId)));
}

void CommitDatabaseRemoteRPCSideClient::blobRead(int64_t rowId, void *buffer, uint64_t size) const {
  _checkOpen();
  const Blob answer = C::returnBlob(_call(RPCPacketCallBlobRead::make(rowId, size)));
  // The comparison has to come before the copy, which reads size bytes from the answer: asked for
  // 16 and given 12, it would run 4 bytes past the end. The error carries both numbers.
  if (answer.size() != size) {
    throw SQLiteErrors::blobSizeMismatch(Component, "blobRead", rowId, size, answer.size());
  }
  // memcpy wants valid pointers even for a length of zero, and an empty answer or the caller's
  // buffer may give null. A read of zero bytes still makes the round trip.
  if (size > 0) {
    std::memcpy(buffer, answer.data(), size);
  }
}

// The whole blob travels in a single packet; the blobStream methods below send the content in
// pieces.
bool CommitDatabaseRemoteRPCSideClient::createBlob(const BlobId &blobId, const BlobLayout &blobLayout,
                                                   const Blob &blob) {
  _checkOpen();
  return C::returnBool(_call(RPCPacketCallCreateBlobWithId::make(blobId, blobLayout, blob)));
}

// Starts a stream and returns the id that the later stream calls must pass back. The blob's own id
// is not needed yet: it is first given to blobStreamClose, so content can be sent before its id is
// known.
UUId CommitDatabaseRemoteRPCSideClient::blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) {
  _checkOpen();
  return C::returnUUId(_call(RPCPacketCallBlobStreamCreate::make(blobLayout, size)));
}

// Each piece names its own place in the stream: 10 bytes sent in pieces of 4 go as offsets 0, 4
// and 8 with sizes 4, 4 and 2. No running position is kept on this side.
void CommitDatabaseRemoteRPCSideClient::blobStreamWrite(const UUId &streamId, const void *data, uint64_t size,
                                                        uint64_t offset) {
  _checkOpen();
  C::returnVoid(_call(RPCPacketCallBlobStreamWrite::make(streamId, sideClientBytes(data, size), offset)));
}

void CommitDatabaseRemoteRPCSideClient::blobStreamClose(const UUId &streamId, const BlobId &blobId) {
  _checkOpen();
  C::returnVoid(_call(RPCPacketCallBlobStreamClose::make(streamId, blobId)));
}

// Takes no blob id, unlike blobStreamClose: this ends a stream whose content is not to become a
// blob.
void CommitDatabaseRemoteRPCSideClient::blobStreamDelete(const UUId &streamId) {
  _checkOpen();
  C::returnVoid(_call(RPCPacketCallBlobStreamDelete::make(streamId)));
}

// Only the size crosses the wire, not the zero bytes, so the packet stays small however large the
// blob is.
bool CommitDatabaseRemoteRPCSideClient::createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout,
                                                       uint64_t size) {
  _checkOpen();
  return C::returnBool(_call(RPCPacketCallCreateZeroBlob::make(blobId, blobLayout, size)));
}

// Addresses the blob by its id, where blobStreamWrite uses a stream id; the bytes are packed by
// the same helper, so null data is accepted with size 0.
void CommitDatabaseRemoteRPCSideClient::writeBlob(const BlobId &blobId, const void *data, uint64_t size,
                                                  uint64_t offset) {
  _checkOpen();
  C::returnVoid(_call(RPCPacketCallWriteBlob::make(blobId, sideClientBytes(data, size), offset)));
}

bool CommitDatabaseRemoteRPCSideClient::freezeBlob(const BlobId &blobId) {
  _checkOpen();
  return C::returnBool(_call(RPCPacketCallFreezeBlob::make(blobId)));
}

void CommitDatabaseRemoteRPCSideClient::readBlob(const BlobId &blobId, void *buffer, uint64_t size,
                                                 uint64_t offset) const {
  _checkOpen();
  const Blob answer = C::returnBlob(_call(RPCPacketCallReadBlob::make(blobId, size, offset)));
  // A short answer is an error and not a partial read: 8 bytes asked for and 6 received raises,
  // with the buffer unchanged. The error names the blob id, whereas blobRead has only a row id to
  // report.
  if (answer.size() != size) {
    throw SQLiteTableBlobErrors::blobSizeMismatch(Component, "readBlob", blobId, size, answer.size());
  }
  if (size > 0) {
    std::memcpy(buffer, answer.data(), size);
  }
}

// The answer can only be a selection from the ids passed in, which is why the same set serves as
// the packet's content and as the measure for the check.
std::set<BlobId> CommitDatabaseRemoteRPCSideClient::unknownBlobIds(const std::set<BlobId> &blobIds) const {
  _checkOpen();
  auto answer = C::returnSetOfBlobId(_call(RPCPacketCallUnknownBlobIds::make(blobIds)));
  A::checkBlobIds(_asked("unknownBlobIds"), answer, blobIds);
  return answer;
}

std::vector<std::shared_ptr<BlobData>>
CommitDatabaseRemoteRPCSideClient::blobDatas(const std::set<BlobId> &blobIds) const {
  _checkOpen();
  auto answer = C::returnVectorOfBlobData(_call(RPCPacketCallBlobDatas::make(blobIds)));
  A::checkBlobDatas(_asked("blobDatas"), answer, blobIds);
  return answer;
}

std::set<BlobId>
CommitDatabaseRemoteRPCSideClient::createBlobs(const std::vector<std::shared_ptr<BlobData>> &blobDatas) {
  _checkOpen();
  auto answer = C::returnSetOfBlobId(_call(RPCPacketCallCreateBlobs::make(blobDatas)));
  // Collects the ids that the server may name in its answer. As a set it folds duplicates: entries
  // with ids a, a and b give {a, b}.
  std::set<BlobId> given;
  for (const auto &blobData : blobDatas) {
    // A null entry has no id to add, and skipping it keeps this loop from dereferencing it.
    if (blobData) {
      given.insert(blobData->blobId());
    }
  }
  A::checkBlobIds(_asked("createBlobs"), answer, given);
  return answer;
}

std::set<CommitId> CommitDatabaseRemoteRPCSideClient::commitIds() const {
  _checkOpen();
  return C::returnSetOfCommitId(_call(RPCPacketCallCommitIds::make()));
}

std::set<CommitId> CommitDatabaseRemoteRPCSideClient::headCommitIds() const {
  _checkOpen();
  return C::returnSetOfCommitId(_call(RPCPacketCallHeadCommitIds::make()));
}

std::set<CommitId> CommitDatabaseRemoteRPCSideClient::childrenCommitIds(const CommitId &commitId) const {
  _checkOpen();
  return C::returnSetOfCommitId(_call(RPCPacketCallChildrenCommitIds::make(commitId)));
}

std::set<CommitId> CommitDatabaseRemoteRPCSideClient::nephewCommitIds(const CommitId &commitId) const {
  _checkOpen();
  return C::returnSetOfCommitId(_call(RPCPacketCallNephewCommitIds::make(commitId)));
}

std::optional<CommitId> CommitDatabaseRemoteRPCSideClient::firstCommitId() const {
  _checkOpen();
  return C::returnOptionalCommitId(_call(RPCPacketCallFirstCommitId::make()));
}

std::optional<CommitId> CommitDatabaseRemoteRPCSideClient::lastCommitId() const {
  _checkOpen();
  return C::returnOptionalCommitId(_call(RPCPacketCallLastCommitId::make()));
}

bool CommitDatabaseRemoteRPCSideClient::commitExists(const CommitId &commitId) const {
  _checkOpen();
  return C::returnBool(_call(RPCPacketCallCommitExists::make(commitId)));
}

std::shared_ptr<CommitHeader> CommitDatabaseRemoteRPCSideClient::commitHeader(const CommitId &commitId) {
  _checkOpen();
  auto answer = C::returnCommitHeader(_call(RPCPacketCallCommitHeader::make(commitId)));
  A::checkCommitHeader(_asked("commitHeader"), answer, commitId);
  return answer;
}

// createCommitDatas takes true to mean that this very call added the commit, and deletes commits
// again on that ground; keep that meaning if the answer ever changes.
bool CommitDatabaseRemoteRPCSideClient::createCommitData(const std::shared_ptr<CommitData> &commitData) {
  _checkOpen();
  return C::returnBool(_call(RPCPacketCallCreateCommitData::make(commitData)));
}

std::vector<bool> CommitDatabaseRemoteRPCSideClient::createCommitDatas(
    const std::vector<std::shared_ptr<CommitData>> &commitDatas) {
  _checkOpen();
  std::vector<std::shared_ptr<RPCPacket>> packets;
  packets.reserve(commitDatas.size());
  // All packets are built before the first is sent, so an exception while building one leaves the
  // server untouched. The price is that the whole batch is held in memory at once.
  for (const auto &commitData : commitDatas) {
    packets.push_back(RPCPacketCallCreateCommitData::make(commitData));
  }
  // The answers are a few bytes each: this many waiting fit any socket's buffers.
  const auto answers = _connection->callPipelined(Component, packets, SideClientCommitWindow);
  std::vector<bool> added;
  added.reserve(answers.size());
  // Runs by index because answers[i] belongs to commitDatas[i], and the undo below needs that link
  // to find the commit's id.
  for (size_t i = 0; i < answers.size(); ++i) {
    try {
      // A failed call sits in the list as an ordinary packet and raises only when unpacked here,
      // so the error with the lowest index is the one the caller sees.
      added.push_back(C::returnBool(answers[i]));
    } catch (const Error &) {
      // A failure that ended the caller's transaction on the server (the
      // file full, say) leaves the calls after it to run each on its own:
      // what they added, perhaps without the parent, goes again, the last
      // first, before the failure is raised.
      for (size_t j = answers.size(); j-- > i + 1;) {
        // With four answers and a failure at i = 1, j takes 3 and then 2. Commit 0, accepted
        // before the failure, is not touched. Each deletion has its own try, so one that fails
        // does not stop the others.
        try {
          // False means that the call added nothing, so the commit is not this batch's to delete.
          // An answer that is itself a failure raises here and is passed over in the same way.
          if (C::returnBool(answers[j])) {
            // An ordinary call with its own answer, possible at this point because every pipelined
            // answer has already been read; otherwise it could be handed one of those.
            deleteCommit(commitDatas[j]->header()->commitId());
          }
        } catch (const Error &) {
          // refused too, or the server is gone: what stays is the server's
        }
      }
      // The inner handlers have finished by now, so this rethrows the failure of call i and not an
      // error met during the undo.
      throw;
    }
  }
  return added;
}

std::shared_ptr<CommitData> CommitDatabaseRemoteRPCSideClient::commitData(const CommitId &commitId) const {
  _checkOpen();
  auto answer = C::returnCommitData(_call(RPCPacketCallCommitData::make(commitId)));
  A::checkCommitData(_asked("commitData"), answer, commitId);
  return answer;
}

std::vector<std::shared_ptr<CommitData>>
CommitDatabaseRemoteRPCSideClient::commitDatas(const std::set<CommitId> &commitIds) const {
  _checkOpen();
  auto answer = C::returnVectorOfCommitData(_call(RPCPacketCallCommitDatas::make(commitIds)));
  // Passed as a pointer because the same check serves the overload without ids, which has no set
  // to give.
  A::checkCommitDatas(_asked("commitDatas"), answer, &commitIds);
  return answer;
}

std::vector<std::shared_ptr<CommitData>> CommitDatabaseRemoteRPCSideClient::commitDatas() const {
  _checkOpen();
  auto answer = C::returnVectorOfCommitData(_call(RPCPacketCallCommitDataAll::make()));
  // Null stands for no particular ids asked for, so the records cannot be compared with a
  // requested set.
  A::checkCommitDatas(_asked("commitDatas"), answer, nullptr);
  return answer;
}

// Also the undo step of createCommitDatas, which relies on a refusal being raised as an Error that
// it can catch.
void CommitDatabaseRemoteRPCSideClient::deleteCommit(const CommitId &commitId) {
  _checkOpen();
  C::returnVoid(_call(RPCPacketCallDeleteCommit::make(commitId)));
}

void CommitDatabaseRemoteRPCSideClient::resetCommits() {
  _checkOpen();
  C::returnVoid(_call(RPCPacketCallResetCommits::make()));
}

std::shared_ptr<CommitSyncData>
CommitDatabaseRemoteRPCSideClient::syncData(const std::set<CommitId> &commitIds) const {
  _checkOpen();
  auto answer = C::returnCommitSyncData(_call(RPCPacketCallCommitSyncData::make(commitIds)));
  A::checkSyncData(_asked("syncData"), answer, commitIds);
  return answer;
}

// The open test comes before the clock starts; building the packet and unpacking the answer are
// inside the measured span.
double CommitDatabaseRemoteRPCSideClient::ping() const {
  _checkOpen();
  const auto start = std::chrono::steady_clock::now();
  C::returnPong(_call(RPCPacketCallPing::make()));
  // Microseconds become milliseconds: 1,234,567 ns is cut to 1234 and returned as 1.234.
  return sideClientMicroseconds(start) / 1000.0;
}

double CommitDatabaseRemoteRPCSideClient::uploadSpeed(uint64_t n) const {
  _checkOpen();
  const auto start = std::chrono::steady_clock::now();
  C::returnVoid(_call(RPCPacketCallUploadData::make(n * 1000000)));
  // The clock is read after the server's answer has arrived, so the span covers the whole
  // exchange. For n = 10 and 2 seconds, 2,000,000 / 100,000 is 20, and 10 / 20 returns 0.5.
  return static_cast<double>(n) / (sideClientMicroseconds(start) / 100000.0);
}

double CommitDatabaseRemoteRPCSideClient::downloadSpeed(uint64_t n) const {
  _checkOpen();
  const auto start = std::chrono::steady_clock::now();
  // The received bytes are dropped; unpacking them still matters, since it raises if the server
  // answered with an error, and no speed is then returned.
  C::returnOptionalBlob(_call(RPCPacketCallDownloadData::make(n * 1000000)));
  return static_cast<double>(n) / (sideClientMicroseconds(start) / 100000.0);
}

} // namespace Tavik
