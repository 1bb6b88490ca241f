// Packets, record layouts, the protocol registry, the connection and the call
// helpers; connections run over loopback TCP and Unix sockets with the
// answering end in a thread or a forked process.
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_RPCConnection.h"
#include "Tavik_RPCMessageReader.h"
#include "Tavik_RPCMessageWriter.h"
#include "Tavik_RPCPacketEncoder.h"
#include "Tavik_RPCProtocolErrors.h"
#include "Tavik_RPCSideClientCall.h"
#include "Tavik_RPCSideServerCall.h"
#include "Tavik_Socket.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_StreamWritingHelper.h"
#include "rpc_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test_rpc {

using namespace Tavik;
using TestSupport::expectError;
using TestSupport::thrown;

// The token codec is what the helpers below write and read with, so bytes from body(), fieldsOf()
// and encoded() can be handed straight to decoded(). Bytes from another codec would not match the
// hex and token values that the tests spell out.
std::shared_ptr<StreamTokenBinaryCodec> codec() { return StreamTokenBinaryCodec::Instance(); }

// Gives the whole message body of a packet: its id, then its fields wrapped as one blob. The
// length prefix that a connection puts before a body on the wire is not part of it, which is why
// the sizes checked later compare directly with the size of this result.
Blob body(const std::shared_ptr<RPCPacket> &packet) {
  return RPCPacketEncoder::encode(codec()->createEncoder(), codec(), packet);
}

// Gives just what the packet itself writes, without the id and the blob wrapper that body() adds.
// Tests damage or extend these bytes and then wrap them again, so the envelope stays well formed
// while the fields do not.
Blob fieldsOf(const std::shared_ptr<RPCPacket> &packet) {
  auto encoder = codec()->createEncoder();
  packet->write(encoder);
  return encoder->endEncoding();
}

// Writes with f into a fresh encoder and answers its bytes.
Blob encoded(const std::function<void(const std::shared_ptr<StreamWriting> &)> &f) {
  auto encoder = codec()->createEncoder();
  f(encoder);
  return encoder->endEncoding();
}

// Takes two digits at a time, so "0d94" becomes the bytes 13 and 148. A last digit without a
// partner is dropped silently, and a pair that does not begin with a hex digit makes stoi throw.
Blob fromHex(const std::string &hex) {
  Blob blob;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    blob.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return blob;
}

// The packet that decoding body with the test protocol gives.
std::shared_ptr<RPCPacket>
decoded(const Blob &bytes, const std::shared_ptr<RPCProtocol> &protocol = RPCTestSupport::returnProtocol()) {
  // Mirrors body(): the id has to be read before the blob because that is the order of writing.
  // The protocol then gets the inner fields as a separate blob and decodes them with the same
  // codec.
  auto decoder = codec()->createDecoder(bytes);
  const UUId id = decoder->readUUId();
  const Blob fields = decoder->readBlob();
  return protocol->decode("Tavik.Test", id, fields, codec());
}

// The ids differ only in the last byte, so their order follows the argument and uuidOf(1) comes
// before uuidOf(2), which the set layout test relies on. The fixed first byte keeps even uuidOf(0)
// different from an id of all zeros.
UUId uuidOf(uint8_t last) {
  UUId::Bytes bytes{};
  bytes[15] = last;
  bytes[0] = 0x40;
  return UUId(bytes);
}

// Only the first byte is set, so the hex text of an id is the argument's two digits followed by 38
// zeros, as in the log text rows: 0xab gives "ab000...". Ids with different arguments are distinct
// and sort by them.
BlobId blobIdOf(uint8_t first) {
  BlobId::Bytes bytes{};
  bytes[0] = first;
  return BlobId(bytes);
}

CommitId commitIdOf(uint8_t first) {
  CommitId::Bytes bytes{};
  bytes[0] = first;
  return CommitId(bytes);
}

TEST(RPCPacket, BodiesAndIds) {
  // Pins the wire form byte for byte: a token 0d, the 16 bytes of the id, a token 0f and an
  // eight-byte blob length of zero, 26 bytes in all. The packet id is part of this, so changing an
  // id or a token breaks peers and this check alike.
  EXPECT_EQ(body(RPCPacketReturnPong::make()),
            fromHex("0d94a13ea50ba14baa8d40c7b35d9eedcf0f0000000000000000"));
  const Blob yes = body(RPCPacketReturnBool::make(true));
  // The last 11 bytes are the wrapped fields: token 0f, the length 2 with its low byte first, then
  // the two bytes 00 01 for the flag. With the 17 bytes of the id and its token that makes 28, the
  // size the connection tests expect for a ReturnBool.
  EXPECT_EQ(Blob(yes.end() - 11, yes.end()), fromHex("0f02000000000000000001"));
  // two encodes with fresh encoders give the same bytes
  auto packet = RPCPacketReturnString::make("same");
  EXPECT_EQ(body(packet), body(packet));
  EXPECT_EQ(RPCPacketThrowError::PacketId.curlyBracedGuidString(), "{896e5f57-3c80-4778-b57b-d7e5b1347644}");
  EXPECT_EQ(RPCPacketReturnPong::make()->name(), "ReturnPong");
}

TEST(RPCPacket, LogTexts) {
  // The text of this error holds brackets and punctuation of its own. The ThrowError row below
  // expects what() to appear unaltered between the parentheses.
  const Error error = Error::make("Tavik.Test", "TestErrors", 4, "broken [op].");
  // Log texts show small values in full but give blobs by size and collections by count, so a
  // large answer does not flood a log line. An absent optional reads "nil" while a present empty
  // string leaves the parentheses empty, which keeps the two apart. Null entries in a vector still
  // count, hence count=2 for two null pointers.
  const std::vector<std::pair<std::shared_ptr<RPCPacket>, std::string>> rows = {
      {RPCPacketReturnBool::make(true), "ReturnBool(true)"},
      {RPCPacketReturnBool::make(false), "ReturnBool(false)"},
      {RPCPacketReturnInt64::make(-5), "ReturnInt64(-5)"},
      {RPCPacketReturnOptionalInt64::make(-7), "ReturnOptionalInt64(-7)"},
      {RPCPacketReturnOptionalInt64::make(std::nullopt), "ReturnOptionalInt64(nil)"},
      {RPCPacketReturnOptionalString::make(std::string()), "ReturnOptionalString()"},
      {RPCPacketReturnOptionalString::make(std::nullopt), "ReturnOptionalString(nil)"},
      {RPCPacketReturnBlob::make(Blob()), "ReturnBlob(size=0)"},
      {RPCPacketReturnValue::make(Blob(3)), "ReturnValue(size=3)"},
      {RPCPacketReturnOptionalBlob::make(std::nullopt), "ReturnOptionalBlob(nil)"},
      {RPCPacketReturnSetOfCommitId::make({}), "ReturnSetOfCommitId(count=0)"},
      {RPCPacketReturnVectorOfBlobInfo::make({nullptr, nullptr}), "ReturnVectorOfBlobInfo(count=2)"},
      {RPCPacketReturnUUId::make(uuidOf(1)), "ReturnUUId(" + uuidOf(1).curlyBracedGuidString() + ")"},
      {RPCPacketReturnOptionalUUId::make(std::nullopt), "ReturnOptionalUUId(nil)"},
      {RPCPacketReturnBlobId::make(blobIdOf(0xab)), "ReturnBlobId(ab" + std::string(38, '0') + ")"},
      {RPCPacketReturnOptionalCommitId::make(commitIdOf(1)),
       "ReturnOptionalCommitId(01" + std::string(38, '0') + ")"},
      {RPCPacketReturnString::make("a b"), "ReturnString(a b)"},
      {RPCPacketReturnBlobInfo::make(nullptr), "ReturnBlobInfo"},
      {RPCPacketReturnDefinitionsExtendInfo::make({}), "ReturnDefinitionsExtendInfo"},
      {RPCPacketReturnVoid::make(), "ReturnVoid"},
      {RPCPacketThrowError::make(error), "ThrowError(" + std::string(error.what()) + ")"},
  };
  for (const auto &[packet, text] : rows) {
    EXPECT_EQ(packet->representation(), text);
  }
  auto pong = RPCPacketReturnPong::make();
  // These three texts are built from the packet's name and the arguments given here, not from its
  // own value. ReturnPong has no value, so everything between the parentheses must have come from
  // the arguments.
  EXPECT_EQ(pong->blobCreateRepresentation(BlobLayout::parse("float-3"), 12),
            "ReturnPong(blobLayout=float-3, size=12)");
  EXPECT_EQ(pong->blobIORepresentation(blobIdOf(1), 5, 6),
            "ReturnPong(blobId=01" + std::string(38, '0') + ", size=5, offset=6)");
  // The three blobs have sizes 1, 2 and 3 so that swapping any two of them would change the text.
  // The key's two ids differ for the same reason: the first is printed as k.Id and the second as
  // k.RId.
  EXPECT_EQ(pong->commitRepresentation(uuidOf(1), Key{uuidOf(2), uuidOf(3)}, Blob(1), Blob(2), Blob(3)),
            "ReturnPong(a.RId=" + uuidOf(1).curlyBracedGuidString() +
                ", k.Id=" + uuidOf(2).curlyBracedGuidString() +
                ", k.RId=" + uuidOf(3).curlyBracedGuidString() + ", pb=1, tb=2, vb=3)");
}

