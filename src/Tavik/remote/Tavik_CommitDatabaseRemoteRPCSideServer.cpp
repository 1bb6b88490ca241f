/*
 * Serves one connected client over a socket: it reads a call frame, decodes it, runs it on the
 * database backend and sends back one packet. make builds the object, then loop repeats step until
 * step answers false or throws. Within a step, control goes from the stop flags to _awaitBytes,
 * then _readFrame, then _call, which picks the backend method by packet id. The sideServer helpers
 * check what the peer sent before the backend stores it or a buffer is allocated for it.
 * _dropReason keeps why a peer was cut off, to be read once the loop has ended.
 */
#include "Tavik_CommitDatabaseRemoteRPCSideServer.h"

#include "Tavik_BlobId.h"
#include "Tavik_BlobLayoutErrors.h"
#include "Tavik_Cancelation.h"
#include "Tavik_Codec.h"
#include "Tavik_Commit.h"
#include "Tavik_CommitDatabasing.h"
#include "Tavik_CommitErrors.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_Logging.h"
#include "Tavik_RPCConnection.h"
#include "Tavik_RPCMessageErrors.h"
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
#include "Tavik_RPCPacketReturnPong.h"
#include "Tavik_RPCPacketReturnVoid.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocolErrors.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_RPCSideServerCall.h"
#include "Tavik_SQLiteTableBlobErrors.h"
#include "Tavik_Socket.h"

#include <algorithm>
#include <optional>

