// The call packets of transactions, metadata, blobs and measurements: every
// kind written and read back, their log texts, their exact bytes, and the
// throughput calls' size limit.
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_Definitions.h"
#include "Tavik_RPCMessageErrors.h"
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
#include "Tavik_RPCPacketCallCodecName.h"
#include "Tavik_RPCPacketCallCommit.h"
#include "Tavik_RPCPacketCallCreateBlob.h"
#include "Tavik_RPCPacketCallCreateBlobWithId.h"
#include "Tavik_RPCPacketCallCreateBlobs.h"
#include "Tavik_RPCPacketCallCreateZeroBlob.h"
#include "Tavik_RPCPacketCallDataVersion.h"
#include "Tavik_RPCPacketCallDefinitions.h"
#include "Tavik_RPCPacketCallDefinitionsHexDigest.h"
#include "Tavik_RPCPacketCallDelBlob.h"
#include "Tavik_RPCPacketCallDocumentation.h"
#include "Tavik_RPCPacketCallDownloadData.h"
#include "Tavik_RPCPacketCallExtendDefinitions.h"
#include "Tavik_RPCPacketCallFreezeBlob.h"
#include "Tavik_RPCPacketCallInTransaction.h"
#include "Tavik_RPCPacketCallPath.h"
#include "Tavik_RPCPacketCallPing.h"
#include "Tavik_RPCPacketCallReadBlob.h"
#include "Tavik_RPCPacketCallRollback.h"
#include "Tavik_RPCPacketCallUUId.h"
#include "Tavik_RPCPacketCallUnknownBlobIds.h"
#include "Tavik_RPCPacketCallUploadData.h"
#include "Tavik_RPCPacketCallWriteBlob.h"
#include "Tavik_RPCPacketEncoder.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVec.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace test_rpc_blob_calls {

using namespace Tavik;
using TestSupport::expectError;

// Checks that call packets write, read and describe themselves in one fixed way, using the binary
// codec alone and no connection. A single table, built by rows, pairs packets with their decoders
// and expected texts; the round trip test walks it whole, and the byte test picks from it the
// packets without fields. fieldsOf gives the bare field bytes, while RPCPacketEncoder::encode puts
// the packet id and a length in front of them, so the expected bytes of the two differ by that
// prefix. The remaining tests build their own packets to look at single fields, unusual input and
// the size limit.
std::shared_ptr<StreamTokenBinaryCodec> codec() { return StreamTokenBinaryCodec::Instance(); }

// Runs only the packet's own write, so the result has neither packet id nor length prefix. A
// packet without fields gives an empty blob. An error thrown by write passes through to the
// caller, and the size limit test depends on that.
Blob fieldsOf(const std::shared_ptr<RPCPacket> &packet) {
  auto encoder = codec()->createEncoder();
  packet->write(encoder);
  return encoder->endEncoding();
}

// Reads two digits at a time and allows spaces between whole pairs. A pair that begins with a
// letter past f makes std::stoi throw, and a lone last digit is dropped because the loop needs two
// characters.
Blob fromHex(const std::string &hex) {
  Blob blob;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    // Stepping back one turns the loop's step of two into a step of one. In "0d 41" the pair at 0
    // gives 0x0d, the space at 2 sets i to 1, the loop makes it 3, and the pair there gives 0x41.
    // A space at index 0 works too: the unsigned i wraps round and the added two bring it to 1.
    if (hex[i] == ' ') {
      --i;
      continue;
    }
    blob.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return blob;
}

// The fixed first byte keeps these ids apart from the nil UUId even when last is 0. uuidOf(5)
// prints as {40000000-0000-0000-0000-000000000005}.
UUId uuidOf(uint8_t last) {
  UUId::Bytes bytes{};
  bytes[0] = 0x40;
  bytes[15] = last;
  return UUId(bytes);
}

// bytes{} zeroes the array first, so only the leading byte varies, and two ids are equal exactly
// when their arguments are.
BlobId blobIdOf(uint8_t first) {
  BlobId::Bytes bytes{};
  bytes[0] = first;
  return BlobId(bytes);
}