// Every return kind travels through its body and back to an equal value.
TEST(RPCPacket, RoundTrips) {
  // The values are picked to compare exactly after the trip: 1.5 has an exact binary form, so the
  // timestamp can be tested with plain equality. The three commit ids differ, so a mix-up with the
  // target id would show.
  auto header =
      CommitHeader::make(commitIdOf(1), commitIdOf(2), 1.5, "label", CommitType::Merge, commitIdOf(3));
  auto commit = CommitData::make(header, Blob{1, 2, 3});
  auto info = BlobInfo::make(blobIdOf(4), BlobLayout::parse("float-3"), 12, false, -9);
  auto data = BlobData::make(blobIdOf(5), BlobLayout::parse("uchar-1"), Blob{7});
  Definitions::ExtendInfo extend;
  extend.conceptRuntimeIds = {uuidOf(1)};
  extend.memberships[uuidOf(2)] = {uuidOf(3), uuidOf(4)};
  extend.attachmentRuntimeIds = {uuidOf(5)};

  // Encodes to bytes and decodes them into a new packet, so nothing can pass by sharing the
  // original object. The checks inside are EXPECT, not ASSERT, because a googletest ASSERT can
  // only be used in a function returning void and this lambda has to return the packet.
  auto back = [](const std::shared_ptr<RPCPacket> &packet) {
    auto answer = decoded(body(packet));
    EXPECT_EQ(answer->packetId(), packet->packetId());
    EXPECT_EQ(answer->representation(), packet->representation());
    return answer;
  };
  EXPECT_EQ(RPCSideClientCall::returnBlob(back(RPCPacketReturnBlob::make(Blob{1, 2}))), (Blob{1, 2}));
  EXPECT_EQ(RPCSideClientCall::returnValue(back(RPCPacketReturnValue::make(Blob{3}))), (Blob{3}));
  EXPECT_EQ(RPCSideClientCall::returnBlobId(back(RPCPacketReturnBlobId::make(blobIdOf(9)))), blobIdOf(9));
  auto infoBack = RPCSideClientCall::returnBlobInfo(back(RPCPacketReturnBlobInfo::make(info)));
  EXPECT_EQ(infoBack->blobLayout().representation(), "float-3");
  EXPECT_EQ(infoBack->rowId(), -9);
  // A null record is a valid answer and must arrive as null, not as an error or an empty record.
  // The definitions below follow the same rule.
  EXPECT_EQ(RPCSideClientCall::returnBlobInfo(back(RPCPacketReturnBlobInfo::make(nullptr))), nullptr);
  EXPECT_EQ(RPCSideClientCall::returnBlobStatistics(
                back(RPCPacketReturnBlobStatistics::make(BlobStatistics::make(1, 2, 3, 4))))
                ->maxSize(),
            4u);
  EXPECT_TRUE(RPCSideClientCall::returnBool(back(RPCPacketReturnBool::make(true))));
  auto commitBack = RPCSideClientCall::returnCommitData(back(RPCPacketReturnCommitData::make(commit)));
  EXPECT_EQ(commitBack->header()->label(), "label");
  EXPECT_EQ(commitBack->header()->commitType(), CommitType::Merge);
  EXPECT_EQ(commitBack->header()->targetCommitId(), commitIdOf(3));
  EXPECT_EQ(commitBack->data(), (Blob{1, 2, 3}));
  EXPECT_EQ(
      RPCSideClientCall::returnCommitHeader(back(RPCPacketReturnCommitHeader::make(header)))->timestamp(),
      1.5);
  // The null entry must keep its place in the list. Dropping it would shift the commits after it,
  // so both the count of two and the null at index 1 are checked.
  auto sync = RPCSideClientCall::returnCommitSyncData(back(
      RPCPacketReturnCommitSyncData::make(CommitSyncData::make("StreamBinary", "abc", {commit, nullptr}))));
  EXPECT_EQ(sync->codecName(), "StreamBinary");
  ASSERT_EQ(sync->commitDatas().size(), 2u);
  EXPECT_EQ(sync->commitDatas()[1], nullptr);
  EXPECT_EQ(RPCSideClientCall::returnDefinitions(back(RPCPacketReturnDefinitions::make(nullptr))), nullptr);
  auto extendBack = RPCSideClientCall::returnDefinitionsExtendInfo(
      back(RPCPacketReturnDefinitionsExtendInfo::make(extend)));
  EXPECT_EQ(extendBack.conceptRuntimeIds, extend.conceptRuntimeIds);
  EXPECT_EQ(extendBack.memberships, extend.memberships);
  EXPECT_EQ(extendBack.attachmentRuntimeIds, extend.attachmentRuntimeIds);
  EXPECT_EQ(RPCSideClientCall::returnInt64(back(RPCPacketReturnInt64::make(-3))), -3);
  // Comparing an optional with a plain Blob fails when the optional is empty, so this proves that
  // a present blob of no bytes does not turn into an absent one. The empty string a few lines
  // below is checked in the same way.
  EXPECT_EQ(RPCSideClientCall::returnOptionalBlob(back(RPCPacketReturnOptionalBlob::make(Blob{}))), Blob{});
  EXPECT_EQ(
      RPCSideClientCall::returnOptionalCommitId(back(RPCPacketReturnOptionalCommitId::make(std::nullopt))),
      std::nullopt);
  EXPECT_EQ(RPCSideClientCall::returnOptionalInt64(back(RPCPacketReturnOptionalInt64::make(5))), 5);
  EXPECT_EQ(RPCSideClientCall::returnOptionalString(back(RPCPacketReturnOptionalString::make(std::string()))),
            std::string());
  EXPECT_EQ(RPCSideClientCall::returnOptionalUUId(back(RPCPacketReturnOptionalUUId::make(uuidOf(7)))),
            uuidOf(7));
  RPCSideClientCall::returnPong(back(RPCPacketReturnPong::make()));
  // Given as 2, 1 but compared with a set of 1, 2: a set carries no order of its own, so only the
  // members matter. The vector of strings further down must, in contrast, keep both its order and
  // its repeated "b".
  EXPECT_EQ(RPCSideClientCall::returnSetOfBlobId(
                back(RPCPacketReturnSetOfBlobId::make({blobIdOf(2), blobIdOf(1)}))),
            (std::set<BlobId>{blobIdOf(1), blobIdOf(2)}));
  EXPECT_EQ(RPCSideClientCall::returnSetOfCommitId(back(RPCPacketReturnSetOfCommitId::make({commitIdOf(1)}))),
            (std::set<CommitId>{commitIdOf(1)}));
  EXPECT_EQ(RPCSideClientCall::returnSetOfUUId(back(RPCPacketReturnSetOfUUId::make({uuidOf(1)}))),
            (std::set<UUId>{uuidOf(1)}));
  EXPECT_EQ(RPCSideClientCall::returnString(back(RPCPacketReturnString::make("text"))), "text");
  EXPECT_EQ(RPCSideClientCall::returnUUId(back(RPCPacketReturnUUId::make(uuidOf(8)))), uuidOf(8));
  auto datas =
      RPCSideClientCall::returnVectorOfBlobData(back(RPCPacketReturnVectorOfBlobData::make({data, nullptr})));
  // ASSERT stops the test here if the size is wrong, because the lines after it index into the
  // vector and would otherwise read past its end.
  ASSERT_EQ(datas.size(), 2u);
  EXPECT_EQ(datas[0]->blob(), Blob{7});
  EXPECT_EQ(datas[1], nullptr);
  auto infos = RPCSideClientCall::returnVectorOfBlobInfo(
      back(RPCPacketReturnVectorOfBlobInfo::make({info, nullptr, info})));
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[1], nullptr);
  EXPECT_EQ(infos[2]->size(), 12u);
  EXPECT_EQ(
      RPCSideClientCall::returnVectorOfCommitData(back(RPCPacketReturnVectorOfCommitData::make({commit})))
          .size(),
      1u);
  EXPECT_EQ(RPCSideClientCall::returnVectorOfKey(
                back(RPCPacketReturnVectorOfKey::make({Key{uuidOf(1), uuidOf(2)}}))),
            (std::vector<Key>{Key{uuidOf(1), uuidOf(2)}}));
  EXPECT_EQ(
      RPCSideClientCall::returnVectorOfString(back(RPCPacketReturnVectorOfString::make({"b", "a", "b"}))),
      (std::vector<std::string>{"b", "a", "b"}));
  RPCSideClientCall::returnVoid(back(RPCPacketReturnVoid::make()));
}