namespace Tavik {

const std::string CommitDatabaseRemoteRPCSideServer::Component = "Tavik.CommitDatabaseRemoteRPCSideServer";

namespace {

using SideServerAnswer = std::shared_ptr<RPCPacket>;

// The packet as its kind: the protocol decodes each id with the decoder of
// that id's class, so the id names the type.
template <typename P> const P &sideServerAs(const SideServerAnswer &packet) {
  // The cast is unchecked, so call this only in the branch that has just compared packetId with
  // P::PacketId; any other P is undefined behaviour. The reference points into the packet and
  // lives no longer than it.
  return static_cast<const P &>(*packet);
}

// A layout that a peer sent: a data type the system knows (0..10) and at
// least one component, in the order BlobLayout::make checks them.
void sideServerCheckLayout(const BlobLayout &layout) {
  // Compared as an integer, because a decoded enum can hold a number that no enumerator has.
  const auto dataType = static_cast<int32_t>(layout.dataType());
  if (dataType < 0 || dataType > static_cast<int32_t>(BlobLayout::DataType::Double)) {
    throw BlobLayoutErrors::unknownLayoutDataType(CommitDatabaseRemoteRPCSideServer::Component,
                                                  std::to_string(dataType));
  }
  if (layout.components() == 0) {
    throw BlobLayoutErrors::unexpectedLayoutComponents(CommitDatabaseRemoteRPCSideServer::Component);
  }
}

// A blob a peer names by id: the layout is valid and the id is the one of its
// layout and bytes.
void sideServerCheckBlob(const std::string &name, const BlobId &blobId, const BlobLayout &layout,
                         const Blob &blob) {
  // The layout goes first, so that one out of range is reported as such and not as an id mismatch.
  sideServerCheckLayout(layout);
  const BlobId computed(layout, blob);
  if (computed != blobId) {
    throw SQLiteTableBlobErrors::blobIdMismatch(CommitDatabaseRemoteRPCSideServer::Component, name, blobId,
                                                computed);
  }
}

// The limit itself is allowed: with a limit of 1000000000, a size of 1000000000 passes and
// 1000000001 is refused.
void sideServerCheckSize(const std::string &name, uint64_t size, uint64_t limit) {
  if (size > limit) {
    throw RPCMessageErrors::sizeExceeded(CommitDatabaseRemoteRPCSideServer::Component, name, size, limit);
  }
}

// The range asked of a stored blob, looked up before a buffer is allocated
// for it. A blob the backend does not list is read with no buffer, so that
// the backend raises its own error.
void sideServerCheckRange(const CommitDatabasing &db, const BlobId &blobId, uint64_t size, uint64_t offset) {
  static const std::string name = "readBlob";
  const auto info = db.blobInfo(blobId);
  if (!info) {
    // Called for its error alone. Should it return quietly, a read of 0 bytes is let through and
    // any larger one is refused below, so no buffer is made for a blob without a known size.
    db.readBlob(blobId, nullptr, 0, offset);
    if (size != 0) {
      throw SQLiteTableBlobErrors::invalidOffset(CommitDatabaseRemoteRPCSideServer::Component, name,
                                                 blobId.hexString(), offset);
    }
    return;
  }
  // Written as a subtraction because offset + size can wrap: offset 18446744073709551615 plus size
  // 2 gives 1, which would pass. Testing offset first keeps the subtraction from going below zero.
  // For a blob of 100 bytes, offset 90 with size 20 is refused since 20 > 10, while offset 100
  // with size 0 passes.
  if (offset > info->size() || size > info->size() - offset) {
    throw SQLiteTableBlobErrors::invalidSizeAtOffset(CommitDatabaseRemoteRPCSideServer::Component, name,
                                                     blobId.hexString(), size, offset, info->size());
  }
}

// A read of a row by its id, bounded by that row's own size before a buffer
// is allocated for it: a count above it is refused. A row the backend does
// not hold is read with no buffer, so that the backend raises its own error.
void sideServerCheckRowSize(const CommitDatabasing &db, int64_t rowId, uint64_t size) {
  static const std::string name = "blobRead";
  std::optional<uint64_t> limit = db.blobReadLimit(rowId);
  if (!limit) {
    // Gives the zero-length read a real address instead of null. If the backend raises nothing,
    // the limit becomes 0 and only a read of 0 bytes gets past the check below.
    uint8_t none = 0;
    db.blobRead(rowId, &none, 0);
    limit = 0;
  }
  sideServerCheckSize(name, size, *limit);
}

} // namespace

// Public so that std::make_shared can call it, yet only members can name the private Token, so
// outside code has to go through make. The null checks are there and not repeated here.
CommitDatabaseRemoteRPCSideServer::CommitDatabaseRemoteRPCSideServer(
    Token, std::shared_ptr<RPCConnection> connection, std::shared_ptr<CommitDatabasing> database,
    std::shared_ptr<Cancelation const> cancelation, std::shared_ptr<Cancelation const> stopping)
    : _connection(std::move(connection)), _database(std::move(database)),
      _cancelation(std::move(cancelation)), _stopping(std::move(stopping)) {}

std::shared_ptr<CommitDatabaseRemoteRPCSideServer> CommitDatabaseRemoteRPCSideServer::make(
    const std::shared_ptr<Socket> &socket, std::shared_ptr<CommitDatabasing> database,
    std::shared_ptr<Cancelation const> cancelation, std::shared_ptr<Cancelation const> stopping) {
  // Only these two are required; null flags are accepted and count as never requested.
  if (!socket || !database) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  // Without this, writing to a peer that has gone could raise SIGPIPE and end the whole process;
  // with it the write fails as an ordinary error. No-delay keeps short answers from being held
  // back to be joined with later ones.
  socket->setNoSigPipe(true);
  socket->setNoDelay(true);
  auto connection = RPCConnection::make(socket, RPCProtocols::remoteCommitDatabasing());
  return std::make_shared<CommitDatabaseRemoteRPCSideServer>(
      Token{}, std::move(connection), std::move(database), std::move(cancelation), std::move(stopping));
}

// After a return, dropReason tells the endings apart: it is empty after a stop request or a close
// between frames, and set when the peer was dropped. An exception from step passes straight
// through, so the caller must be ready for both.
void CommitDatabaseRemoteRPCSideServer::loop(const std::shared_ptr<Logging> &logging) {
  while (step(logging)) {
  }
}

bool CommitDatabaseRemoteRPCSideServer::_stopRequested() const {
  return (_cancelation && _cancelation->requested()) || (_stopping && _stopping->requested());
}

bool CommitDatabaseRemoteRPCSideServer::step(const std::shared_ptr<Logging> &logging) {
  // Needed besides the check inside _awaitBytes, which is reached only after a slice with nothing
  // to read. A client that sends call after call would never get there and could not be stopped.
  if (_stopRequested()) {
    return false;
  }
  // Between requests only: once a byte of the next frame is there, the
  // request is read whole, run and answered.
  if (!_awaitBytes(true)) {
    return false;
  }
  if (!_readFrame()) {
    return false;
  }
  uint64_t receivedSize = 0;
  std::shared_ptr<RPCPacket> call;
  // Taken before the decode, so that both handlers below can name the size.
  const uint64_t frameSize = _connection->reader()->received();
  // A frame that does not decode gets no answer: the reason is kept and the same exception goes
  // on, which ends the loop. Error has its own handler because its text is in message and not in
  // what().
  try {
    call = _connection->receiveCall(Component, receivedSize);
  } catch (const Error &error) {
    _drop("bad frame of " + std::to_string(frameSize) + " bytes, " + error.message);
    throw;
  } catch (const std::exception &error) {
    _drop("bad frame of " + std::to_string(frameSize) + " bytes, " + error.what());
    throw;
  }
  // A call that fails in the backend also comes back as a packet here, so the connection carries
  // on with the next request. _call stands outside the try block above: its failures are not bad
  // frames.
  auto answer = _call(call);
  // Sent before logging, so a logger that throws cannot cost the client the answer to work already
  // done.
  const uint64_t sentSize = _connection->sendReturn(answer);
  if (logging) {
    logging->debug(_connection->info(call, receivedSize, answer, sentSize));
  }
  return true;
}

void CommitDatabaseRemoteRPCSideServer::setIdleTime(std::chrono::milliseconds idleTime) {
  // Checked before the assignment, so a refused value leaves the old one in force. A new value
  // counts from the next wait, since _awaitBytes fixes its deadline on entry.
  checkIdleTime(Component, idleTime);
  _idleTime = idleTime;
}

// Static and given a component, so that the listening server can apply the same rule under its own
// name before any client exists.
void CommitDatabaseRemoteRPCSideServer::checkIdleTime(const std::string &component,
                                                      std::chrono::milliseconds idleTime) {
  // Both ends are allowed: 1 ms and 31622400000 ms (366 days) pass. Zero has to be refused,
  // because _awaitBytes tests the time left before it looks at the socket and would drop a peer
  // whose bytes are already there.
  if (idleTime < std::chrono::milliseconds(1) || idleTime > MaxIdleTime) {
    throw GeneralErrors::basic(component, "the idle time of " + std::to_string(idleTime.count()) +
                                              " ms is not between 1 and " +
                                              std::to_string(MaxIdleTime.count()) + " ms [setIdleTime].");
  }
}

bool CommitDatabaseRemoteRPCSideServer::_awaitBytes(bool betweenRequests) {
  using Clock = std::chrono::steady_clock;
  // Each call starts a full idle time. Within a frame there is one call per receive, so the limit
  // is on silence and not on how long a large frame takes.
  const Clock::time_point deadline = Clock::now() + _idleTime;
  Socket &socket = *_connection->socket();
  for (;;) {
    // Rounded up, so that a remainder of 0.3 ms waits 1 ms instead of counting as expired. The
    // steady clock keeps changes of the system time out of the count.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      // Only silence between requests is recorded and announced here. Within a frame, _readFrame
      // records the reason, as it knows how many bytes came.
      if (betweenRequests) {
        _drop("silent for the idle time of " + std::to_string(_idleTime.count()) + " ms");
        _sendIdleNotice();
      }
      return false;
    }
    // An idle time of 600 ms is waited as about 250, 250 and 100 ms. The minimum is taken in 64
    // bits because the longest idle time does not fit an int; the result, at most WaitSlice, does.
    if (socket.waitReadable(static_cast<int>(std::min<int64_t>(WaitSlice, left.count())))) {
      return true;
    }
    // A stop is ignored within a frame, so that a request already begun can be completed and
    // answered.
    if (betweenRequests && _stopRequested()) {
      return false;
    }
  }
}

