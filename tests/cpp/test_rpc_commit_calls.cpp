// The call packets of commits and documents: bodies, log texts and the
// round trip of every kind through write and read.
#include "Tavik_CommitRecords.h"
#include "Tavik_RPCPacketCallChildrenCommitIds.h"
#include "Tavik_RPCPacketCallCommitData.h"
#include "Tavik_RPCPacketCallCommitDataAll.h"
#include "Tavik_RPCPacketCallCommitDatas.h"
#include "Tavik_RPCPacketCallCommitExists.h"
#include "Tavik_RPCPacketCallCommitHeader.h"
#include "Tavik_RPCPacketCallCommitIds.h"
#include "Tavik_RPCPacketCallCommitSyncData.h"
#include "Tavik_RPCPacketCallCreateCommitData.h"
#include "Tavik_RPCPacketCallDatabases.h"
#include "Tavik_RPCPacketCallDelInAttachment.h"
#include "Tavik_RPCPacketCallDeleteCommit.h"
#include "Tavik_RPCPacketCallFirstCommitId.h"
#include "Tavik_RPCPacketCallGetDatabase.h"
#include "Tavik_RPCPacketCallGetInAttachment.h"
#include "Tavik_RPCPacketCallHasInAttachment.h"
#include "Tavik_RPCPacketCallHeadCommitIds.h"
#include "Tavik_RPCPacketCallKeysInAttachment.h"
#include "Tavik_RPCPacketCallLastCommitId.h"
#include "Tavik_RPCPacketCallNephewCommitIds.h"
#include "Tavik_RPCPacketCallResetCommits.h"
#include "Tavik_RPCPacketCallSetDatabase.h"
#include "Tavik_RPCPacketCallSetInAttachment.h"
#include "Tavik_RPCPacketCallUnsetDatabase.h"
#include "Tavik_RPCPacketEncoder.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocol.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace test_rpc_commit_calls {

using namespace Tavik;

// Checks the commit and document call packets by sending them through the path that a received
// body takes. roundTrip encodes a packet into a body, reads the packet id and the field blob back
// in that order, and lets an RPCProtocol choose the decoder by id; back adds a cast to the
// expected class. logRows supplies one packet of each kind for the name, text and round trip
// checks, and the later tests look at field values, null commits and bodies that are too short. A
// kind has to be listed both in callProtocol and in logRows to be covered.
std::shared_ptr<StreamTokenBinaryCodec> codec() { return StreamTokenBinaryCodec::Instance(); }

// Gives the fields alone, without the packet id and length that RPCPacketEncoder::encode adds, so
// a packet without fields yields an empty blob.
Blob fieldsOf(const std::shared_ptr<RPCPacket> &packet) {
  auto encoder = codec()->createEncoder();
  packet->write(encoder);
  return encoder->endEncoding();
}

// Ids differ only in the last byte; the fixed first byte keeps them from being nil. uuidOf(9) is
// the id whose text Attachment spells out.
UUId uuidOf(uint8_t last) {
  UUId::Bytes bytes{};
  bytes[0] = 0x40;
  bytes[15] = last;
  return UUId(bytes);
}

// The remaining bytes are zero, so commitIdOf(0) would equal the default CommitId() used below as
// the edge case.
CommitId commitIdOf(uint8_t first) {
  CommitId::Bytes bytes{};
  bytes[0] = first;
  return CommitId(bytes);
}

// Gives the 40 digits that log texts show for a commit id: two for the first byte, then 38 zeros.
std::string hexOf(uint8_t first) { return commitIdOf(first).hexString(); }

// The 24 kinds, each with its decoder, as a protocol of the storage calls
// lists them.
struct Kind {
  // The key under which decoder is registered. Both must come from the same class, or a body would
  // be read as another kind.
  UUId packetId;
  RPCProtocol::Decoder decoder;
};