// Each layout is checked by writing the same content twice, once through the helper and once as
// plain primitive writes. The comparison therefore fixes the order and the type of the primitives,
// whatever bytes the codec makes of them.
TEST(RPCRecords, Layouts) {
  auto decoder = [](const Blob &bytes) -> std::shared_ptr<StreamReading> {
    return codec()->createDecoder(bytes);
  };
  // an empty extend info is six UInt64 zeros
  EXPECT_EQ(encoded([](auto &s) { StreamWritingHelper::writeDefinitionsExtendInfo({}, s); }),
            encoded([](auto &s) {
              for (int i = 0; i < 6; ++i) {
                s->writeUInt64(0);
              }
            }));
  // A blob layout travels as two single bytes, 9 and then 3 for "float-3", and not as its text.
  // Renumbering the first value would make blobs already written read back under another layout.
  EXPECT_EQ(encoded([](auto &s) { StreamWritingHelper::writeBlobLayout(BlobLayout::parse("float-3"), s); }),
            encoded([](auto &s) {
              s->writeUInt8(9);
              s->writeUInt8(3);
            }));
  // The transaction mode goes as one unsigned byte, with Exclusive as 2. The number is part of the
  // format, so reordering the enumerators would change what a peer understands.
  EXPECT_EQ(encoded([](auto &s) {
              StreamWritingHelper::writeDatabaseTransactionMode(DatabaseTransactionMode::Exclusive, s);
            }),
            encoded([](auto &s) { s->writeUInt8(2); }));
  // A null record is a single false flag with nothing after it. A reader must therefore test the
  // flag before it reads any field.
  EXPECT_EQ(encoded([](auto &s) { StreamWritingHelper::writeBlobInfo(nullptr, s); }),
            encoded([](auto &s) { s->writeBool(false); }));
  // A present empty string still writes its flag and then a string of no characters, which is what
  // keeps it apart from an absent one.
  EXPECT_EQ(encoded([](auto &s) { StreamWritingHelper::writeOptionalString(std::string(), s); }),
            encoded([](auto &s) {
              s->writeBool(true);
              s->writeString("");
            }));
  // a set filled b, a is written a, b
  std::set<UUId> filled;
  // The larger id is inserted first on purpose. std::set iterates in sorted order whatever the
  // order of insertion, so equal sets give equal bytes, and this holds the writer to that order
  // after the count.
  filled.insert(uuidOf(2));
  filled.insert(uuidOf(1));
  EXPECT_EQ(encoded([&](auto &s) { StreamWritingHelper::writeSetOfUUId(filled, s); }), encoded([](auto &s) {
              s->writeUInt64(2);
              s->writeUUId(uuidOf(1));
              s->writeUUId(uuidOf(2));
            }));
  // a set that arrives with an id twice holds it once; a map holding a key twice keeps the first entry
  EXPECT_EQ(StreamReadingHelper::readSetOfUUId(decoder(encoded([](auto &s) {
              s->writeUInt64(2);
              s->writeUUId(uuidOf(3));
              s->writeUUId(uuidOf(3));
            }))),
            (std::set<UUId>{uuidOf(3)}));
  // The announced count of 2 covers both entries even though they share a key. The first one's set
  // {5} stays and the second one's {6, 7} is read but neither replaces it nor merges into it.
  auto map = StreamReadingHelper::readMapUUIdOfSetOfUUId(decoder(encoded([](auto &s) {
    s->writeUInt64(2);
    s->writeUUId(uuidOf(1));
    StreamWritingHelper::writeSetOfUUId({uuidOf(5)}, s);
    s->writeUUId(uuidOf(1));
    StreamWritingHelper::writeSetOfUUId({uuidOf(6), uuidOf(7)}, s);
  })));
  EXPECT_EQ(map, (std::map<UUId, std::set<UUId>>{{uuidOf(1), {uuidOf(5)}}}));
  // a present commit with its header: two flags, the six header fields, the blob
  auto header =
      CommitHeader::make(commitIdOf(1), commitIdOf(2), 2.0, "l", CommitType::Disable, commitIdOf(3));
  EXPECT_EQ(
      encoded([&](auto &s) { StreamWritingHelper::writeCommitData(CommitData::make(header, Blob{9}), s); }),
      encoded([&](auto &s) {
        // The first flag says that the commit is present and the second that its header is. The
        // commit type then goes as a 32-bit integer, 1 for Disable, and the target commit id comes
        // last among the header fields, just before the blob.
        s->writeBool(true);
        s->writeBool(true);
        s->writeCommitId(commitIdOf(1));
        s->writeCommitId(commitIdOf(2));
        s->writeDouble(2.0);
        s->writeString("l");
        s->writeInt32(1);
        s->writeCommitId(commitIdOf(3));
        s->writeBlob(Blob{9});
      }));
  EXPECT_EQ(encoded([](auto &s) { StreamWritingHelper::writeCommitData(nullptr, s); }),
            encoded([](auto &s) { s->writeBool(false); }));
  // A commit may be null but a present commit may not lack its header: the writer refuses it
  // instead of writing a false second flag. The reader enforces the same rule, as the "commit
  // without header" row of the bad answers shows.
  expectError(
      [] {
        encoded([](auto &s) { StreamWritingHelper::writeCommitData(CommitData::make(nullptr, Blob{}), s); });
      },
      "ContainerErrors", 0, "Unexpected null value [writeCommitData].", "Tavik.StreamWritingHelper");
}