// Must follow an _awaitBytes that answered true, as the first pass receives without waiting. Each
// later pass waits once and receives once, so a peer that stalls cannot block the thread beyond
// the idle time.
bool CommitDatabaseRemoteRPCSideServer::_readFrame() {
  using State = RPCMessageReader::State;
  RPCMessageReader &reader = *_connection->reader();
  bool waited = true; // the wait between requests found the first bytes
  for (;;) {
    // State and counts are taken before the receive, so a reason given after it still tells how
    // far the frame had come. With 3 bytes received and 5 remaining in the header, it reads "3 of
    // 8 header bytes".
    const State state = reader.state();
    if (state == State::Complete) {
      return true;
    }
    const uint64_t received = reader.received();
    const uint64_t expected = received + reader.remaining();
    auto half = [&](const std::string &then) {
      _drop("half frame, " + std::to_string(received) + " of " + std::to_string(expected) +
            (state == State::Header ? " header bytes, " : " body bytes, ") + then);
    };
    if (!waited && !_awaitBytes(false)) {
      half("then silent for the idle time of " + std::to_string(_idleTime.count()) + " ms");
      return false;
    }
    waited = false;
    try {
      reader.step();
    } catch (const Error &error) {
      // Only this error sets a drop reason; others pass out with dropReason untouched.
      if (error.domain == RPCMessageErrors::Domain && error.code == 0) {
        _drop("oversized frame, " + error.message);
      }
      throw;
    }
    if (reader.state() == State::Closed) {
      // A close between frames is the peer's way to leave.
      if (state == State::Data || received > 0) {
        half("then the connection ended");
      }
      return false;
    }
  }
}