// Builds a registry from packet id to decoder, so a received id alone decides which read runs. A
// kind left out of the table cannot be decoded by roundTrip.
std::shared_ptr<RPCProtocol> callProtocol() {
  const std::vector<Kind> kinds = {
      {RPCPacketCallChildrenCommitIds::PacketId, &RPCPacketCallChildrenCommitIds::read},
      {RPCPacketCallCommitData::PacketId, &RPCPacketCallCommitData::read},
      {RPCPacketCallCommitDataAll::PacketId, &RPCPacketCallCommitDataAll::read},
      {RPCPacketCallCommitDatas::PacketId, &RPCPacketCallCommitDatas::read},
      {RPCPacketCallCommitExists::PacketId, &RPCPacketCallCommitExists::read},
      {RPCPacketCallHeadCommitIds::PacketId, &RPCPacketCallHeadCommitIds::read},
      {RPCPacketCallCommitHeader::PacketId, &RPCPacketCallCommitHeader::read},
      {RPCPacketCallCommitIds::PacketId, &RPCPacketCallCommitIds::read},
      {RPCPacketCallCommitSyncData::PacketId, &RPCPacketCallCommitSyncData::read},
      {RPCPacketCallDatabases::PacketId, &RPCPacketCallDatabases::read},
      {RPCPacketCallDelInAttachment::PacketId, &RPCPacketCallDelInAttachment::read},
      {RPCPacketCallDeleteCommit::PacketId, &RPCPacketCallDeleteCommit::read},
      {RPCPacketCallFirstCommitId::PacketId, &RPCPacketCallFirstCommitId::read},
      {RPCPacketCallGetDatabase::PacketId, &RPCPacketCallGetDatabase::read},
      {RPCPacketCallGetInAttachment::PacketId, &RPCPacketCallGetInAttachment::read},
      {RPCPacketCallHasInAttachment::PacketId, &RPCPacketCallHasInAttachment::read},
      {RPCPacketCallKeysInAttachment::PacketId, &RPCPacketCallKeysInAttachment::read},
      {RPCPacketCallLastCommitId::PacketId, &RPCPacketCallLastCommitId::read},
      {RPCPacketCallNephewCommitIds::PacketId, &RPCPacketCallNephewCommitIds::read},
      {RPCPacketCallResetCommits::PacketId, &RPCPacketCallResetCommits::read},
      {RPCPacketCallSetDatabase::PacketId, &RPCPacketCallSetDatabase::read},
      {RPCPacketCallSetInAttachment::PacketId, &RPCPacketCallSetInAttachment::read},
      {RPCPacketCallUnsetDatabase::PacketId, &RPCPacketCallUnsetDatabase::read},
      {RPCPacketCallCreateCommitData::PacketId, &RPCPacketCallCreateCommitData::read},
  };
  auto protocol = RPCProtocol::make("CommitCallsTest");
  // Registered apart from the table because it is the error packet and not one of the 24 calls.
  protocol->registerDecoder(RPCPacketThrowError::PacketId, &RPCPacketThrowError::read);
  for (const auto &kind : kinds) {
    protocol->registerDecoder(kind.packetId, kind.decoder);
  }
  return protocol;
}

// The packet that the body of packet decodes to, through the registry.
std::shared_ptr<RPCPacket> roundTrip(const std::shared_ptr<RPCPacket> &packet) {
  // Built once, at the first call, and then shared by later ones. That call comes while a test
  // runs, after the constants at namespace scope have been initialized.
  static const auto protocol = callProtocol();
  const Blob body = RPCPacketEncoder::encode(codec()->createEncoder(), codec(), packet);
  auto decoder = codec()->createDecoder(body);
  // The reads must follow the order in which encode wrote: first the id, then the fields as one
  // blob. The stream has no names to find a value by, so the other order would fail.
  const UUId id = decoder->readUUId();
  const Blob fields = decoder->readBlob();
  return protocol->decode("Tavik.Test", id, fields, codec());
}

// P cannot be deduced from the argument, so callers name it. The cast is checked at run time,
// because the protocol chose the class by id. EXPECT_TRUE is used since the fatal ASSERT macros
// only work in functions that return void; with a wrong class the result is null.
template <typename P> std::shared_ptr<P> back(const std::shared_ptr<RPCPacket> &packet) {
  auto answer = std::dynamic_pointer_cast<P>(roundTrip(packet));
  EXPECT_TRUE(answer) << packet->name();
  return answer;
}