// Every record and container written under each codec reads back to the same
// value (it writes the same bytes again) and takes the whole input: the count
// checks hold the codec's own least item sizes.
TEST(RPCRecords, EveryRecordUnderEveryCodec) {
  using Writer = std::function<void(const std::shared_ptr<StreamWriting> &)>;
  using Reader =
      std::function<void(const std::shared_ptr<StreamReading> &, const std::shared_ptr<StreamWriting> &)>;
  using W = StreamWritingHelper;
  using R = StreamReadingHelper;
  auto header =
      CommitHeader::make(commitIdOf(1), commitIdOf(2), 3.5, "label", CommitType::Merge, commitIdOf(3));
  auto commit = CommitData::make(header, Blob{1, 2, 3});
  Definitions::ExtendInfo info;
  info.conceptRuntimeIds = {uuidOf(1)};
  info.clubRuntimeIds = {uuidOf(2)};
  info.enumerationRuntimeIds = {uuidOf(3)};
  info.structureRuntimeIds = {uuidOf(4)};
  info.attachmentRuntimeIds = {uuidOf(5)};
  info.memberships = {{uuidOf(2), {uuidOf(1)}}};
  const Key key{uuidOf(7), uuidOf(8)};
  const BlobLayout layout = BlobLayout::parse("float-3");
  auto blobInfo = BlobInfo::make(blobIdOf(4), layout, 12, true, 42);
  auto blobData = BlobData::make(blobIdOf(5), layout, Blob(12, 7));
// Builds one row from a record name: the name as text, a writer that calls the matching write
// function, and a reader that reads a value and writes it out again through the pair of functions.
// The value is pasted into the writer's body, so it is evaluated anew at each write. A value with
// commas outside parentheses, such as a braced list, needs an extra pair around it, because the
// preprocessor would split it into several arguments.
#define RECORD_ROW(name, value)                                                                              \
  {                                                                                                          \
#name, [&](auto &s) { W::write##name(value, s); }, [](auto &in,                                          \
                                                          auto &s) { W::write##name(R::read##name(in), s); } \
  }
  // The writers capture by reference, so the records and ids declared above must outlive this
  // table. Several kinds appear both with and without a value, since the null or absent form takes
  // a different path through the reader.
  const std::vector<std::tuple<std::string, Writer, Reader>> rows = {
      RECORD_ROW(Error, Error("host", "proc", "Tavik.Test", "TestErrors", -5, "message")),
      RECORD_ROW(BlobLayout, layout),
      RECORD_ROW(BlobStatistics, BlobStatistics::make(1, 2, 3, 4)),
      RECORD_ROW(BlobStatistics, nullptr),
      RECORD_ROW(BlobInfo, blobInfo),
      RECORD_ROW(BlobData, blobData),
      RECORD_ROW(Definitions, Definitions::make()),
      RECORD_ROW(Definitions, nullptr),
      RECORD_ROW(DefinitionsExtendInfo, info),
      RECORD_ROW(CommitHeader, header),
      RECORD_ROW(CommitData, commit),
      RECORD_ROW(CommitSyncData, CommitSyncData::make("StreamBinary", "ab", {commit, nullptr})),
      RECORD_ROW(DatabaseTransactionMode, DatabaseTransactionMode::Immediate),
      RECORD_ROW(Key, key),
      RECORD_ROW(OptionalInt64, std::optional<int64_t>(-9)),
      RECORD_ROW(OptionalString, std::optional<std::string>("s")),
      RECORD_ROW(OptionalCommitId, std::optional<CommitId>(commitIdOf(6))),
      RECORD_ROW(OptionalUUId, std::optional<UUId>()),
      RECORD_ROW(OptionalBlob, std::optional<Blob>(Blob{})),
      RECORD_ROW(VectorOfString, (std::vector<std::string>{""})),
      RECORD_ROW(VectorOfUUId, (std::vector<UUId>{uuidOf(1)})),
      RECORD_ROW(SetOfBlobId, (std::set<BlobId>{blobIdOf(1)})),
      RECORD_ROW(SetOfCommitId, (std::set<CommitId>{commitIdOf(1)})),
      RECORD_ROW(SetOfUUId, (std::set<UUId>{uuidOf(1)})),
      RECORD_ROW(MapUUIdOfSetOfUUId, (std::map<UUId, std::set<UUId>>{{uuidOf(1), {}}})),
      RECORD_ROW(VectorOfBlobInfo, (std::vector<std::shared_ptr<BlobInfo>>{blobInfo})),
      RECORD_ROW(VectorOfBlobData, (std::vector<std::shared_ptr<BlobData>>{nullptr, blobData})),
      RECORD_ROW(VectorOfCommitData, (std::vector<std::shared_ptr<CommitData>>{commit})),
      RECORD_ROW(VectorOfKey, (std::vector<Key>{key})),
  };
#undef RECORD_ROW
  const std::vector<std::shared_ptr<StreamCodecInstancing>> codecs = {
      StreamRawCodec::Instance(), StreamBinaryCodec::Instance(), StreamTokenBinaryCodec::Instance()};
  // The loop variable hides the codec() helper of the same name, so every encoder and decoder in
  // this loop comes from the codec under test and not from the token codec.
  for (const auto &codec : codecs) {
    for (const auto &[name, write, read] : rows) {
      SCOPED_TRACE(codec->name() + " " + name);
      auto encoder = codec->createEncoder();
      write(encoder);
      const Blob bytes = encoder->endEncoding();
      auto decoder = codec->createDecoder(bytes);
      auto again = codec->createEncoder();
      // Comparing bytes instead of values lets one check serve every kind of row, including
      // records that have no equality operator in use here. A reader that lost or altered a field
      // would write different bytes.
      read(decoder, again);
      EXPECT_EQ(again->endEncoding(), bytes);
      // Equal bytes alone would not show input left unread at the end. The comparison with a
      // filled optional also fails if the decoder gives no count at all.
      EXPECT_EQ(decoder->remainingBytes(), std::optional<uint64_t>(0));
    }
  }
}