void CommitDatabaseRemoteRPCSideServer::_sendIdleNotice() {
  // An error packet where the client's next call reads its answer: a client
  // of any build raises it as the answer to that call, and a client whose
  // send finds the connection gone reads it still. Sent without waiting: a
  // peer that reads nothing and has filled its buffer gets no notice, and the
  // connection closes all the same instead of holding this thread.
  // The end follows at once, by which the client tells the notice from an
  // error of the same code that a call's answer passes on.
  if (_connection->sendReturnWithoutWaiting(
          RPCPacketThrowError::make(RPCProtocolErrors::idleClose(Component, "step", _idleTime.count())))) {
    try {
      // Closes the sending direction only, after the notice, so the peer reads the notice first
      // and then the end.
      _connection->socket()->shutdown(Socket::Write);
    } catch (const std::exception &) {
      // the peer has gone: the close ends it all the same
    }
  }
}

void CommitDatabaseRemoteRPCSideServer::_drop(const std::string &reason) {
  // The first reason wins, so a later failure cannot hide the cause. Empty means not dropped, so a
  // reason must never be an empty text.
  if (_dropReason.empty()) {
    _dropReason = reason;
  }
}

const std::shared_ptr<StreamCodecInstancing> &CommitDatabaseRemoteRPCSideServer::_codec() const {
  if (!_databaseCodec) {
    // If this throws, nothing is kept and the next commit looks the codec up again. Once found it
    // stays for the life of the connection. The write from a const method takes no lock and relies
    // on one thread using the object.
    _databaseCodec = Codec::check(_database->codecName());
  }
  return _databaseCodec;
}