// The log form of uuidOf(9), written out so that the expected texts do not depend on the
// conversion under test.
const std::string Attachment = "{40000000-0000-0000-0000-000000000009}";

struct LogRow {
  std::shared_ptr<RPCPacket> packet;
  std::string name;
  std::string text;
  // True when write must produce no bytes at all. An empty set or a null commit does not count as
  // fieldless, since each still writes something.
  bool fieldless;
};

// Every kind once: name, log text, and whether it writes no field at all.
std::vector<LogRow> logRows() {
  const Key key{uuidOf(1), uuidOf(2)};
  // The empty label shows up in the expected text of CreateCommitData as the blank between the two
  // commas in ", ,...". Parent, timestamp, type and target do not appear there.
  auto header =
      CommitHeader::make(commitIdOf(0xab), commitIdOf(1), 2.5, "", CommitType::Merge, commitIdOf(2));
  // The expected names are literals and do not always follow the class name:
  // RPCPacketCallHeadCommitIds reports CallCommitHeadIds, and RPCPacketCallCreateCommitData
  // reports CreateCommitData without the prefix. The texts of the attachment calls show the
  // attachment id but neither key nor value.
  return {
      {RPCPacketCallChildrenCommitIds::make(commitIdOf(1)), "CallChildrenCommitIds",
       "CallChildrenCommitIds(" + hexOf(1) + ")", false},
      {RPCPacketCallCommitData::make(commitIdOf(2)), "CallCommitData", "CallCommitData(" + hexOf(2) + ")",
       false},
      {RPCPacketCallCommitDataAll::make(), "CallCommitDataAll", "CallCommitDataAll", true},
      {RPCPacketCallCommitDatas::make({}), "CallCommitDatas", "CallCommitDatas(count=0)", false},
      {RPCPacketCallCommitExists::make(commitIdOf(3)), "CallCommitExists",
       "CallCommitExists(" + hexOf(3) + ")", false},
      {RPCPacketCallHeadCommitIds::make(), "CallCommitHeadIds", "CallCommitHeadIds", true},
      {RPCPacketCallCommitHeader::make(CommitId()), "CallCommitHeader",
       "CallCommitHeader(" + std::string(40, '0') + ")", false},
      {RPCPacketCallCommitIds::make(), "CallCommitIds", "CallCommitIds", true},
      {RPCPacketCallCommitSyncData::make({commitIdOf(1), commitIdOf(2)}), "CallCommitSyncData",
       "CallCommitSyncData(count=2)", false},
      {RPCPacketCallDatabases::make(), "CallDatabases", "CallDatabases", true},
      {RPCPacketCallDelInAttachment::make(uuidOf(9), key), "CallDelInAttachment",
       "CallDelInAttachment(" + Attachment + ")", false},
      {RPCPacketCallDeleteCommit::make(commitIdOf(4)), "CallDeleteCommit",
       "CallDeleteCommit(" + hexOf(4) + ")", false},
      {RPCPacketCallFirstCommitId::make(), "CallFirstCommitId", "CallFirstCommitId", true},
      {RPCPacketCallGetDatabase::make(), "CallGetDatabase", "CallGetDatabase", true},
      {RPCPacketCallGetInAttachment::make(uuidOf(9), key), "CallGetInAttachment",
       "CallGetInAttachment(" + Attachment + ")", false},
      {RPCPacketCallHasInAttachment::make(uuidOf(9), key), "CallHasInAttachment",
       "CallHasInAttachment(" + Attachment + ")", false},
      {RPCPacketCallKeysInAttachment::make(uuidOf(9)), "CallKeysInAttachment",
       "CallKeysInAttachment(" + Attachment + ")", false},
      {RPCPacketCallLastCommitId::make(), "CallLastCommitId", "CallLastCommitId", true},
      {RPCPacketCallNephewCommitIds::make(commitIdOf(5)), "CallNephewCommitIds",
       "CallNephewCommitIds(" + hexOf(5) + ")", false},
      {RPCPacketCallResetCommits::make(), "CallResetCommits", "CallResetCommits", true},
      {RPCPacketCallSetDatabase::make("main"), "CallSetDatabase", "CallSetDatabase(main)", false},
      {RPCPacketCallSetInAttachment::make(uuidOf(9), key, Blob{1, 2, 3}), "CallSetInAttachment",
       "CallSetInAttachment(" + Attachment + ")", false},
      {RPCPacketCallUnsetDatabase::make(), "CallUnsetDatabase", "CallUnsetDatabase", true},
      {RPCPacketCallCreateCommitData::make(CommitData::make(header, Blob{7})), "CreateCommitData",
       "CreateCommitData(" + hexOf(0xab) + ", ,...)", false},
  };
}

