/*
 * Assembles the two packet tables of the program's remote protocols, one for commit databases and
 * one for plain databases. Each function makes a new RPCProtocol and fills it group by group, with
 * two shared helpers supplying the kinds both have in common. Registration refuses an id that is
 * already present, so within one protocol the groups must not overlap. The order of the groups
 * shows in RPCProtocol::packetIds() but has no effect on decoding, which looks up by id.
 */
#include "Tavik_RPCProtocols.h"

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
#include "Tavik_RPCPacketReturnVectorOfBlobData.h"
#include "Tavik_RPCPacketReturnVectorOfBlobInfo.h"
#include "Tavik_RPCPacketReturnVectorOfCommitData.h"
#include "Tavik_RPCPacketReturnVectorOfKey.h"
#include "Tavik_RPCPacketReturnVectorOfString.h"
#include "Tavik_RPCPacketReturnVoid.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocol.h"

#include <initializer_list>
#include <utility>

namespace Tavik {

namespace {

// Registers the decoders of Packets, in their order.
template <class... Packets> void rpcProtocolsRegister(RPCProtocol &protocol) {
  (protocol.registerDecoder(Packets::PacketId, &Packets::read), ...);
}

// The kinds every storage protocol lists alike: transactions, the database's
// own facts and its definitions.
void rpcProtocolsRegisterStorage(RPCProtocol &protocol) {
  // Adds 14 kinds: 12 calls and the two definitions answers. The other answers these calls may
  // need, such as strings or booleans, are not here; each protocol lists them in its own first
  // group. A kind added here enters both protocols, so it must be in neither of their own lists,
  // or building that protocol raises RPCProtocolErrors 0.
  rpcProtocolsRegister<
      RPCPacketCallBeginTransaction, RPCPacketCallCommit, RPCPacketCallRollback, RPCPacketCallInTransaction,
      RPCPacketCallDataVersion, RPCPacketCallPath, RPCPacketCallCodecName, RPCPacketCallDocumentation,
      RPCPacketCallUUId, RPCPacketCallDefinitions, RPCPacketCallDefinitionsHexDigest,
      RPCPacketCallExtendDefinitions, RPCPacketReturnDefinitions, RPCPacketReturnDefinitionsExtendInfo>(
      protocol);
}

// The blob queries and blob streams of both storage protocols.
void rpcProtocolsRegisterBlobStreams(RPCProtocol &protocol) {
  // Adds 9 calls and no answer: the blob info and statistics answers stand in the last group of
  // each protocol. A new call here that needs a new answer kind therefore needs that answer
  // registered in both protocols.
  rpcProtocolsRegister<RPCPacketCallBlobIds, RPCPacketCallBlobInfo, RPCPacketCallBlobInfos,
                       RPCPacketCallBlobRead, RPCPacketCallBlobStatistics, RPCPacketCallBlobStreamClose,
                       RPCPacketCallBlobStreamCreate, RPCPacketCallBlobStreamDelete,
                       RPCPacketCallBlobStreamWrite>(protocol);
}

} // namespace

// Registers 73 kinds in five steps: 16 general ones, 14 from the storage helper, 2 blob calls, 9
// from the blob stream helper and 32 for blobs and commits. Each call builds a separate table, so
// a decoder added to one result does not appear in another.
std::shared_ptr<RPCProtocol> RPCProtocols::remoteCommitDatabasing() {
  auto protocol = RPCProtocol::make("RemoteCommitDatabasing");
  // RPCPacketThrowError has to be among the kinds, since errors travel as packets. Without it,
  // decode would answer a received error packet with a new "Unknown RPC packet ID" error of code
  // 1, and the peer's own error would be lost, including the idle-close notice, which is
  // recognised by its code 13.
  rpcProtocolsRegister<RPCPacketThrowError, RPCPacketCallDownloadData, RPCPacketCallPing,
                       RPCPacketCallUploadData, RPCPacketReturnPong, RPCPacketReturnBlob, RPCPacketReturnBool,
                       RPCPacketReturnInt64, RPCPacketReturnOptionalBlob, RPCPacketReturnOptionalInt64,
                       RPCPacketReturnOptionalUUId, RPCPacketReturnSetOfBlobId, RPCPacketReturnSetOfUUId,
                       RPCPacketReturnString, RPCPacketReturnUUId, RPCPacketReturnVoid>(*protocol);
  // With 16 kinds before it, this group takes the places 16 to 29 of packetIds(), counted from 0.
  rpcProtocolsRegisterStorage(*protocol);
  // Kept out of the blob stream helper because the two protocols differ here: both have
  // RPCPacketCallBlob, but only this one has RPCPacketCallBlobDatas.
  rpcProtocolsRegister<RPCPacketCallBlob, RPCPacketCallBlobDatas>(*protocol);
  rpcProtocolsRegisterBlobStreams(*protocol);
  // Blobs are created here with RPCPacketCallCreateBlobWithId or RPCPacketCallCreateBlobs, where
  // the other protocol has RPCPacketCallCreateBlob. RPCPacketReturnSetOfBlobId is absent because
  // the first group already holds it; listing it again would make this function throw.
  rpcProtocolsRegister<RPCPacketCallCreateBlobWithId, RPCPacketCallCreateBlobs, RPCPacketCallCreateZeroBlob,
                       RPCPacketCallFreezeBlob, RPCPacketCallReadBlob, RPCPacketCallUnknownBlobIds,
                       RPCPacketCallWriteBlob, RPCPacketReturnBlobInfo, RPCPacketReturnBlobStatistics,
                       RPCPacketReturnVectorOfBlobData, RPCPacketReturnVectorOfBlobInfo,
                       RPCPacketCallChildrenCommitIds, RPCPacketCallCommitData, RPCPacketCallCommitDataAll,
                       RPCPacketCallCommitDatas, RPCPacketCallCommitExists, RPCPacketCallCommitHeader,
                       RPCPacketCallCommitIds, RPCPacketCallCommitSyncData, RPCPacketCallCreateCommitData,
                       RPCPacketCallDeleteCommit, RPCPacketCallFirstCommitId, RPCPacketCallHeadCommitIds,
                       RPCPacketCallLastCommitId, RPCPacketCallNephewCommitIds, RPCPacketCallResetCommits,
                       RPCPacketReturnCommitData, RPCPacketReturnCommitHeader, RPCPacketReturnCommitSyncData,
                       RPCPacketReturnOptionalCommitId, RPCPacketReturnSetOfCommitId,
                       RPCPacketReturnVectorOfCommitData>(*protocol);
  // The pointer is still to a non-const protocol, so a caller could register more kinds. That has
  // to happen before the table is shared, since it takes no lock.
  return protocol;
}

// Registers 57 kinds in the same five steps: 18, 14, 1, 9 and 15. The commit kinds, ping and pong,
// and the upload and download calls are left out, so a packet of one of those kinds decodes here
// to an unknown id error instead of its own type.
std::shared_ptr<RPCProtocol> RPCProtocols::remoteDatabasing() {
  auto protocol = RPCProtocol::make("RemoteDatabasing");
  // Besides the error packet and the general answers, this group holds the four calls on named
  // databases and the answers RPCPacketReturnBlobId, RPCPacketReturnOptionalString,
  // RPCPacketReturnVectorOfKey and RPCPacketReturnVectorOfString, which the commit protocol does
  // not have.
  rpcProtocolsRegister<RPCPacketThrowError, RPCPacketReturnBlob, RPCPacketReturnBlobId, RPCPacketReturnBool,
                       RPCPacketReturnInt64, RPCPacketReturnOptionalBlob, RPCPacketReturnOptionalInt64,
                       RPCPacketReturnOptionalString, RPCPacketReturnSetOfUUId, RPCPacketReturnString,
                       RPCPacketReturnUUId, RPCPacketReturnVectorOfKey, RPCPacketReturnVectorOfString,
                       RPCPacketReturnVoid, RPCPacketCallDatabases, RPCPacketCallSetDatabase,
                       RPCPacketCallGetDatabase, RPCPacketCallUnsetDatabase>(*protocol);
  rpcProtocolsRegisterStorage(*protocol);
  rpcProtocolsRegister<RPCPacketCallBlob>(*protocol);
  rpcProtocolsRegisterBlobStreams(*protocol);
  // RPCPacketReturnSetOfBlobId comes in this group, not in the first as in the commit protocol, so
  // moving a kind between groups must be checked for each function separately. The calls on
  // attachments and RPCPacketCallDelBlob exist only in this protocol.
  rpcProtocolsRegister<RPCPacketCallCreateBlob, RPCPacketCallCreateZeroBlob, RPCPacketCallDelBlob,
                       RPCPacketCallFreezeBlob, RPCPacketCallReadBlob, RPCPacketCallWriteBlob,
                       RPCPacketReturnBlobInfo, RPCPacketReturnBlobStatistics, RPCPacketReturnSetOfBlobId,
                       RPCPacketReturnVectorOfBlobInfo, RPCPacketCallDelInAttachment,
                       RPCPacketCallGetInAttachment, RPCPacketCallHasInAttachment,
                       RPCPacketCallKeysInAttachment, RPCPacketCallSetInAttachment>(*protocol);
  // Reached only when all 57 ids were distinct; a clash throws out of the function, and the partly
  // filled table is released with its pointer.
  return protocol;
}

} // namespace Tavik