const BlobId Ab = blobIdOf(0xab);
// A BlobId prints as 40 hex digits: two for the leading byte 0xab, then 38 zeros for the nineteen
// bytes left at zero.
const std::string AbHex = "ab" + std::string(38, '0');
const BlobLayout Float3 = BlobLayout::parse("float-3");

using Decoder = std::shared_ptr<RPCPacket> (*)(const std::shared_ptr<StreamReading> &);

// One expected round trip. read has to be the decoder of the packet's own class, because the test
// calls it directly and no packet id selects it.
struct Row {
  std::shared_ptr<RPCPacket> packet;
  Decoder read;
  std::string name;
  std::string log;
};

// Builds new packets on each call, so the tests share no packet. Besides ordinary values the table
// holds edge cases: an empty id set, a negative row id, the nil stream id, a null BlobData in a
// list, a null Definitions and an upload of zero bytes. A new kind needs a row here to have its
// name, log text and round trip checked.
std::vector<Row> rows() {
  auto definitions = Definitions::make();
  // Shares a list with a nullptr in the CreateBlobs row, whose expected count=2 shows that a null
  // entry is counted and not skipped.
  auto data = BlobData::make(Ab, BlobLayout::parse("uchar-1"), Blob{7});
  const std::string stream = uuidOf(5).curlyBracedGuidString();
  // Parentheses and braces differ for Blob: Blob(12, 1) is twelve bytes of value 1, Blob{1, 2} is
  // two bytes. The size in a log text is that byte count. The CreateBlobWithId row sends four
  // bytes under float-3 and still round trips, so the packet does not tie the data length to the
  // layout.
  return {
      {RPCPacketCallBeginTransaction::make(DatabaseTransactionMode::Immediate),
       &RPCPacketCallBeginTransaction::read, "CallBeginTransaction", "CallBeginTransaction(Immediate)"},
      {RPCPacketCallBeginTransaction::make(DatabaseTransactionMode::Deferred),
       &RPCPacketCallBeginTransaction::read, "CallBeginTransaction", "CallBeginTransaction(Deferred)"},
      {RPCPacketCallBlob::make(Ab), &RPCPacketCallBlob::read, "CallBlob", "CallBlob(" + AbHex + ")"},
      {RPCPacketCallBlobDatas::make({}), &RPCPacketCallBlobDatas::read, "CallBlobDatas",
       "CallBlobDatas(count=0)"},
      {RPCPacketCallBlobDatas::make({Ab, blobIdOf(1)}), &RPCPacketCallBlobDatas::read, "CallBlobDatas",
       "CallBlobDatas(count=2)"},
      {RPCPacketCallBlobIds::make(), &RPCPacketCallBlobIds::read, "CallBlobIds", "CallBlobIds"},
      {RPCPacketCallBlobInfo::make(Ab), &RPCPacketCallBlobInfo::read, "CallBlobInfo",
       "CallBlobInfo(" + AbHex + ")"},
      {RPCPacketCallBlobInfos::make({Ab}), &RPCPacketCallBlobInfos::read, "CallBlobInfos",
       "CallBlobInfos(count=1)"},
      {RPCPacketCallBlobRead::make(-3, 8), &RPCPacketCallBlobRead::read, "CallBlobRead",
       "CallBlobRead(rowId=-3, size=8)"},
      {RPCPacketCallBlobStatistics::make(), &RPCPacketCallBlobStatistics::read, "CallBlobStatistics",
       "CallBlobStatistics"},
      {RPCPacketCallBlobStreamClose::make(uuidOf(5), Ab), &RPCPacketCallBlobStreamClose::read,
       "CallBlobStreamClose", "CallBlobStreamClose(streamId=" + stream + ", blobId=" + AbHex + ")"},
      {RPCPacketCallBlobStreamCreate::make(Float3, 12), &RPCPacketCallBlobStreamCreate::read,
       "CallBlobStreamCreate", "CallBlobStreamCreate(blobLayout=float-3, size=12)"},
      {RPCPacketCallBlobStreamDelete::make(UUId()), &RPCPacketCallBlobStreamDelete::read,
       "CallBlobStreamDelete", "CallBlobStreamDelete(streamId={00000000-0000-0000-0000-000000000000})"},
      {RPCPacketCallBlobStreamWrite::make(uuidOf(5), Blob{1, 2}, 9), &RPCPacketCallBlobStreamWrite::read,
       "CallBlobStreamWrite", "CallBlobStreamWrite(streamId=" + stream + ", size=2, offset=9)"},
      {RPCPacketCallCodecName::make(), &RPCPacketCallCodecName::read, "CallCodecName", "CallCodecName"},
      {RPCPacketCallCommit::make(), &RPCPacketCallCommit::read, "CallCommit", "CallCommit"},
      {RPCPacketCallCreateBlob::make(Float3, Blob(12, 1)), &RPCPacketCallCreateBlob::read, "CallCreateBlob",
       "CallCreateBlob(blobLayout=float-3, size=12)"},
      {RPCPacketCallCreateBlobWithId::make(Ab, Float3, Blob(4)), &RPCPacketCallCreateBlobWithId::read,
       "CallCreateBlobWithId", "CallCreateBlobWithId(blobId=" + AbHex + ", blobLayout=float-3, size=4)"},
      {RPCPacketCallCreateBlobs::make({data, nullptr}), &RPCPacketCallCreateBlobs::read, "CallCreateBlobs",
       "CallCreateBlobs(count=2)"},
      {RPCPacketCallCreateZeroBlob::make(Ab, Float3, 24), &RPCPacketCallCreateZeroBlob::read,
       "CallCreateZeroBlob", "CallCreateZeroBlob(blobId=" + AbHex + ", blobLayout=float-3, size=24)"},
      {RPCPacketCallDataVersion::make(), &RPCPacketCallDataVersion::read, "CallDataVersion",
       "CallDataVersion"},
      {RPCPacketCallDefinitions::make(), &RPCPacketCallDefinitions::read, "CallDefinitions",
       "CallDefinitions"},
      {RPCPacketCallDefinitionsHexDigest::make(), &RPCPacketCallDefinitionsHexDigest::read,
       "CallDefinitionsHexDigest", "CallDefinitionsHexDigest"},
      {RPCPacketCallDelBlob::make(Ab), &RPCPacketCallDelBlob::read, "CallDelBlob",
       "CallDelBlob(" + AbHex + ")"},
      {RPCPacketCallDocumentation::make(), &RPCPacketCallDocumentation::read, "CallDocumentation",
       "CallDocumentation"},
      {RPCPacketCallDownloadData::make(3), &RPCPacketCallDownloadData::read, "CallDownloadData",
       "CallDownloadData(size=3)"},
      {RPCPacketCallExtendDefinitions::make(definitions), &RPCPacketCallExtendDefinitions::read,
       "CallExtendDefinitions", "CallExtendDefinitions"},
      {RPCPacketCallExtendDefinitions::make(nullptr), &RPCPacketCallExtendDefinitions::read,
       "CallExtendDefinitions", "CallExtendDefinitions"},
      {RPCPacketCallFreezeBlob::make(Ab), &RPCPacketCallFreezeBlob::read, "CallFreezeBlob",
       "CallFreezeBlob(blobId=" + AbHex + ")"},
      {RPCPacketCallInTransaction::make(), &RPCPacketCallInTransaction::read, "CallInTransaction",
       "CallInTransaction"},
      {RPCPacketCallPath::make(), &RPCPacketCallPath::read, "CallPath", "CallPath"},
      {RPCPacketCallPing::make(), &RPCPacketCallPing::read, "CallPing", "CallPing"},
      {RPCPacketCallReadBlob::make(Ab, 10, 5), &RPCPacketCallReadBlob::read, "CallReadBlob",
       "CallReadBlob(blobId=" + AbHex + ", size=10, offset=5)"},
      {RPCPacketCallRollback::make(), &RPCPacketCallRollback::read, "CallRollback", "CallRollback"},
      {RPCPacketCallUUId::make(), &RPCPacketCallUUId::read, "CallUUId", "CallUUId"},
      {RPCPacketCallUnknownBlobIds::make({blobIdOf(2)}), &RPCPacketCallUnknownBlobIds::read,
       "CallUnknownBlobIds", "CallUnknownBlobIds(count=1)"},
      {RPCPacketCallUploadData::make(0), &RPCPacketCallUploadData::read, "CallUploadData",
       "CallUploadData(size=0)"},
      {RPCPacketCallWriteBlob::make(Ab, Blob{1, 2, 3}, 7), &RPCPacketCallWriteBlob::read, "CallWriteBlob",
       "CallWriteBlob(blobId=" + AbHex + ", size=3, offset=7)"},
  };
}