TEST(RPCCommitCalls, NamesLogTextsAndRoundTrips) {
  const auto rows = logRows();
  // Collects the packet ids so that the count after the loop can reveal two kinds that share one.
  std::set<UUId> ids;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    ids.insert(row.packet->packetId());
    EXPECT_EQ(row.packet->name(), row.name);
    EXPECT_EQ(row.packet->representation(), row.text);
    const Blob fields = fieldsOf(row.packet);
    // Checked in both directions: a fieldless kind that starts to write, or a kind with fields
    // that writes nothing, fails here.
    EXPECT_EQ(fields.empty(), row.fieldless);
    // Decoding what write produced gives the same kind, fields and log text.
    auto decoded = roundTrip(row.packet);
    EXPECT_EQ(decoded->packetId(), row.packet->packetId());
    EXPECT_EQ(decoded->name(), row.name);
    EXPECT_EQ(decoded->representation(), row.text);
    EXPECT_EQ(fieldsOf(decoded), fields);
  }
  // A set drops duplicates, so two kinds with the same id would leave 23. A row added to or
  // removed from logRows changes the number too.
  EXPECT_EQ(ids.size(), 24u);
}

TEST(RPCCommitCalls, FieldsSurviveTheRoundTrip) {
  // The two halves differ from each other and from the attachment id uuidOf(8) used below, so a
  // mix-up among the three would show.
  const Key key{uuidOf(3), uuidOf(4)};
  EXPECT_EQ(
      back<RPCPacketCallChildrenCommitIds>(RPCPacketCallChildrenCommitIds::make(commitIdOf(7)))->commitId(),
      commitIdOf(7));
  // The default id, all zeros, is an ordinary value on the wire and not a sign that the id is
  // absent.
  EXPECT_EQ(back<RPCPacketCallCommitHeader>(RPCPacketCallCommitHeader::make(CommitId()))->commitId(),
            CommitId());
  // Given as 2, 1 and expected as 1, 2: the ids form a set, so their order in the call does not
  // matter.
  EXPECT_EQ(
      back<RPCPacketCallCommitSyncData>(RPCPacketCallCommitSyncData::make({commitIdOf(2), commitIdOf(1)}))
          ->commitIds(),
      (std::set<CommitId>{commitIdOf(1), commitIdOf(2)}));
  EXPECT_TRUE(back<RPCPacketCallCommitDatas>(RPCPacketCallCommitDatas::make({}))->commitIds().empty());
  // An empty name is carried as an empty string and is not refused by make, write or read.
  EXPECT_EQ(back<RPCPacketCallSetDatabase>(RPCPacketCallSetDatabase::make(""))->databaseName(), "");

  auto keys = back<RPCPacketCallKeysInAttachment>(RPCPacketCallKeysInAttachment::make(uuidOf(8)));
  EXPECT_EQ(keys->attachmentRuntimeId(), uuidOf(8));
  auto has = back<RPCPacketCallHasInAttachment>(RPCPacketCallHasInAttachment::make(uuidOf(8), key));
  EXPECT_EQ(has->attachmentRuntimeId(), uuidOf(8));
  EXPECT_EQ(has->key(), key);
  // an empty value blob travels as an empty blob
  auto set = back<RPCPacketCallSetInAttachment>(RPCPacketCallSetInAttachment::make(uuidOf(8), key, Blob()));
  EXPECT_EQ(set->key(), key);
  EXPECT_TRUE(set->value().empty());
  auto setFull =
      back<RPCPacketCallSetInAttachment>(RPCPacketCallSetInAttachment::make(uuidOf(8), key, Blob(5, 6)));
  // Blob(5, 6) is five bytes of value 6, not the two bytes 5 and 6.
  EXPECT_EQ(setFull->value(), Blob(5, 6));

  // The three commit ids all differ, so a swap of commit, parent and target would be noticed. 1.25
  // has an exact binary form, which lets the timestamp be compared for equality.
  auto header =
      CommitHeader::make(commitIdOf(1), commitIdOf(2), 1.25, "label", CommitType::Disable, commitIdOf(3));
  auto sent = CommitData::make(header, Blob{1, 2, 3});
  auto packet = RPCPacketCallCreateCommitData::make(sent);
  EXPECT_EQ(packet->commitData(), sent); // shared, not copied
  auto created = back<RPCPacketCallCreateCommitData>(packet)->commitData();
  // Both pointers may be null after decoding, so the test stops here before the lines below reach
  // through them.
  ASSERT_TRUE(created && created->header());
  EXPECT_EQ(created->data(), (Blob{1, 2, 3}));
  EXPECT_EQ(created->header()->commitId(), commitIdOf(1));
  EXPECT_EQ(created->header()->parentCommitId(), commitIdOf(2));
  EXPECT_EQ(created->header()->timestamp(), 1.25);
  EXPECT_EQ(created->header()->label(), "label");
  EXPECT_EQ(created->header()->commitType(), CommitType::Disable);
  EXPECT_EQ(created->header()->targetCommitId(), commitIdOf(3));
}

