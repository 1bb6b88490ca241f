/*
 * Builds a protocol object whose decoder table maps packet ids to the read functions of the packet
 * classes. A test calls the one function here, chooses the protocol's name and whether the void
 * return is known, and gets a new protocol. Nothing is cached or shared between calls, so one
 * test's protocol can differ from another's.
 */
#pragma once

// A protocol of the 29 return kinds and the error packet, for the tests that
// send return kinds as calls (the call kinds and the real protocols come
// with the storage protocols). Used by the C++ tests and tests/tools.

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

#include <memory>
#include <string>

namespace RPCTestSupport {

// Every return kind and ThrowError, registered under name.
inline std::shared_ptr<Tavik::RPCProtocol> returnProtocol(const std::string &name = "RPCTest",
                                                          bool withVoid = true) {
  // With the default arguments the protocol is named "RPCTest" and ends up with 30 decoders: 28
  // return kinds registered unconditionally, the void return and the error packet. Two calls with
  // the same name still make two separate objects.
  auto protocol = Tavik::RPCProtocol::make(name);
  // Each registration takes the id and the reader from the same packet class. Keep them paired
  // when adding or copying a line, since an id joined to another class's reader would have a
  // packet's bytes read in the wrong layout.
  protocol->registerDecoder(Tavik::RPCPacketReturnBlob::PacketId, &Tavik::RPCPacketReturnBlob::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnBlobId::PacketId, &Tavik::RPCPacketReturnBlobId::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnBlobInfo::PacketId, &Tavik::RPCPacketReturnBlobInfo::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnBlobStatistics::PacketId,
                            &Tavik::RPCPacketReturnBlobStatistics::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnBool::PacketId, &Tavik::RPCPacketReturnBool::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnCommitData::PacketId,
                            &Tavik::RPCPacketReturnCommitData::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnCommitHeader::PacketId,
                            &Tavik::RPCPacketReturnCommitHeader::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnCommitSyncData::PacketId,
                            &Tavik::RPCPacketReturnCommitSyncData::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnDefinitions::PacketId,
                            &Tavik::RPCPacketReturnDefinitions::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnDefinitionsExtendInfo::PacketId,
                            &Tavik::RPCPacketReturnDefinitionsExtendInfo::read);
  // A plain kind and its optional form are separate packet classes with their own ids, so
  // registering Int64 here does not cover OptionalInt64 below. The same holds for Blob, String,
  // UUId and their optional forms.
  protocol->registerDecoder(Tavik::RPCPacketReturnInt64::PacketId, &Tavik::RPCPacketReturnInt64::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnOptionalBlob::PacketId,
                            &Tavik::RPCPacketReturnOptionalBlob::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnOptionalCommitId::PacketId,
                            &Tavik::RPCPacketReturnOptionalCommitId::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnOptionalInt64::PacketId,
                            &Tavik::RPCPacketReturnOptionalInt64::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnOptionalString::PacketId,
                            &Tavik::RPCPacketReturnOptionalString::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnOptionalUUId::PacketId,
                            &Tavik::RPCPacketReturnOptionalUUId::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnPong::PacketId, &Tavik::RPCPacketReturnPong::read);
  // Sets and vectors are registered once per element type, because each has its own packet class.
  // A new element type therefore needs its own include above and its own line here.
  protocol->registerDecoder(Tavik::RPCPacketReturnSetOfBlobId::PacketId,
                            &Tavik::RPCPacketReturnSetOfBlobId::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnSetOfCommitId::PacketId,
                            &Tavik::RPCPacketReturnSetOfCommitId::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnSetOfUUId::PacketId,
                            &Tavik::RPCPacketReturnSetOfUUId::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnString::PacketId, &Tavik::RPCPacketReturnString::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnUUId::PacketId, &Tavik::RPCPacketReturnUUId::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnValue::PacketId, &Tavik::RPCPacketReturnValue::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnVectorOfBlobData::PacketId,
                            &Tavik::RPCPacketReturnVectorOfBlobData::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnVectorOfBlobInfo::PacketId,
                            &Tavik::RPCPacketReturnVectorOfBlobInfo::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnVectorOfCommitData::PacketId,
                            &Tavik::RPCPacketReturnVectorOfCommitData::read);
  protocol->registerDecoder(Tavik::RPCPacketReturnVectorOfKey::PacketId,
                            &Tavik::RPCPacketReturnVectorOfKey::read);
  // The last of the unconditional return kinds. A new return kind belongs in this run, before the
  // branch, so that it is present whatever withVoid says.
  protocol->registerDecoder(Tavik::RPCPacketReturnVectorOfString::PacketId,
                            &Tavik::RPCPacketReturnVectorOfString::read);
  // Passing false leaves out just this decoder, giving 29 instead of 30. That yields a protocol
  // which differs from the full one by a single packet kind, so a test can have one side know a
  // packet id that the other does not.
  if (withVoid) {
    protocol->registerDecoder(Tavik::RPCPacketReturnVoid::PacketId, &Tavik::RPCPacketReturnVoid::read);
  }
  // Registered outside the branch, so the error packet can be decoded even when the void return is
  // left out.
  protocol->registerDecoder(Tavik::RPCPacketThrowError::PacketId, &Tavik::RPCPacketThrowError::read);
  // The caller receives the protocol fully registered and may still add decoders to it, as the
  // returned pointer is not const.
  return protocol;
}

} // namespace RPCTestSupport
