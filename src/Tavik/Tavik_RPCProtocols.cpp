/*
 * Builds two protocols by listing the packet kinds each one knows and the function that decodes
 * each kind. rpcProtocolsKind makes an entry from a packet class, and rpcProtocolsBuild creates
 * the named RPCProtocol and registers the entries one by one. Calls, returns and the thrown error
 * stand in the same list. Nothing is kept here between calls, so each call of a public function
 * runs its whole list again. Packet ids such as that of RPCPacketCallBlobDatas are parsed when the
 * module loads, so the protocols have to be built after that, not from another file's static
 * initializer.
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

// One kind of a protocol's list: its id and its decoder.
using RPCProtocolsKind = std::pair<const UUId &, RPCProtocol::Decoder>;

// Takes both halves of an entry from one class, so an id cannot be paired with another packet's
// decoder by a slip in the lists. A class needs a PacketId and a static read that converts to
// RPCProtocol::Decoder, or its entry does not compile. For RPCPacketCallDelInAttachment the entry
// holds that class's id and its read, which takes an attachment id and then a key from the stream.
// The first half of the pair is a reference: the id is not copied, and it outlives the entry
// because PacketId is static.
template <class Packet> RPCProtocolsKind rpcProtocolsKind() { return {Packet::PacketId, &Packet::read}; }

// Shared by both public functions, so that they differ only in the name and the list they pass.
// The array behind an initializer_list lives until the end of the call expression that wrote it.
// That is long enough here because the loop is done before the function returns, but the list
// itself must not be stored for later use. An empty list would still give a protocol, with no
// decoder registered from here.
std::shared_ptr<RPCProtocol> rpcProtocolsBuild(std::string name,
                                               std::initializer_list<RPCProtocolsKind> kinds) {
  // The name came in by value and is moved on, so it is spent after this line and must not be read
  // further down.
  auto protocol = RPCProtocol::make(std::move(name));
  // Goes through the entries by const reference, so the loop copies neither the pair nor its
  // decoder. The two names follow the order of the pair: first the id, then the decoder.
  // Registration follows the written order of the list. No kind stands twice in either list;
  // nothing here tests for that, so a kind written twice would be passed to registerDecoder twice.
  for (const auto &[packetId, decoder] : kinds) {
    // An include alone gives a packet kind no decoder; this call does, once for each entry.
    // RPCPacketCallCreateBlob, for example, is included above and registered for remoteDatabasing
    // but not for remoteCommitDatabasing. A new packet kind therefore needs its include and an
    // entry in each list whose protocol has to read it.
    protocol->registerDecoder(packetId, decoder);
  }
  // The protocol is handed out only after the whole list is in. If a registration throws, the
  // caller gets the exception and no half-filled protocol.
  return protocol;
}

} // namespace

// Kinds for a database of commits. This list has, and remoteDatabasing lacks, the ping, download
// and upload calls with the pong, the calls and returns about commit ids, headers and data, and
// the blob calls BlobDatas, CreateBlobs, CreateBlobWithId and UnknownBlobIds. The returns
// OptionalUUId and VectorOfBlobData are also found only here. RPCPacketCallCommit is not one of
// these differences: it stands beside BeginTransaction and Rollback in both lists.
std::shared_ptr<RPCProtocol> RPCProtocols::remoteCommitDatabasing() {
  // The entries run in groups: the thrown error, ping and throughput, returns of plain values,
  // transactions, facts about the database, definitions, blobs and last the commits. A call and
  // the return packet that answers it are separate entries, so a new call with a new kind of
  // return needs both of them added.
  return rpcProtocolsBuild("RemoteCommitDatabasing",
                           {
                               rpcProtocolsKind<RPCPacketThrowError>(),
                               rpcProtocolsKind<RPCPacketCallDownloadData>(),
                               rpcProtocolsKind<RPCPacketCallPing>(),
                               rpcProtocolsKind<RPCPacketCallUploadData>(),
                               rpcProtocolsKind<RPCPacketReturnPong>(),
                               rpcProtocolsKind<RPCPacketReturnBlob>(),
                               rpcProtocolsKind<RPCPacketReturnBool>(),
                               rpcProtocolsKind<RPCPacketReturnInt64>(),
                               rpcProtocolsKind<RPCPacketReturnOptionalBlob>(),
                               rpcProtocolsKind<RPCPacketReturnOptionalInt64>(),
                               rpcProtocolsKind<RPCPacketReturnOptionalUUId>(),
                               rpcProtocolsKind<RPCPacketReturnSetOfBlobId>(),
                               rpcProtocolsKind<RPCPacketReturnSetOfUUId>(),
                               rpcProtocolsKind<RPCPacketReturnString>(),
                               rpcProtocolsKind<RPCPacketReturnUUId>(),
                               rpcProtocolsKind<RPCPacketReturnVoid>(),
                               rpcProtocolsKind<RPCPacketCallBeginTransaction>(),
                               rpcProtocolsKind<RPCPacketCallCommit>(),
                               rpcProtocolsKind<RPCPacketCallRollback>(),
                               rpcProtocolsKind<RPCPacketCallInTransaction>(),
                               rpcProtocolsKind<RPCPacketCallDataVersion>(),
                               rpcProtocolsKind<RPCPacketCallPath>(),
                               rpcProtocolsKind<RPCPacketCallCodecName>(),
                               rpcProtocolsKind<RPCPacketCallDocumentation>(),
                               rpcProtocolsKind<RPCPacketCallUUId>(),
                               rpcProtocolsKind<RPCPacketCallDefinitions>(),
                               rpcProtocolsKind<RPCPacketCallDefinitionsHexDigest>(),
                               rpcProtocolsKind<RPCPacketCallExtendDefinitions>(),
                               rpcProtocolsKind<RPCPacketReturnDefinitions>(),
                               rpcProtocolsKind<RPCPacketReturnDefinitionsExtendInfo>(),
                               rpcProtocolsKind<RPCPacketCallBlob>(),
                               rpcProtocolsKind<RPCPacketCallBlobDatas>(),
                               rpcProtocolsKind<RPCPacketCallBlobIds>(),
                               rpcProtocolsKind<RPCPacketCallBlobInfo>(),
                               rpcProtocolsKind<RPCPacketCallBlobInfos>(),
                               rpcProtocolsKind<RPCPacketCallBlobRead>(),
                               rpcProtocolsKind<RPCPacketCallBlobStatistics>(),
                               rpcProtocolsKind<RPCPacketCallBlobStreamClose>(),
                               rpcProtocolsKind<RPCPacketCallBlobStreamCreate>(),
                               rpcProtocolsKind<RPCPacketCallBlobStreamDelete>(),
                               rpcProtocolsKind<RPCPacketCallBlobStreamWrite>(),
                               rpcProtocolsKind<RPCPacketCallCreateBlobWithId>(),
                               rpcProtocolsKind<RPCPacketCallCreateBlobs>(),
                               rpcProtocolsKind<RPCPacketCallCreateZeroBlob>(),
                               rpcProtocolsKind<RPCPacketCallFreezeBlob>(),
                               rpcProtocolsKind<RPCPacketCallReadBlob>(),
                               rpcProtocolsKind<RPCPacketCallUnknownBlobIds>(),
                               rpcProtocolsKind<RPCPacketCallWriteBlob>(),
                               rpcProtocolsKind<RPCPacketReturnBlobInfo>(),
                               rpcProtocolsKind<RPCPacketReturnBlobStatistics>(),
                               rpcProtocolsKind<RPCPacketReturnVectorOfBlobData>(),
                               rpcProtocolsKind<RPCPacketReturnVectorOfBlobInfo>(),
                               rpcProtocolsKind<RPCPacketCallChildrenCommitIds>(),
                               rpcProtocolsKind<RPCPacketCallCommitData>(),
                               rpcProtocolsKind<RPCPacketCallCommitDataAll>(),
                               rpcProtocolsKind<RPCPacketCallCommitDatas>(),
                               rpcProtocolsKind<RPCPacketCallCommitExists>(),
                               rpcProtocolsKind<RPCPacketCallCommitHeader>(),
                               rpcProtocolsKind<RPCPacketCallCommitIds>(),
                               rpcProtocolsKind<RPCPacketCallCommitSyncData>(),
                               rpcProtocolsKind<RPCPacketCallCreateCommitData>(),
                               rpcProtocolsKind<RPCPacketCallDeleteCommit>(),
                               rpcProtocolsKind<RPCPacketCallFirstCommitId>(),
                               rpcProtocolsKind<RPCPacketCallHeadCommitIds>(),
                               rpcProtocolsKind<RPCPacketCallLastCommitId>(),
                               rpcProtocolsKind<RPCPacketCallNephewCommitIds>(),
                               rpcProtocolsKind<RPCPacketCallResetCommits>(),
                               rpcProtocolsKind<RPCPacketReturnCommitData>(),
                               rpcProtocolsKind<RPCPacketReturnCommitHeader>(),
                               rpcProtocolsKind<RPCPacketReturnCommitSyncData>(),
                               rpcProtocolsKind<RPCPacketReturnOptionalCommitId>(),
                               rpcProtocolsKind<RPCPacketReturnSetOfCommitId>(),
                               rpcProtocolsKind<RPCPacketReturnVectorOfCommitData>(),
                           });
}

// Kinds for a database of documents stored by attachment and key. It has 15 kinds that
// remoteCommitDatabasing lacks: the 4 calls that list, set, get and unset a database, the 5
// InAttachment calls, the 2 blob calls CreateBlob and DelBlob, and the 4 returns BlobId,
// OptionalString, VectorOfKey and VectorOfString. It has no ping, download or upload call, so this
// function registers no decoder for them.
std::shared_ptr<RPCProtocol> RPCProtocols::remoteDatabasing() {
  // The kinds common to both protocols are written out again here, so a change meant for both has
  // to be made in both lists. The grouping can differ: RPCPacketReturnSetOfBlobId stands with the
  // plain returns in the list above and with the blob kinds here, and its entry is the same. The
  // DelInAttachment, GetInAttachment and HasInAttachment packets have the same layout, an
  // attachment id and then a key, so it is the packet id and not the content that tells these
  // three apart.
  return rpcProtocolsBuild("RemoteDatabasing", {
                                                   rpcProtocolsKind<RPCPacketThrowError>(),
                                                   rpcProtocolsKind<RPCPacketReturnBlob>(),
                                                   rpcProtocolsKind<RPCPacketReturnBlobId>(),
                                                   rpcProtocolsKind<RPCPacketReturnBool>(),
                                                   rpcProtocolsKind<RPCPacketReturnInt64>(),
                                                   rpcProtocolsKind<RPCPacketReturnOptionalBlob>(),
                                                   rpcProtocolsKind<RPCPacketReturnOptionalInt64>(),
                                                   rpcProtocolsKind<RPCPacketReturnOptionalString>(),
                                                   rpcProtocolsKind<RPCPacketReturnSetOfUUId>(),
                                                   rpcProtocolsKind<RPCPacketReturnString>(),
                                                   rpcProtocolsKind<RPCPacketReturnUUId>(),
                                                   rpcProtocolsKind<RPCPacketReturnVectorOfKey>(),
                                                   rpcProtocolsKind<RPCPacketReturnVectorOfString>(),
                                                   rpcProtocolsKind<RPCPacketReturnVoid>(),
                                                   rpcProtocolsKind<RPCPacketCallDatabases>(),
                                                   rpcProtocolsKind<RPCPacketCallSetDatabase>(),
                                                   rpcProtocolsKind<RPCPacketCallGetDatabase>(),
                                                   rpcProtocolsKind<RPCPacketCallUnsetDatabase>(),
                                                   rpcProtocolsKind<RPCPacketCallBeginTransaction>(),
                                                   rpcProtocolsKind<RPCPacketCallCommit>(),
                                                   rpcProtocolsKind<RPCPacketCallRollback>(),
                                                   rpcProtocolsKind<RPCPacketCallInTransaction>(),
                                                   rpcProtocolsKind<RPCPacketCallDataVersion>(),
                                                   rpcProtocolsKind<RPCPacketCallPath>(),
                                                   rpcProtocolsKind<RPCPacketCallCodecName>(),
                                                   rpcProtocolsKind<RPCPacketCallDocumentation>(),
                                                   rpcProtocolsKind<RPCPacketCallUUId>(),
                                                   rpcProtocolsKind<RPCPacketCallDefinitions>(),
                                                   rpcProtocolsKind<RPCPacketCallDefinitionsHexDigest>(),
                                                   rpcProtocolsKind<RPCPacketCallExtendDefinitions>(),
                                                   rpcProtocolsKind<RPCPacketReturnDefinitions>(),
                                                   rpcProtocolsKind<RPCPacketReturnDefinitionsExtendInfo>(),
                                                   rpcProtocolsKind<RPCPacketCallBlob>(),
                                                   rpcProtocolsKind<RPCPacketCallBlobIds>(),
                                                   rpcProtocolsKind<RPCPacketCallBlobInfo>(),
                                                   rpcProtocolsKind<RPCPacketCallBlobInfos>(),
                                                   rpcProtocolsKind<RPCPacketCallBlobRead>(),
                                                   rpcProtocolsKind<RPCPacketCallBlobStatistics>(),
                                                   rpcProtocolsKind<RPCPacketCallBlobStreamClose>(),
                                                   rpcProtocolsKind<RPCPacketCallBlobStreamCreate>(),
                                                   rpcProtocolsKind<RPCPacketCallBlobStreamDelete>(),
                                                   rpcProtocolsKind<RPCPacketCallBlobStreamWrite>(),
                                                   rpcProtocolsKind<RPCPacketCallCreateBlob>(),
                                                   rpcProtocolsKind<RPCPacketCallCreateZeroBlob>(),
                                                   rpcProtocolsKind<RPCPacketCallDelBlob>(),
                                                   rpcProtocolsKind<RPCPacketCallFreezeBlob>(),
                                                   rpcProtocolsKind<RPCPacketCallReadBlob>(),
                                                   rpcProtocolsKind<RPCPacketCallWriteBlob>(),
                                                   rpcProtocolsKind<RPCPacketReturnBlobInfo>(),
                                                   rpcProtocolsKind<RPCPacketReturnBlobStatistics>(),
                                                   rpcProtocolsKind<RPCPacketReturnSetOfBlobId>(),
                                                   rpcProtocolsKind<RPCPacketReturnVectorOfBlobInfo>(),
                                                   rpcProtocolsKind<RPCPacketCallDelInAttachment>(),
                                                   rpcProtocolsKind<RPCPacketCallGetInAttachment>(),
                                                   rpcProtocolsKind<RPCPacketCallHasInAttachment>(),
                                                   rpcProtocolsKind<RPCPacketCallKeysInAttachment>(),
                                                   rpcProtocolsKind<RPCPacketCallSetInAttachment>(),
                                               });
}

} // namespace Tavik