TEST(RPCCommitCalls, BodiesOfTheSmallestKinds) {
  // no field: an empty field blob after the id
  EXPECT_TRUE(fieldsOf(RPCPacketCallCommitIds::make()).empty());
  // an empty set writes its UInt64 count alone
  auto encoder = codec()->createEncoder();
  // The expected bytes come from the same codec, so this fixes the shape, a single count with
  // nothing after it, and not the marker bytes of the encoding.
  encoder->writeUInt64(0);
  EXPECT_EQ(fieldsOf(RPCPacketCallCommitDatas::make({})), encoder->endEncoding());
}

TEST(RPCCommitCalls, CreateCommitDataWithoutCommitOrHeader) {
  // what a peer may send: the log text says nil instead of reading a null
  EXPECT_EQ(RPCPacketCallCreateCommitData::make(nullptr)->representation(), "CreateCommitData(nil)");
  // A commit without a header counts as nil too, even though it holds a data byte: the text needs
  // the header for its id.
  EXPECT_EQ(RPCPacketCallCreateCommitData::make(CommitData::make(nullptr, Blob{1}))->representation(),
            "CreateCommitData(nil)");
  auto absent = back<RPCPacketCallCreateCommitData>(RPCPacketCallCreateCommitData::make(nullptr));
  // A null commit can be written and comes back as null; it is neither an error nor an empty
  // CommitData.
  EXPECT_EQ(absent->commitData(), nullptr);
  EXPECT_EQ(absent->representation(), "CreateCommitData(nil)");
}

TEST(RPCCommitCalls, ShortBodiesFailInTheStream) {
  static const auto protocol = callProtocol();
  // These kinds have at least one field, so with an empty field blob the first read already runs
  // past the end. The protocol is called directly because encode would not produce such a body.
  for (const UUId &id : {RPCPacketCallCommitHeader::PacketId, RPCPacketCallSetInAttachment::PacketId,
                         RPCPacketCallCommitDatas::PacketId, RPCPacketCallCreateCommitData::PacketId}) {
    // The error has to come from the stream with code 2, which means that the decoders let it pass
    // through and return no half-filled packet.
    TestSupport::expectError([&] { protocol->decode("Tavik.Test", id, Blob(), codec()); }, "StreamErrors", 2);
  }
  // a kind without fields reads nothing and never fails
  EXPECT_EQ(protocol->decode("Tavik.Test", RPCPacketCallCommitIds::PacketId, Blob(), codec())->name(),
            "CallCommitIds");
}

} // namespace test_rpc_commit_calls