TEST(RPCRecords, ErrorCodesTravelAs32Bits) {
  // Only the low 32 bits of a code travel and are read back as signed. 4294967298 is 2^32 + 2 and
  // arrives as 2, while 2147483648 is 2^31 and arrives as -2147483648. Codes within the signed
  // 32-bit range, such as -2 and 10, are unchanged.
  const std::vector<std::pair<int64_t, int64_t>> rows = {
      {-2, -2}, {4294967298LL, 2}, {2147483648LL, -2147483648LL}, {10, 10}};
  for (const auto &[sent, arrived] : rows) {
    Error error("hostA", "procA", "Tavik.Test", "TestErrors", sent, "message");
    auto packet = decoded(body(RPCPacketThrowError::make(error)));
    auto thrownBack = thrown([&] { RPCSideClientCall::returnVoid(packet); });
    EXPECT_EQ(thrownBack.code, arrived);
    EXPECT_EQ(thrownBack.hostname, "hostA");
    EXPECT_EQ(thrownBack.processName, "procA");
    // The text is rebuilt on the receiving side from the fields that arrived, so it shows the
    // shortened code and the process and host of the sender, not those of the process that raises
    // it again.
    EXPECT_EQ(std::string(thrownBack.what()),
              "[procA@hostA]:Tavik.Test:TestErrors:" + std::to_string(arrived) + ":message");
  }
}

TEST(RPCProtocol, Registry) {
  auto protocol = RPCTestSupport::returnProtocol("P");
  // Registering an id twice is refused and does not replace the first decoder. The message names
  // both the id and the protocol, so two packet kinds that were given the same id can be traced.
  expectError([&] { protocol->registerDecoder(RPCPacketReturnVoid::PacketId, &RPCPacketReturnVoid::read); },
              "RPCErrors", 0,
              "packet ID {2849cd83-ba8d-4619-9bd5-0100ed1d52f7} is already registered in protocol P [P].",
              "Tavik.RPCProtocol");
  EXPECT_FALSE(protocol->queryId(UUId()));
  EXPECT_TRUE(protocol->queryId(RPCPacketReturnVoid::PacketId));
  // An unknown id does not throw here: decode answers with a ThrowError packet. An answering end
  // can thus send the result straight back and keep the connection going, and the caller sees an
  // ordinary remote error carrying the component passed as the first argument.
  auto unknown = protocol->decode("Tavik.Caller", uuidOf(99), Blob{}, codec());
  EXPECT_EQ(unknown->representation().rfind("ThrowError(", 0), 0u);
  auto error = std::dynamic_pointer_cast<RPCPacketThrowError>(unknown)->error();
  EXPECT_EQ(error.domain, "RPCErrors");
  EXPECT_EQ(error.code, 1);
  EXPECT_EQ(error.component, "Tavik.Caller");
  EXPECT_EQ(error.message, "Unknown RPC packet ID " + uuidOf(99).curlyBracedGuidString() + " [decode].");
  // bytes after the last field are ignored
  Blob fields = fieldsOf(RPCPacketReturnInt64::make(41));
  // The two added bytes lie inside the fields blob and behind the integer, so the decoder has its
  // value, 41, before it would reach them. This lets a peer append fields to a packet without
  // upsetting a reader that does not know them.
  fields.push_back(0x55);
  fields.push_back(0x66);
  EXPECT_EQ(
      protocol->decode("Tavik.Caller", RPCPacketReturnInt64::PacketId, fields, codec())->representation(),
      "ReturnInt64(41)");
}

TEST(RPCSideCall, Helpers) {
  const Error ten = Error::make("Tavik.Body", "BodyErrors", 10, "ten");
  // The server helper runs the given body and turns a thrown Error into an answer packet; the
  // client helper raises it again from that packet. The checks below require each field to
  // survive, so the caller still sees the original host and process.
  auto answer = RPCSideServerCall::returnInt64([&]() -> int64_t { throw ten; });
  auto again = thrown([&] { RPCSideClientCall::returnInt64(answer); });
  EXPECT_EQ(again.hostname, ten.hostname);
  EXPECT_EQ(again.processName, ten.processName);
  EXPECT_EQ(again.component, ten.component);
  EXPECT_EQ(again.domain, ten.domain);
  EXPECT_EQ(again.code, ten.code);
  EXPECT_EQ(again.message, ten.message);
  EXPECT_STREQ(again.what(), ten.what());

  // A standard exception has no domain or code of its own, so it becomes a GeneralErrors error
  // with code 0, its what() as the message and the server helper as the component.
  auto boom = RPCSideServerCall::returnBool([]() -> bool { throw std::runtime_error("boom"); });
  expectError([&] { RPCSideClientCall::returnBool(boom); }, "GeneralErrors", 0, "boom",
              "Tavik.RPCSideServerCall");
  EXPECT_THROW(RPCSideServerCall::returnVoid([] { throw 5; }), int); // other types are not caught

  // An answer of another kind is reported with the names of both kinds, so a mismatch between the
  // two ends is visible to the caller instead of passing as a default value.
  expectError([] { RPCSideClientCall::returnBool(RPCPacketReturnVoid::make()); }, "RPCErrors", 10,
              "Expected return packet ReturnBool, got packet ReturnVoid.", "Tavik.RPCSideClientCall");
  expectError([] { RPCSideClientCall::returnVoid(RPCPacketReturnPong::make()); }, "RPCErrors", 10,
              "Expected return packet ReturnVoid, got packet ReturnPong.", "Tavik.RPCSideClientCall");
  RPCSideClientCall::returnVoid(RPCSideServerCall::returnVoid([] {}));
  EXPECT_EQ(RPCSideClientCall::returnBlobInfo(RPCSideServerCall::returnBlobInfo([] { return nullptr; })),
            nullptr);

  // the value leaves an answer that only the caller holds
  auto blobAnswer = RPCSideServerCall::returnBlob([] { return Blob{1, 2, 3}; });
  EXPECT_EQ(RPCSideClientCall::returnBlob(blobAnswer), (Blob{1, 2, 3}));
  // Taking the value empties the packet, which spares a copy of a large blob. A caller has to keep
  // what the helper returned, because reading this packet again would give no bytes.
  EXPECT_TRUE(std::dynamic_pointer_cast<RPCPacketReturnBlob>(blobAnswer)->value().empty());
  EXPECT_EQ(RPCSideClientCall::returnString(RPCSideServerCall::returnString([] { return std::string("s"); })),
            "s");
  expectError([] { RPCSideClientCall::returnBool(nullptr); }, "ContainerErrors", 0);

  EXPECT_EQ(RPCSideServerCall::catchError(std::logic_error("x")).message, "x");
}

// ---- connections ---------------------------------------------------------------

std::string portOf(const std::string &address) { return address.substr(address.rfind(':') + 1); }

// The two ends of one connection: client is the end that connected and server the one that was
// accepted. The tests unpack it by position, so the order of the members matters.
struct RPCPair {
  std::shared_ptr<Socket> client;
  std::shared_ptr<Socket> server;
};

RPCPair rpcPair() {
  // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
  // real port is then read back from the listener's own address.
  auto listener = Socket::makePassiveInet("127.0.0.1", "0");
  listener->listen(1);
  // Connecting before accepting works on one thread because the system completes the connection
  // into the listener's queue. That needs listen() to have run first.
  auto client = Socket::makeActiveInet("127.0.0.1", portOf(listener->sockname()), 2);
  client->setNoDelay(true);
  return {client, listener->accept()};
}

