/*
 * Defines the download-throughput call: its packet id, its name and its error component, with the
 * byte count n passed on to the shared one-field base.
 */
#include "Tavik_RPCPacketCallDownloadData.h"

namespace Tavik {

const UUId RPCPacketCallDownloadData::PacketId = UUId::parse("20d3e400-612d-48bf-a929-a1d3c24d6f2c");
const std::string RPCPacketCallDownloadData::Component = "Tavik.RPCPacketCallDownloadData";

RPCPacketCallDownloadData::RPCPacketCallDownloadData(Token, unsigned long n)
    : RPCPacketOneFieldKind(PacketId, "CallDownloadData", Component, n) {}

} // namespace Tavik
