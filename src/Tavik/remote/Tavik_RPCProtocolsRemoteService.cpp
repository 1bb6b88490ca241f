/*
 * Builds the table that turns an incoming packet of the remote service protocol into an object, by
 * pairing each packet class's PacketId with its static read function. Calls, their returns and the
 * error packet share this one table, so a side that uses the protocol can decode requests as well
 * as answers. The packets fall into groups: errors, the service exchange, plain function calls,
 * and attachment functions with the reads and changes that go with them.
 */
#include "Tavik_RPCPacketCallAttachmentFunction.h"
#include "Tavik_RPCPacketCallAttachmentGettingGet.h"
#include "Tavik_RPCPacketCallAttachmentGettingHas.h"
#include "Tavik_RPCPacketCallAttachmentGettingKeys.h"
#include "Tavik_RPCPacketCallAttachmentMutatingDiff.h"
#include "Tavik_RPCPacketCallAttachmentMutatingInsertInXArray.h"
#include "Tavik_RPCPacketCallAttachmentMutatingRemoveInXArray.h"
#include "Tavik_RPCPacketCallAttachmentMutatingSet.h"
#include "Tavik_RPCPacketCallAttachmentMutatingSubtractInMap.h"
#include "Tavik_RPCPacketCallAttachmentMutatingSubtractInSet.h"
#include "Tavik_RPCPacketCallAttachmentMutatingUnionInMap.h"
#include "Tavik_RPCPacketCallAttachmentMutatingUnionInSet.h"
#include "Tavik_RPCPacketCallAttachmentMutatingUpdate.h"
#include "Tavik_RPCPacketCallAttachmentMutatingUpdateInMap.h"
#include "Tavik_RPCPacketCallAttachmentMutatingUpdateInXArray.h"
#include "Tavik_RPCPacketCallFunction.h"
#include "Tavik_RPCPacketCallService.h"
#include "Tavik_RPCPacketReturnBool.h"
#include "Tavik_RPCPacketReturnService.h"
#include "Tavik_RPCPacketReturnValue.h"
#include "Tavik_RPCPacketReturnVoid.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocol.h"
#include "Tavik_RPCProtocols.h"

namespace Tavik {

// The PacketId constants are objects built during static initialization, RPCPacketReturnService's
// by parsing a string. Call this only once that has finished, not from the initializer of another
// global, or an id could be read before it is set. A new packet type needs its own line here as
// well as its class.
std::shared_ptr<RPCProtocol> RPCProtocols::remoteService() {
  auto protocol = RPCProtocol::make("RemoteService");
  protocol->registerDecoder(RPCPacketThrowError::PacketId, &RPCPacketThrowError::read);
  protocol->registerDecoder(RPCPacketCallService::PacketId, &RPCPacketCallService::read);
  // The read functions are static and return the base type, here std::shared_ptr<RPCPacket> from a
  // StreamReading, which lets unrelated packets sit in one table. A decoder added here needs that
  // same form, and whoever receives the packet must still find out which kind it is.
  protocol->registerDecoder(RPCPacketReturnService::PacketId, &RPCPacketReturnService::read);
  protocol->registerDecoder(RPCPacketCallFunction::PacketId, &RPCPacketCallFunction::read);
  protocol->registerDecoder(RPCPacketReturnValue::PacketId, &RPCPacketReturnValue::read);
  protocol->registerDecoder(RPCPacketReturnBool::PacketId, &RPCPacketReturnBool::read);
  protocol->registerDecoder(RPCPacketReturnVoid::PacketId, &RPCPacketReturnVoid::read);
  protocol->registerDecoder(RPCPacketCallAttachmentFunction::PacketId,
                            &RPCPacketCallAttachmentFunction::read);
  // The getting packets are registered beside the mutating ones below, since an attachment
  // function may need the caller's documents while it runs. Whether a change is permitted is not
  // decided here: this table only makes the packets decodable, and
  // ServiceErrors::immutableFunction is the refusal meant for functions published as read-only.
  protocol->registerDecoder(RPCPacketCallAttachmentGettingGet::PacketId,
                            &RPCPacketCallAttachmentGettingGet::read);
  protocol->registerDecoder(RPCPacketCallAttachmentGettingHas::PacketId,
                            &RPCPacketCallAttachmentGettingHas::read);
  protocol->registerDecoder(RPCPacketCallAttachmentGettingKeys::PacketId,
                            &RPCPacketCallAttachmentGettingKeys::read);
  protocol->registerDecoder(RPCPacketCallAttachmentMutatingDiff::PacketId,
                            &RPCPacketCallAttachmentMutatingDiff::read);
  protocol->registerDecoder(RPCPacketCallAttachmentMutatingInsertInXArray::PacketId,
                            &RPCPacketCallAttachmentMutatingInsertInXArray::read);
  protocol->registerDecoder(RPCPacketCallAttachmentMutatingRemoveInXArray::PacketId,
                            &RPCPacketCallAttachmentMutatingRemoveInXArray::read);
  protocol->registerDecoder(RPCPacketCallAttachmentMutatingSet::PacketId,
                            &RPCPacketCallAttachmentMutatingSet::read);
  protocol->registerDecoder(RPCPacketCallAttachmentMutatingSubtractInMap::PacketId,
                            &RPCPacketCallAttachmentMutatingSubtractInMap::read);
  protocol->registerDecoder(RPCPacketCallAttachmentMutatingSubtractInSet::PacketId,
                            &RPCPacketCallAttachmentMutatingSubtractInSet::read);
  protocol->registerDecoder(RPCPacketCallAttachmentMutatingUnionInMap::PacketId,
                            &RPCPacketCallAttachmentMutatingUnionInMap::read);
  protocol->registerDecoder(RPCPacketCallAttachmentMutatingUnionInSet::PacketId,
                            &RPCPacketCallAttachmentMutatingUnionInSet::read);
  protocol->registerDecoder(RPCPacketAttachmentMutatingUpdate::PacketId,
                            &RPCPacketAttachmentMutatingUpdate::read);
  protocol->registerDecoder(RPCPacketCallAttachmentMutatingUpdateInMap::PacketId,
                            &RPCPacketCallAttachmentMutatingUpdateInMap::read);
  protocol->registerDecoder(RPCPacketCallAttachmentMutatingUpdateInXArray::PacketId,
                            &RPCPacketCallAttachmentMutatingUpdateInXArray::read);
  return protocol;
}

} // namespace Tavik