// Answers each call of the test protocol until the peer closes: a ReturnPong
// by a ReturnVoid, a ReturnBool by its negation, a ReturnString by an error
// holding the string, and everything else (an unknown id among them) by itself.
void answerCalls(const std::shared_ptr<RPCConnection> &connection,
                 std::vector<std::string> *lines = nullptr) {
  // step() turns false once the peer has ended its side, and that is how this loop, and the thread
  // or process running it, comes to an end. A test must therefore close or shut down the calling
  // end before it waits for the answering one.
  while (connection->step()) {
    uint64_t size = 0;
    auto call = connection->receiveCall("Tavik.TestServer", size);
    std::shared_ptr<RPCPacket> answer = call;
    // An unknown id reaches this point as the ThrowError packet that decoding made of it. It
    // matches none of the branches and so goes back as the answer.
    if (call->packetId() == RPCPacketReturnPong::PacketId) {
      answer = RPCPacketReturnVoid::make();
    } else if (auto flag = std::dynamic_pointer_cast<RPCPacketReturnBool>(call)) {
      answer = RPCPacketReturnBool::make(!flag->value());
    } else if (auto text = std::dynamic_pointer_cast<RPCPacketReturnString>(call)) {
      // The throw goes through the server helper, so what is sent is the error packet that a
      // failing service body would give, and the loop itself carries on with the next call.
      answer = RPCSideServerCall::returnString(
          [&]() -> std::string { throw Error::make("Tavik.TestServer", "TestErrors", 7, text->value()); });
    }
    const uint64_t sent = connection->sendReturn(answer);
    if (lines) {
      lines->push_back(connection->info(call, size, answer, sent));
    }
  }
}

TEST(RPCConnection, CallsAndAnswers) {
  auto [client, server] = rpcPair();
  auto caller = RPCConnection::make(client, RPCTestSupport::returnProtocol());
  auto answering = RPCConnection::make(server, RPCTestSupport::returnProtocol());
  std::vector<std::string> lines;
  // The thread appends to lines without a lock, so the test reads them only after join().
  std::thread thread([&] { answerCalls(answering, &lines); });

  RPCConnection::Info info;
  auto answer = caller->call("Tavik.TestClient", RPCPacketReturnPong::make(), &info);
  RPCSideClientCall::returnVoid(answer);
  // Only the body is counted: 17 bytes for the id with its token and 9 for the empty blob with its
  // token. The length prefix of the frame is left out.
  EXPECT_EQ(info.callSize, 26u);
  EXPECT_EQ(info.answerSize, 26u);
  EXPECT_EQ(info.answer, answer);
  EXPECT_EQ(caller->count(), 1u);
  // The line gives the peer's address, the number of the call on this connection, both packets and
  // both sizes. The number comes from the connection's running count, so the line has to be made
  // before the next call.
  EXPECT_EQ(caller->info(info.call, info.callSize, info.answer, info.answerSize),
            "[" + client->peername() + "]:1:ReturnPong -> ReturnVoid [26 -> 26]");
  EXPECT_FALSE(
      RPCSideClientCall::returnBool(caller->call("Tavik.TestClient", RPCPacketReturnBool::make(true))));
  const Error remote = thrown([&] {
    RPCSideClientCall::returnString(caller->call("Tavik.TestClient", RPCPacketReturnString::make("no")));
  });
  EXPECT_EQ(remote.component, "Tavik.TestServer");
  EXPECT_EQ(remote.code, 7);
  EXPECT_EQ(remote.message, "no");
  // The answering end echoes this packet, so 100000 bytes have to cross whole in both directions,
  // in however many pieces the socket delivers them.
  EXPECT_EQ(RPCSideClientCall::returnBlob(
                caller->call("Tavik.TestClient", RPCPacketReturnBlob::make(Blob(100000, 3)))),
            Blob(100000, 3));
  // Ending only the writing side gives the answering loop its end of input, so join() can return.
  // Without this line the thread would wait for another call for good.
  client->shutdown(Socket::Write);
  thread.join();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[" + server->peername() + "]:1:ReturnPong -> ReturnVoid [26 -> 26]");
  // The text is cut at "]:" so that only the part after the address is compared. 28 is the 26
  // bytes of an empty packet plus the two bytes of the flag.
  EXPECT_EQ(lines[1].substr(lines[1].find("]:")), "]:2:ReturnBool(true) -> ReturnBool(false) [28 -> 28]");
  // The ended writing side does not mark the connection as closed; here that takes its own
  // close().
  EXPECT_FALSE(caller->isClosed());
  caller->close();
  EXPECT_TRUE(caller->isClosed());
}

TEST(RPCConnection, AnswersOfKindsTheProtocolLacks) {
  auto [client, server] = rpcPair();
  auto caller = RPCConnection::make(client, RPCTestSupport::returnProtocol());
  // the answering end knows no ReturnVoid: it sends an error instead
  auto answering = RPCConnection::make(server, RPCTestSupport::returnProtocol("NoVoid", false));
  std::thread thread([&] {
    ASSERT_TRUE(answering->step());
    uint64_t size = 0;
    answering->receiveCall("Tavik.TestServer", size);
    const uint64_t sent = answering->sendReturn(RPCPacketReturnVoid::make());
    // sendReturn reports the size of what really went out, the error and not the refused packet.
    // The expected error has to be built with the same component and method text, since both are
    // part of the body and so of its length.
    EXPECT_EQ(sent, body(RPCPacketThrowError::make(RPCProtocolErrors::unknownPacketId(
                             "Tavik.RPCConnection", "sendReturn", RPCPacketReturnVoid::PacketId)))
                        .size());
    EXPECT_FALSE(answering->step());
  });
  const Error error = thrown(
      [&] { RPCSideClientCall::returnVoid(caller->call("Tavik.TestClient", RPCPacketReturnPong::make())); });
  EXPECT_EQ(error.domain, "RPCErrors");
  EXPECT_EQ(error.code, 1);
  EXPECT_EQ(error.component, "Tavik.RPCConnection");
  EXPECT_EQ(error.message, "Unknown RPC packet ID {2849cd83-ba8d-4619-9bd5-0100ed1d52f7} [sendReturn].");
  // Closing comes before join() because the thread's last step() waits for the end of the
  // connection.
  caller->close();
  thread.join();
}

TEST(RPCConnection, StepIsFalseOnceThePeerClosedMidFrame) {
  auto [client, server] = rpcPair();
  auto answering = RPCConnection::make(server, RPCTestSupport::returnProtocol());
  // The first eight bytes announce a body of 30, high byte first, but only three bytes of it
  // follow. For an answering end this is a plain end of work and step() gives false, whereas a
  // caller waiting for its answer gets an error in the same situation.
  const uint8_t partial[] = {0, 0, 0, 0, 0, 0, 0, 30, 13, 1, 2};
  client->send(partial, sizeof(partial));
  client->close();
  EXPECT_FALSE(answering->step());
  EXPECT_FALSE(answering->step());
}