// Every kind: its name and log text, and write then read gives a packet of the
// same kind whose fields write the same bytes and whose log text is the same.
TEST(RPCBlobCalls, RoundTripsAndLogTexts) {
  for (const auto &row : rows()) {
    // The assertions below have the same line numbers for the whole table, so the trace is what
    // tells which row failed.
    SCOPED_TRACE(row.log);
    EXPECT_EQ(row.packet->name(), row.name);
    EXPECT_EQ(row.packet->representation(), row.log);
    const Blob fields = fieldsOf(row.packet);
    // read gets the fields alone; when a whole body is decoded, the packet id is taken off before
    // this point.
    auto back = row.read(codec()->createDecoder(fields));
    EXPECT_EQ(back->packetId(), row.packet->packetId());
    EXPECT_EQ(back->name(), row.name);
    EXPECT_EQ(back->representation(), row.log);
    // Comparing the bytes written by both packets covers their fields without an equality operator
    // for each packet class.
    EXPECT_EQ(fieldsOf(back), fields);
  }
}

// Field by field for the kinds whose fields a re-encoding could hide.
TEST(RPCBlobCalls, FieldsReadBack) {
  // Takes the decoder as an argument because read is a static function of each class and returns
  // the base type. The casts below are static and unchecked, so the class in the cast must be the
  // one whose read is passed.
  auto back = [](const std::shared_ptr<RPCPacket> &packet, Decoder read) {
    return read(codec()->createDecoder(fieldsOf(packet)));
  };
  auto read = std::static_pointer_cast<RPCPacketCallBlobRead>(
      back(RPCPacketCallBlobRead::make(-3, 8), &RPCPacketCallBlobRead::read));
  // The negative value shows that the row id stays signed on its way through the stream.
  EXPECT_EQ(read->rowId(), -3);
  EXPECT_EQ(read->size(), 8u);
  auto write = std::static_pointer_cast<RPCPacketCallWriteBlob>(
      back(RPCPacketCallWriteBlob::make(Ab, Blob{1, 2, 3}, 7), &RPCPacketCallWriteBlob::read));
  EXPECT_EQ(write->blobId(), Ab);
  // The extra parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the commas inside the braces.
  EXPECT_EQ(write->data(), (Blob{1, 2, 3}));
  EXPECT_EQ(write->offset(), 7u);
  auto zero = std::static_pointer_cast<RPCPacketCallCreateZeroBlob>(
      back(RPCPacketCallCreateZeroBlob::make(Ab, Float3, 24), &RPCPacketCallCreateZeroBlob::read));
  EXPECT_EQ(zero->blobLayout(), Float3);
  EXPECT_EQ(zero->size(), 24u);
  auto datas = std::static_pointer_cast<RPCPacketCallCreateBlobs>(
      back(RPCPacketCallCreateBlobs::make({BlobData::make(Ab, Float3, Blob(12, 9)), nullptr}),
           &RPCPacketCallCreateBlobs::read));
  // Stops the test when the list is shorter, so that the two index accesses below stay within it.
  ASSERT_EQ(datas->blobDatas().size(), 2u);
  EXPECT_EQ(datas->blobDatas()[0]->blob(), Blob(12, 9));
  // The null keeps its place in the list, so positions still match those of the sender.
  EXPECT_EQ(datas->blobDatas()[1], nullptr);
  auto extend = std::static_pointer_cast<RPCPacketCallExtendDefinitions>(
      back(RPCPacketCallExtendDefinitions::make(nullptr), &RPCPacketCallExtendDefinitions::read));
  // A null registry comes back as null and not as an empty registry, so a receiver can tell the
  // two apart.
  EXPECT_EQ(extend->definitions(), nullptr);
  auto registry = Definitions::make();
  auto extended = std::static_pointer_cast<RPCPacketCallExtendDefinitions>(
      back(RPCPacketCallExtendDefinitions::make(registry), &RPCPacketCallExtendDefinitions::read));
  ASSERT_NE(extended->definitions(), nullptr);
  // The decoded registry is a separate object, so its content is compared through the digest and
  // not through the pointer.
  EXPECT_EQ(extended->definitions()->hexDigest(), registry->hexDigest());
  // A peer's registry whose structure holds two vecs of the largest size a
  // reader takes (256 MiB in its default) reads as it was written.
  auto wideFields = TypeStructureDescriptor::make("Wide", "");
  // Each field alone is at the reader's limit, so the structure as a whole is twice as large. A
  // reader that applied the limit to the sum of the fields would refuse it.
  wideFields->addField("a", TypeVec::make(TypeDouble::Instance(), TypeReader::MaxDimension), "");
  wideFields->addField("b", TypeVec::make(TypeDouble::Instance(), TypeReader::MaxDimension), "");
  auto wide = Definitions::make();
  wide->createStructure(NameSpace(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop"), wideFields);
  auto wideBack = std::static_pointer_cast<RPCPacketCallExtendDefinitions>(
      back(RPCPacketCallExtendDefinitions::make(wide), &RPCPacketCallExtendDefinitions::read));
  ASSERT_NE(wideBack->definitions(), nullptr);
  EXPECT_EQ(wideBack->definitions()->hexDigest(), wide->hexDigest());
  auto ids = std::static_pointer_cast<RPCPacketCallUnknownBlobIds>(
      back(RPCPacketCallUnknownBlobIds::make({Ab, blobIdOf(1)}), &RPCPacketCallUnknownBlobIds::read));
  // The ids are held in a std::set, so order does not count: Ab is given first above and sorts
  // last, after the id that begins with 01.
  EXPECT_EQ(ids->blobIds(), (std::set<BlobId>{blobIdOf(1), Ab}));
  auto close = std::static_pointer_cast<RPCPacketCallBlobStreamClose>(
      back(RPCPacketCallBlobStreamClose::make(uuidOf(5), Ab), &RPCPacketCallBlobStreamClose::read));
  EXPECT_EQ(close->streamId(), uuidOf(5));
  EXPECT_EQ(close->blobId(), Ab);
  auto upload = std::static_pointer_cast<RPCPacketCallUploadData>(
      back(RPCPacketCallUploadData::make(100000), &RPCPacketCallUploadData::read));
  EXPECT_EQ(upload->n(), 100000u);
}

TEST(RPCBlobCalls, Bytes) {
  // The body in order: 0d marks a UUId and is followed by the 16 bytes of the packet id, 0f marks
  // a blob and is followed by its length as eight little-endian bytes, here 2. Those two bytes are
  // the fields: 01 marks a byte value and 02 is Exclusive. That makes 17 + 9 + 2 = 28 bytes.
  EXPECT_EQ(RPCPacketEncoder::encode(codec()->createEncoder(), codec(),
                                     RPCPacketCallBeginTransaction::make(DatabaseTransactionMode::Exclusive)),
            fromHex("0d 41ab4790010a440b98ffb808a97a2797 0f 0200000000000000 01 02"));
  // a fieldless kind writes nothing at all
  EXPECT_EQ(RPCPacketEncoder::encode(codec()->createEncoder(), codec(), RPCPacketCallPing::make()),
            fromHex("0d 4699f1b41efb4163a5fb3b8bd69aafcc 0f 0000000000000000"));
  // A log text equal to the name has no arguments to show, which here marks a packet without
  // fields. CallExtendDefinitions is left out because its log text is the bare name too, although
  // it carries a registry.
  for (const auto &row : rows()) {
    if (row.log == row.name && row.name != "CallExtendDefinitions") {
      EXPECT_TRUE(fieldsOf(row.packet).empty()) << row.name;
    }
  }
  // the throughput calls: n zero bytes as one blob; a received blob's length is n
  EXPECT_EQ(fieldsOf(RPCPacketCallUploadData::make(0)), fromHex("0f 0000000000000000"));
  // One marker byte, the length 2 in eight bytes and two zero bytes make eleven bytes in total.
  EXPECT_EQ(fieldsOf(RPCPacketCallDownloadData::make(2)), fromHex("0f 0200000000000000 0000"));
  // The payload is not zero here, which shows that the received content plays no part: only the
  // length 3 reaches n and the log text.
  auto three = std::static_pointer_cast<RPCPacketCallDownloadData>(
      RPCPacketCallDownloadData::read(codec()->createDecoder(fromHex("0f 0300000000000000 070809"))));
  EXPECT_EQ(three->n(), 3u);
  EXPECT_EQ(three->representation(), "CallDownloadData(size=3)");
  // an empty set is its count alone
  EXPECT_EQ(fieldsOf(RPCPacketCallBlobDatas::make({})), fromHex("04 0000000000000000"));
}

// A received mode byte outside the enumeration is kept as it came.
TEST(RPCBlobCalls, ReceivedModeOutsideTheEnumeration) {
  // 01 marks the byte value and 07 is the mode, which has no named enumerator. read does not
  // reject it, so code that switches on mode must be ready for such a value.
  auto packet = std::static_pointer_cast<RPCPacketCallBeginTransaction>(
      RPCPacketCallBeginTransaction::read(codec()->createDecoder(fromHex("01 07"))));
  EXPECT_EQ(static_cast<int>(packet->mode()), 7);
  EXPECT_EQ(packet->representation(), "CallBeginTransaction(??"
                                      "?)");
  // The unknown mode is written back unchanged and not replaced by a default.
  EXPECT_EQ(fieldsOf(packet), fromHex("01 07"));
}

// A size that no frame can carry is refused before anything is allocated.
TEST(RPCBlobCalls, ThroughputSizeLimit) {
  // n is the number expected in the message, and component the name under which the error must be
  // reported.
  struct Case {
    std::shared_ptr<RPCPacket> packet;
    unsigned long n;
    std::string component;
  };
  // 2147483613 is one more than the limit, the smallest n to be refused. ~0UL guards against
  // overflow: a check that added the 35 bytes of prefixes to n would wrap round to 34 and let it
  // pass.
  const std::vector<Case> cases = {
      {RPCPacketCallUploadData::make(2147483613UL), 2147483613UL, "Tavik.RPCPacketCallUploadData"},
      {RPCPacketCallDownloadData::make(2147483613UL), 2147483613UL, "Tavik.RPCPacketCallDownloadData"},
      {RPCPacketCallDownloadData::make(~0UL), ~0UL, "Tavik.RPCPacketCallDownloadData"},
  };
  for (const auto &row : cases) {
    // make has already accepted these sizes, so the error comes from write, which fieldsOf calls.
    expectError([&] { fieldsOf(row.packet); }, "RPCMessageErrors", 0,
                "message size " + std::to_string(row.n) + " is greater than 2147483612 [write].",
                row.component);
  }
  // The frame prefixes leave less room for the payload. 26 is the packet id with its marker, 17,
  // plus the marker and length of the field blob, 9; the second 9 is the marker and length of the
  // payload's own blob. Added to the 2147483612 in the messages above, the 35 bytes give
  // 2147483647.
  EXPECT_EQ(RPCPacketCallUploadData::MaxSize, RPCMessageErrors::SizeLimit - 26 - 9);
}

} // namespace test_rpc_blob_calls