// Compares the packet id with one call after another and runs the matching one through an
// RPCSideServerCall wrapper, which makes the answer packet. Argument checks belong inside the
// lambda handed to the wrapper, so that a refusal becomes an error answer; something thrown
// outside it would leave step and end the connection.
std::shared_ptr<RPCPacket>
CommitDatabaseRemoteRPCSideServer::_call(const std::shared_ptr<RPCPacket> &packet) const {
  using S = RPCSideServerCall;
  const UUId &id = packet->packetId();
  CommitDatabasing &db = *_database;

  // measurements
  if (id == RPCPacketCallPing::PacketId) {
    return RPCPacketReturnPong::make();
  }
  if (id == RPCPacketCallUploadData::PacketId) {
    return S::returnVoid([&] {
      // The test ends with this check: the database is not touched.
      sideServerCheckSize("uploadData", sideServerAs<RPCPacketCallUploadData>(packet).n(), MaxSpeedTestSize);
    });
  }
  if (id == RPCPacketCallDownloadData::PacketId) {
    return S::returnOptionalBlob([&]() -> std::optional<Blob> {
      const uint64_t n = sideServerAs<RPCPacketCallDownloadData>(packet).n();
      // Must come before the allocation below, whose size the peer chooses. The limit is under
      // MaxReadSize, so the answer also fits a frame.
      sideServerCheckSize("downloadData", n, MaxSpeedTestSize);
      return Blob(n, 0);
    });
  }

  // transactions and metadata
  if (id == RPCPacketCallBeginTransaction::PacketId) {
    return S::returnVoid([&] {
      const DatabaseTransactionMode mode = sideServerAs<RPCPacketCallBeginTransaction>(packet).mode();
      const auto value = static_cast<int>(mode);
      // Refuses a number outside the declared modes before the backend acts on it.
      if (value < 0 || value > static_cast<int>(DatabaseTransactionMode::Exclusive)) {
        throw GeneralErrors::basic(Component, "unknown transaction mode " + std::to_string(value) +
                                                  " [beginTransaction].");
      }
      db.beginTransaction(mode);
    });
  }
  if (id == RPCPacketCallCommit::PacketId) {
    return S::returnVoid([&] { db.commit(); });
  }
  if (id == RPCPacketCallRollback::PacketId) {
    return S::returnVoid([&] { db.rollback(); });
  }
  if (id == RPCPacketCallInTransaction::PacketId) {
    return S::returnBool([&] { return db.inTransaction(); });
  }
  if (id == RPCPacketCallDataVersion::PacketId) {
    return S::returnInt64([&] { return db.dataVersion(); });
  }
  if (id == RPCPacketCallPath::PacketId) {
    return S::returnString([&] { return db.path().native(); });
  }
  if (id == RPCPacketCallCodecName::PacketId) {
    return S::returnString([&] { return db.codecName(); });
  }
  if (id == RPCPacketCallUUId::PacketId) {
    return S::returnUUId([&] { return db.uuid(); });
  }
  if (id == RPCPacketCallDocumentation::PacketId) {
    return S::returnString([&] { return db.documentation(); });
  }
  if (id == RPCPacketCallDefinitions::PacketId) {
    return S::returnDefinitions([&] { return db.definitions(); });
  }
  if (id == RPCPacketCallExtendDefinitions::PacketId) {
    return S::returnDefinitionsExtendInfo([&] {
      const auto &definitions = sideServerAs<RPCPacketCallExtendDefinitions>(packet).definitions();
      if (!definitions) {
        throw ContainerErrors::unexpectedNullValue(Component, "extendDefinitions");
      }
      return db.extendDefinitions(definitions);
    });
  }
  if (id == RPCPacketCallDefinitionsHexDigest::PacketId) {
    return S::returnString([&] { return db.definitionsHexDigest(); });
  }

  // blobs
  if (id == RPCPacketCallBlobStatistics::PacketId) {
    return S::returnBlobStatistics([&] { return db.blobStatistics(); });
  }
  if (id == RPCPacketCallBlobIds::PacketId) {
    return S::returnSetOfBlobId([&] { return db.blobIds(); });
  }
  if (id == RPCPacketCallBlobInfo::PacketId) {
    return S::returnBlobInfo(
        [&] { return db.blobInfo(sideServerAs<RPCPacketCallBlobInfo>(packet).blobId()); });
  }
  if (id == RPCPacketCallBlobInfos::PacketId) {
    return S::returnVectorOfBlobInfo(
        [&] { return db.blobInfos(sideServerAs<RPCPacketCallBlobInfos>(packet).blobIds()); });
  }
  if (id == RPCPacketCallBlob::PacketId) {
    return S::returnOptionalBlob([&] { return db.blob(sideServerAs<RPCPacketCallBlob>(packet).blobId()); });
  }
  if (id == RPCPacketCallBlobRead::PacketId) {
    return S::returnBlob([&] {
      const auto &call = sideServerAs<RPCPacketCallBlobRead>(packet);
      // The fixed limit comes first as it needs no database access; the row's own size is looked
      // up next, and only then is the buffer made.
      sideServerCheckSize("blobRead", call.size(), MaxReadSize);
      sideServerCheckRowSize(db, call.rowId(), call.size());
      Blob buffer(call.size(), 0);
      db.blobRead(call.rowId(), buffer.data(), call.size());
      return buffer;
    });
  }
  if (id == RPCPacketCallCreateBlobWithId::PacketId) {
    return S::returnBool([&] {
      const auto &call = sideServerAs<RPCPacketCallCreateBlobWithId>(packet);
      sideServerCheckBlob("createBlob", call.blobId(), call.blobLayout(), call.blob());
      return db.createBlob(call.blobId(), call.blobLayout(), call.blob());
    });
  }
  // A streamed blob is created by layout and size, written in pieces under the returned stream id,
  // then closed or deleted. The blob id comes with the close, since it is derived from the bytes.
  if (id == RPCPacketCallBlobStreamCreate::PacketId) {
    return S::returnUUId([&] {
      const auto &call = sideServerAs<RPCPacketCallBlobStreamCreate>(packet);
      sideServerCheckLayout(call.blobLayout());
      return db.blobStreamCreate(call.blobLayout(), call.size());
    });
  }
  if (id == RPCPacketCallBlobStreamWrite::PacketId) {
    return S::returnVoid([&] {
      const auto &call = sideServerAs<RPCPacketCallBlobStreamWrite>(packet);
      db.blobStreamWrite(call.streamId(), call.data().data(), call.data().size(), call.offset());
    });
  }
  if (id == RPCPacketCallBlobStreamClose::PacketId) {
    return S::returnVoid([&] {
      const auto &call = sideServerAs<RPCPacketCallBlobStreamClose>(packet);
      db.blobStreamClose(call.streamId(), call.blobId());
    });
  }
  if (id == RPCPacketCallBlobStreamDelete::PacketId) {
    return S::returnVoid(
        [&] { db.blobStreamDelete(sideServerAs<RPCPacketCallBlobStreamDelete>(packet).streamId()); });
  }
  if (id == RPCPacketCallCreateZeroBlob::PacketId) {
    return S::returnBool([&] {
      const auto &call = sideServerAs<RPCPacketCallCreateZeroBlob>(packet);
      // The layout alone is checked, as this call carries a size and no bytes from which to
      // compute an id.
      sideServerCheckLayout(call.blobLayout());
      return db.createZeroBlob(call.blobId(), call.blobLayout(), call.size());
    });
  }
  if (id == RPCPacketCallWriteBlob::PacketId) {
    return S::returnVoid([&] {
      const auto &call = sideServerAs<RPCPacketCallWriteBlob>(packet);
      db.writeBlob(call.blobId(), call.data().data(), call.data().size(), call.offset());
    });
  }
  if (id == RPCPacketCallFreezeBlob::PacketId) {
    return S::returnBool(
        [&] { return db.freezeBlob(sideServerAs<RPCPacketCallFreezeBlob>(packet).blobId()); });
  }
  if (id == RPCPacketCallReadBlob::PacketId) {
    return S::returnBlob([&] {
      const auto &call = sideServerAs<RPCPacketCallReadBlob>(packet);
      sideServerCheckSize("readBlob", call.size(), MaxReadSize);
      // Relies on the order here: frame limit, then the blob's own range, then the buffer. Moving
      // the allocation up would let a peer claim memory for a read that is going to be refused.
      sideServerCheckRange(db, call.blobId(), call.size(), call.offset());
      Blob buffer(call.size(), 0);
      db.readBlob(call.blobId(), buffer.data(), call.size(), call.offset());
      return buffer;
    });
  }
  if (id == RPCPacketCallUnknownBlobIds::PacketId) {
    return S::returnSetOfBlobId(
        [&] { return db.unknownBlobIds(sideServerAs<RPCPacketCallUnknownBlobIds>(packet).blobIds()); });
  }
  if (id == RPCPacketCallCreateBlobs::PacketId) {
    return S::returnSetOfBlobId([&] {
      const auto &blobDatas = sideServerAs<RPCPacketCallCreateBlobs>(packet).blobDatas();
      // Nulls are looked for in a pass of their own, so a null at the end is refused before any id
      // is computed. Both passes finish before createBlobs runs, so one bad entry keeps the whole
      // batch out.
      for (const auto &blobData : blobDatas) {
        if (!blobData) {
          throw ContainerErrors::unexpectedNullValue(Component, "createBlobs");
        }
      }
      for (const auto &blobData : blobDatas) {
        sideServerCheckBlob("createBlobs", blobData->blobId(), blobData->blobLayout(), blobData->blob());
      }
      return db.createBlobs(blobDatas);
    });
  }
  if (id == RPCPacketCallBlobDatas::PacketId) {
    return S::returnVectorOfBlobData(
        [&] { return db.blobDatas(sideServerAs<RPCPacketCallBlobDatas>(packet).blobIds()); });
  }

  // commits
  if (id == RPCPacketCallCommitIds::PacketId) {
    return S::returnSetOfCommitId([&] { return db.commitIds(); });
  }
  if (id == RPCPacketCallHeadCommitIds::PacketId) {
    return S::returnSetOfCommitId([&] { return db.headCommitIds(); });
  }
  if (id == RPCPacketCallChildrenCommitIds::PacketId) {
    return S::returnSetOfCommitId([&] {
      return db.childrenCommitIds(sideServerAs<RPCPacketCallChildrenCommitIds>(packet).commitId());
    });
  }
  if (id == RPCPacketCallNephewCommitIds::PacketId) {
    return S::returnSetOfCommitId(
        [&] { return db.nephewCommitIds(sideServerAs<RPCPacketCallNephewCommitIds>(packet).commitId()); });
  }
  if (id == RPCPacketCallFirstCommitId::PacketId) {
    return S::returnOptionalCommitId([&] { return db.firstCommitId(); });
  }
  if (id == RPCPacketCallLastCommitId::PacketId) {
    return S::returnOptionalCommitId([&] { return db.lastCommitId(); });
  }
  if (id == RPCPacketCallCommitExists::PacketId) {
    return S::returnBool(
        [&] { return db.commitExists(sideServerAs<RPCPacketCallCommitExists>(packet).commitId()); });
  }
  if (id == RPCPacketCallCommitHeader::PacketId) {
    return S::returnCommitHeader(
        [&] { return db.commitHeader(sideServerAs<RPCPacketCallCommitHeader>(packet).commitId()); });
  }
  if (id == RPCPacketCallCreateCommitData::PacketId) {
    return S::returnBool([&] {
      static const std::string name = "createCommitData";
      const auto &commitData = sideServerAs<RPCPacketCallCreateCommitData>(packet).commitData();
      // The header is tested with the data because the type and id checks below read through it.
      if (!commitData || !commitData->header()) {
        throw ContainerErrors::unexpectedNullValue(Component, name);
      }
      const auto &header = commitData->header();
      const auto commitType = static_cast<int32_t>(header->commitType());
      if (commitType < 0 || commitType > static_cast<int32_t>(CommitType::Merge)) {
        throw GeneralErrors::basic(Component,
                                   "unknown commit type " + std::to_string(commitType) + " [" + name + "].");
      }
      // The id is computed again with the database's own codec and must equal the one in the
      // header, so a commit cannot be stored under an id that its content does not give.
      const CommitId computed = Commit::commitId(commitData, _codec());
      if (computed != header->commitId()) {
        throw CommitErrors::corruptedCommitData(Component, computed, header->commitId());
      }
      return db.createCommitData(commitData);
    });
  }
  if (id == RPCPacketCallCommitData::PacketId) {
    return S::returnCommitData(
        [&] { return db.commitData(sideServerAs<RPCPacketCallCommitData>(packet).commitId()); });
  }
  if (id == RPCPacketCallCommitDatas::PacketId) {
    return S::returnVectorOfCommitData(
        [&] { return db.commitDatas(sideServerAs<RPCPacketCallCommitDatas>(packet).commitIds()); });
  }
  if (id == RPCPacketCallCommitDataAll::PacketId) {
    return S::returnVectorOfCommitData([&] { return db.commitDatas(); });
  }
  if (id == RPCPacketCallDeleteCommit::PacketId) {
    return S::returnVoid(
        [&] { db.deleteCommit(sideServerAs<RPCPacketCallDeleteCommit>(packet).commitId()); });
  }
  if (id == RPCPacketCallResetCommits::PacketId) {
    return S::returnVoid([&] { db.resetCommits(); });
  }
  if (id == RPCPacketCallCommitSyncData::PacketId) {
    return S::returnCommitSyncData(
        [&] { return db.syncData(sideServerAs<RPCPacketCallCommitSyncData>(packet).commitIds()); });
  }
  // An id without a branch above is answered with an error and the connection stays open. A new
  // call added to the protocol needs its branch here, or it ends at this line.
  return RPCPacketThrowError::make(RPCProtocolErrors::unknownPacketId(Component, "_call", id));
}

} // namespace Tavik