// A last word before a close goes whole when the peer's buffer has room, and
// is left unsaid, at once, when the peer has read nothing and filled it: the
// closing thread never waits on a peer that reads nothing.
TEST(RPCConnection, AnAnswerSentWithoutWaitingNeverWaits) {
  const auto notice =
      RPCPacketThrowError::make(RPCProtocolErrors::unknownPacketId("Tavik.TestServer", "x", UUId()));
  {
    auto [client, server] = rpcPair();
    auto answering = RPCConnection::make(server, RPCTestSupport::returnProtocol());
    // The notice is small and the buffers are empty, so it is taken whole. The close right after
    // it must not lose it, which the reader on the other side confirms.
    ASSERT_TRUE(answering->sendReturnWithoutWaiting(notice));
    server->close();
    auto reader = RPCMessageReader::make(client);
    while (reader->step()) {
    }
    // The loop also ends when the connection does, so the state is what tells a complete message
    // from one that was cut off.
    ASSERT_EQ(reader->state(), RPCMessageReader::State::Complete);
    EXPECT_EQ(reader->blob(), body(notice));
  }
  auto [client, server] = rpcPair();
  auto answering = RPCConnection::make(server, RPCTestSupport::returnProtocol());
  const std::vector<uint8_t> filler(65536, 7);
  // Nothing reads on the client side, so this fills the buffers of both ends until the socket
  // takes no more. The filler is not framed and serves only to take up room.
  while (server->sendNoWait(filler.data(), filler.size()) > 0) {
  }
  EXPECT_FALSE(answering->sendReturnWithoutWaiting(notice));
  client->close();
  EXPECT_FALSE(answering->sendReturnWithoutWaiting(notice)); // the peer gone: no signal, no error
}

// An error of the idle-close code is the end of the connection only when the
// end follows it: as the answering end's last frame, the call that reads it
// and every later one raise it; as the answer to a call on a connection that
// goes on (a service that passes on an error of that code), it is an
// ordinary error and the next call is answered.
TEST(RPCConnection, AnIdleCloseNoticeIsOneOnlyWhenTheConnectionEnds) {
  const Error notice = RPCProtocolErrors::idleClose("Tavik.TestServer", "step", 300);
  EXPECT_EQ(notice.domain, "RPCErrors");
  EXPECT_EQ(notice.code, 13);
  for (const bool ends : {true, false}) {
    SCOPED_TRACE(ends ? "then the end" : "on a connection that goes on");
    auto [client, server] = rpcPair();
    auto caller = RPCConnection::make(client, RPCTestSupport::returnProtocol());
    auto answering = RPCConnection::make(server, RPCTestSupport::returnProtocol());
    // The flag is copied into the thread, while the connections are used by reference and stay
    // valid because join() comes before the end of the loop's body.
    std::thread thread([&, ends = ends] {
      ASSERT_TRUE(answering->step());
      uint64_t size = 0;
      answering->receiveCall("Tavik.TestServer", size);
      answering->sendReturn(RPCPacketThrowError::make(notice));
      if (ends) {
        // With the writing side ended, the caller finds the end of the connection right after the
        // notice, which is what separates this case from the other one.
        answering->socket()->shutdown(Socket::Write);
        // The answering end keeps taking messages until the caller closes. Closing the socket here
        // instead could make the caller's second send fail on a reset connection and hide the
        // error that the test is looking for.
        while (answering->step()) { // what the caller sends after is not read
          answering->readData();
        }
        return;
      }
      answerCalls(answering);
    });
    for (int call = 0; call < 2; ++call) {
      // With the end behind the notice both calls must raise it. Otherwise only the first does,
      // and the second has to get its normal ReturnVoid.
      if (ends || call == 0) {
        const Error error = thrown([&] {
          RPCSideClientCall::returnVoid(caller->call("Tavik.TestClient", RPCPacketReturnPong::make()));
        });
        EXPECT_EQ(error.domain, "RPCErrors");
        EXPECT_EQ(error.code, 13);
        EXPECT_EQ(error.message, notice.message);
      } else {
        RPCSideClientCall::returnVoid(caller->call("Tavik.TestClient", RPCPacketReturnPong::make()));
      }
    }
    EXPECT_FALSE(caller->isClosed());
    // This ends the answering thread in both cases, so it has to come before join().
    caller->close();
    thread.join();
  }
}

// Each row: what the answering end sends back, and how the call fails.
TEST(RPCConnection, BadAnswersTable) {
  Blob longFields = fieldsOf(RPCPacketReturnInt64::make(1));
  // Puts any fields under a valid packet id. The envelope then decodes and the protocol finds its
  // decoder, so the failure arises in reading the fields and nowhere earlier.
  auto withFields = [](const UUId &id, const Blob &fields) {
    return encoded([&](auto &s) {
      s->writeUUId(id);
      s->writeBlob(fields);
    });
  };
  Blob cut = longFields;
  cut.resize(cut.size() - 3);
  // A string where the integer decoder expects its own token. This is a known token in the wrong
  // place and has another code, 11, than token 18, which is reported with 10.
  Blob wrongToken = encoded([](auto &s) { s->writeString("x"); });
  Blob token18 = Blob{18, 0, 0};
  // Announces 2^64 - 1 items with none behind them. The count has to be held against the bytes
  // that remain before it is used, or the reader would try to make room for it or loop nearly
  // without end.
  Blob hugeCount = encoded([](auto &s) { s->writeUInt64(~uint64_t(0)); });
  // The commit is flagged as present and its header as absent, the combination that the writer
  // itself refuses to produce.
  Blob headless = encoded([](auto &s) {
    s->writeBool(true);
    s->writeBool(false);
    s->writeBlob(Blob{});
  });
  // Builds a frame by hand: the length in eight bytes, high byte first, then the body. A body of
  // 26 bytes gets seven zeros and then 26, since the shift falls from 56 for the first byte to 0
  // for the last.
  auto frameOf = [](const Blob &bytes) {
    Blob frame(8);
    for (int i = 0; i < 8; ++i) {
      frame[i] = static_cast<uint8_t>(uint64_t(bytes.size()) >> (56 - 8 * i));
    }
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    return frame;
  };
  Blob closedMid = frameOf(withFields(RPCPacketReturnInt64::PacketId, longFields));
  // The prefix was written before the cut, so it still announces four bytes more than arrive. The
  // caller is left waiting inside the body when the connection ends.
  closedMid.resize(closedMid.size() - 4);
  // Read high byte first this is 2147483648, one above the largest size allowed. No body follows,
  // because the prefix alone must be enough for the refusal.
  Blob oversized = Blob{0, 0, 0, 0, 0x80, 0, 0, 0};
  struct Row {
    std::string what;
    Blob raw; // sent as it stands, then the answering end closes
    std::string domain;
    int64_t code;
    std::string message;
    // Used twice: it tells the answering end to close its socket after sending, and it is the
    // state expected of the caller's connection after the failed call.
    bool closed;
  };
  const std::vector<Row> rows = {
      {"fields cut short", frameOf(withFields(RPCPacketReturnInt64::PacketId, cut)), "StreamErrors", 2, "",
       false},
      {"wrong token", frameOf(withFields(RPCPacketReturnInt64::PacketId, wrongToken)), "StreamErrors", 11, "",
       false},
      {"token 18", frameOf(withFields(RPCPacketReturnInt64::PacketId, token18)), "StreamErrors", 10, "",
       false},
      {"count 2^64-1", frameOf(withFields(RPCPacketReturnSetOfUUId::PacketId, hugeCount)), "StreamErrors", 2,
       "Prematurely reached the end of the stream [readSetOfUUId].", false},
      {"vector count 2^64-1", frameOf(withFields(RPCPacketReturnVectorOfCommitData::PacketId, hugeCount)),
       "StreamErrors", 2, "", false},
      {"commit without header", frameOf(withFields(RPCPacketReturnCommitData::PacketId, headless)),
       "ContainerErrors", 0, "Unexpected null value [readCommitData].", false},
      {"closed mid-answer", closedMid, "RPCMessageErrors", 1, "the connection was closed by the peer [call].",
       true},
      {"closed before any answer", Blob{}, "RPCMessageErrors", 1,
       "the connection was closed by the peer [call].", true},
      {"oversized answer", oversized, "RPCMessageErrors", 0,
       "message size 2147483648 is greater than 2147483647 [step].", true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    auto [client, server] = rpcPair();
    auto caller = RPCConnection::make(client, RPCTestSupport::returnProtocol());
    // The socket is captured by an explicit copy because C++17 does not let a lambda capture a
    // structured binding by name. The copy also holds the socket for the thread.
    std::thread thread([&, server = server] {
      // The call is read to its end before anything is sent back. Closing a TCP socket with unread
      // input can reset the connection, and the caller might then lose the answer that the row is
      // about.
      auto reader = RPCMessageReader::make(server);
      while (reader->step()) {
      }
      if (!row.raw.empty()) {
        server->send(row.raw.data(), row.raw.size());
      }
      if (row.closed) {
        server->close();
      }
    });
    expectError([&] { caller->call("Tavik.TestClient", RPCPacketReturnPong::make()); }, row.domain, row.code,
                row.message);
    thread.join();
    // a stream out of step is closed; a whole frame that did not decode leaves it open
    EXPECT_EQ(caller->isClosed(), row.closed);
  }
}

TEST(RPCConnection, AnsweringEndInAnotherProcess) {
  // mkdtemp writes the chosen name over the six X characters, so this must be a writable array and
  // not a pointer to a literal. The new folder ensures that the socket's path is not in use yet.
  char pattern[] = "/tmp/tvkrXXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  const std::string path = folder + "/rpc";
  auto listener = Socket::makePassiveLocal(path);
  // Listening starts before the fork, so the child can connect at once without a race, even if the
  // parent has not reached accept() yet.
  listener->listen(1);
  pid_t child = ::fork();
  if (child == 0) {
    int status = 1;
    // No exception may leave this block: the child would go on into the test runner copied from
    // its parent. Instead the outcome goes into the exit status, which is 0 only when the
    // answering loop ended normally.
    try {
      auto socket = Socket::makeActiveLocal(path);
      answerCalls(RPCConnection::make(socket, RPCTestSupport::returnProtocol()));
      status = 0;
    } catch (...) {
    }
    ::_exit(status);
  }
  auto socket = listener->accept();
  // The parent accepted the connection, yet it makes the calls, and the child that connected
  // answers them. Which end connected has no bearing on which end calls.
  auto caller = RPCConnection::make(socket, RPCTestSupport::returnProtocol());
  RPCSideClientCall::returnVoid(caller->call("Tavik.TestClient", RPCPacketReturnPong::make()));
  EXPECT_EQ(RPCSideClientCall::returnSetOfUUId(
                caller->call("Tavik.TestClient", RPCPacketReturnSetOfUUId::make({uuidOf(1), uuidOf(2)}))),
            (std::set<UUId>{uuidOf(1), uuidOf(2)}));
  // an unknown id comes back as the answering end's decode error
  const Error error = thrown([&] {
    // No packet class has this id, so the body is written by hand and sent through the lower-level
    // functions, with step() bringing in the whole answer before it is read.
    Blob raw = encoded([](auto &s) {
      s->writeUUId(uuidOf(42));
      s->writeBlob(Blob{});
    });
    caller->sendData(raw);
    caller->step();
    auto answer = decoded(caller->readData());
    RPCSideClientCall::returnVoid(answer);
  });
  EXPECT_EQ(error.component, "Tavik.TestServer");
  EXPECT_EQ(error.message, "Unknown RPC packet ID " + uuidOf(42).curlyBracedGuidString() + " [decode].");
  // The child's loop ends only when this side closes, so waiting for the child first would block
  // both processes.
  caller->close();
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::filesystem::remove_all(folder);
}

} // namespace test_rpc

namespace test_rpc {

// A connection used in a child forked after it was made: each of its calls is
// refused before a byte is sent or read, so nothing of the child's reaches the
// peer and no answer meant for the parent is taken; the child's close and
// release send nothing; the parent's next call is answered in step.
TEST(RPCConnection, AForkedChildIsRefusedAndTheParentGoesOn) {
  auto [client, server] = rpcPair();
  auto caller = RPCConnection::make(client, RPCTestSupport::returnProtocol());
  auto answering = RPCConnection::make(server, RPCTestSupport::returnProtocol());
  std::vector<std::string> lines;
  std::thread thread([&] { answerCalls(answering, &lines); });
  // A call before the fork shows that the connection works and leaves its count at 1, which the
  // number in the last line checked below builds on.
  EXPECT_FALSE(
      RPCSideClientCall::returnBool(caller->call("Tavik.TestClient", RPCPacketReturnBool::make(true))));

  // Taken before the fork, because the child needs its parent's id for the expected message and
  // getpid() gives a different one there.
  const int64_t parentPid = getpid();
  // Only the thread that forks exists in the child, so no answering loop runs there. The child
  // does hold copies of both sockets, which is why its use of them could disturb the parent.
  const pid_t child = fork();
  if (child == 0) {
    // If a call is not refused but waits, the signal ends the child after 20 seconds. The parent
    // then sees a child that did not exit normally instead of waiting for good.
    alarm(20);
    const std::string way = ": a connection is not carried across a fork; connect again in this process [";
    const std::string made = "the connection was made by process " + std::to_string(parentPid) +
                             " and cannot be used in process " + std::to_string(getpid()) + way;
    bool refused = true;
    const std::vector<std::pair<std::string, std::function<void()>>> uses = {
        {"call", [&] { caller->call("Tavik.TestClient", RPCPacketReturnPong::make()); }},
        {"step", [&] { caller->step(); }},
        {"sendData", [&] { caller->sendData(Blob(4, 1)); }},
        {"readData", [&] { caller->readData(); }},
    };
    for (const auto &[name, use] : uses) {
      try {
        use();
        // Reached only if the use went through without an error. The flag then stays false,
        // because the later checks combine with it and cannot set it back to true.
        refused = false;
      } catch (const Error &error) {
        refused = refused && error.domain == "RPCMessageErrors" && error.code == 2 &&
                  error.message == made + name + "].";
      }
    }
    // Both processes share the same underlying connection. Closing the child's descriptor leaves
    // the parent's usable, whereas shutting the connection down or sending a last message from
    // here would reach the peer.
    caller->close();
    caller.reset();
    // Leaving by _exit skips the destructors of the locals. The copied std::thread still counts as
    // joinable, and destroying it in that state would end the process through std::terminate.
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Here the answer is true while the one before the fork was false, so an answer out of step
  // would be noticed.
  EXPECT_TRUE(
      RPCSideClientCall::returnBool(caller->call("Tavik.TestClient", RPCPacketReturnBool::make(false))));
  client->shutdown(Socket::Write);
  thread.join();
  // the peer met the parent's two calls and nothing else
  ASSERT_EQ(lines.size(), 2u);
  // The number 2 is the answering end's own count, so no message came between the parent's two
  // calls.
  EXPECT_EQ(lines[1].substr(lines[1].find("]:")), "]:2:ReturnBool(false) -> ReturnBool(true) [28 -> 28]");
}

} // namespace test_rpc
