// Remote services: pools and their records, the remote-service packets and
// protocol, and ServiceRemote with its callback loop against the test service
// of tests/tools/service_server_tool.cpp, run in its own process over
// loopback TCP and a Unix socket.
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitState.h"
#include "Tavik_DefinitionsWriter.h"
#include "Tavik_FunctionPrototype.h"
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
#include "Tavik_RPCPacketEncoder.h"
#include "Tavik_RPCPacketReturnBool.h"
#include "Tavik_RPCPacketReturnService.h"
#include "Tavik_RPCPacketReturnValue.h"
#include "Tavik_RPCPacketReturnVoid.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocol.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_ServiceErrors.h"
#include "Tavik_ServiceRemote.h"
#include "Tavik_ServiceRemoteAttachmentFunctionPool.h"
#include "Tavik_ServiceRemoteFunctionPool.h"
#include "Tavik_ServiceRemotePoolReader.h"
#include "Tavik_ServiceRemotePoolWriter.h"
#include "Tavik_ServiceRemoteRPCSideClient.h"
#include "Tavik_Socket.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueXArray.h"
#include "commit_test_support.h"
#include "service_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace test_remote_service {

using namespace Tavik;
using TestSupport::expectError;
using TestSupport::thrown;

std::shared_ptr<StreamTokenBinaryCodec> codec() { return StreamTokenBinaryCodec::Instance(); }

// Encodes only what the packet's own write() puts out. The packet id is not part of it, which is
// why decode() has to hand the id over separately.
Blob fieldsOf(const RPCPacket &packet) {
  auto encoder = codec()->createEncoder();
  packet.write(encoder);
  return encoder->endEncoding();
}

// Goes through RPCPacketEncoder instead of write(), so the result also carries the packet id ahead
// of the fields. Use it where the id's place in the bytes matters, and fieldsOf() where only the
// fields do.
Blob bodyOf(const std::shared_ptr<RPCPacket> &packet) {
  return RPCPacketEncoder::encode(codec()->createEncoder(), codec(), packet);
}

// Sends a packet through its bytes and back: the fields are written out, then a protocol chooses
// the reader by packet id. The result has the base type, so callers that cast it statically rely
// on the id having picked the same class.
std::shared_ptr<RPCPacket> decode(const std::shared_ptr<RPCPacket> &packet) {
  return RPCProtocols::remoteService()->decode("Test", packet->packetId(), fieldsOf(*packet), codec());
}

Blob bytes(std::initializer_list<uint8_t> list) { return Blob(list); }

// Fixed ids that differ in their first digits, so a field that lands in the wrong place shows in a
// log text or in a comparison of bytes.
const UUId A = UUId::parse("a0000000-0000-4000-8000-00000000000a");
const UUId I = UUId::parse("10000000-0000-4000-8000-000000000001");
const UUId C = UUId::parse("c0000000-0000-4000-8000-00000000000c");
const UUId P = UUId::parse("50000000-0000-4000-8000-000000000005");
const UUId Q = UUId::parse("60000000-0000-4000-8000-000000000006");
const Key KeyIC(I, C);

std::string braced(const UUId &id) { return id.curlyBracedGuidString(); }

// Builds a prototype whose parameters are named by position: types {int32, int32} become "a:
// int32, b: int32". The expected representations in these tests depend on that naming, which only
// gives letters for up to 26 types.
std::shared_ptr<FunctionPrototype> proto(const std::string &name, std::vector<std::shared_ptr<Type>> types,
                                         std::shared_ptr<Type> returnType) {
  std::vector<FunctionPrototype::Parameter> parameters;
  for (size_t i = 0; i < types.size(); ++i) {
    parameters.push_back({std::string(1, char('a' + i)), types[i]});
  }
  return FunctionPrototype::make(name, std::move(parameters), std::move(returnType));
}

// ---- pools ---------------------------------------------------------------------

TEST(ServicePools, LookupsRepresentationsAndChecks) {
  auto i32 = TypeInt32::Instance();
  auto first = ServiceRemoteFunctionPoolFunction::make(proto("add", {i32, i32}, i32), "first");
  auto second =
      ServiceRemoteFunctionPoolFunction::make(proto("add", {TypeString::Instance()}, i32), "second");
  // Two functions named "add" with different parameters are accepted in one pool. Both are kept in
  // the list, but a lookup by name answers the one registered first.
  auto pool = ServiceRemoteFunctionPool::make(P, "math", {first, second}, "doc");
  EXPECT_EQ(pool->functions().size(), 2u);
  EXPECT_EQ(pool->query("add"), first);
  EXPECT_EQ(pool->check("add"), first);
  // The two lookups differ only on a miss: query() answers null, while check() throws an error
  // that names the function and the pool class.
  EXPECT_EQ(pool->query("nope"), nullptr);
  expectError([&] { pool->check("nope"); }, "FunctionErrors", 1, "unregistered function nope.",
              "Tavik.ServiceRemoteFunctionPool");
  EXPECT_EQ(first->representation(), "add(a: int32, b: int32) -> int32");
  // Arguments are counted before a call is made, and the error gives both numbers: "add" takes two
  // and gets one here.
  expectError([&] { first->checkArguments({ValueInt32::make(1)}); }, "FunctionErrors", 10,
              "call of add, expects 2 argument(s), got 1.");
  expectError([&] { first->checkResult(ValueString::make("x")); }, "TypeErrors", 110);
  // Leaving the result out is checked like a wrong value: a function declared to return int32
  // fails with the same type error as one that returned a string.
  expectError([&] { first->checkResult(); }, "TypeErrors", 110);

  struct Case {
    bool isMutable;
    std::vector<std::shared_ptr<Type>> parameters;
    std::string text;
  };
  // The store shows up as a leading pseudo parameter that is not in the prototype. Its name
  // depends on isMutable, and the separating comma appears only when declared parameters follow,
  // as in the third row.
  for (const auto &c : std::vector<Case>{
           {false, {}, "f(attachmentGetting: attachmentGetting) -> int32"},
           {true, {}, "f(attachmentMutating: attachmentMutating) -> int32"},
           {true, {i32}, "f(attachmentMutating: attachmentMutating, a: int32) -> int32"},
       }) {
    auto function =
        ServiceRemoteAttachmentFunctionPoolFunction::make(c.isMutable, proto("f", c.parameters, i32), "");
    EXPECT_EQ(function->representation(), c.text);
    EXPECT_EQ(function->isMutable(), c.isMutable);
  }
  auto attachments = ServiceRemoteAttachmentFunctionPool::make(Q, "docs", {}, "");
  expectError([&] { attachments->check("f"); }, "FunctionErrors", 1, "unregistered function f.",
              "Tavik.ServiceRemoteAttachmentFunctionPool");
  // Null entries are refused when the pool or function is made, so later lookups do not have to
  // meet them.
  expectError([&] { ServiceRemoteFunctionPool::make(P, "x", {nullptr}, ""); }, "ContainerErrors", 0);
  expectError([&] { ServiceRemoteFunctionPoolFunction::make(nullptr, ""); }, "ContainerErrors", 0);
}

TEST(ServicePools, ErrorTexts) {
  struct Case {
    Error error;
    int64_t code;
    std::string message;
  };
  // Parsed from upper case on purpose: the expected texts hold the lower-case form, so the
  // messages have to print the id in its normal form and not as it was typed.
  const UUId id = UUId::parse("ABCDEF00-0000-4000-8000-000000000001");
  const std::string b = "{abcdef00-0000-4000-8000-000000000001}";
  // An unregistered name and an invalid name share code 2, so code that must tell these two apart
  // has only the message to go by.
  for (const auto &c : std::vector<Case>{
           {ServiceErrors::alreadyRegisteredPoolName("X", "p", id), 0,
            "the uuid " + b + " has already registered the name p."},
           {ServiceErrors::alreadyRegisteredPoolId("X", id, "p"), 1,
            "a pool named p has already registered with the uuid " + b + "."},
           {ServiceErrors::unregisteredPoolName("X", "p"), 2, "the pool named p is not registered."},
           {ServiceErrors::invalidPoolName("X", "p q"), 2,
            "invalid pool name p q use letter, number and underscore."},
           {ServiceErrors::unregisteredPoolId("X", id), 3, "the pool with uuid " + b + " is not registered."},
           {ServiceErrors::immutableFunction("X", "f", "CallAttachmentMutatingSet"), 4,
            "the function f is not mutable, CallAttachmentMutatingSet refused."},
       }) {
    EXPECT_EQ(c.error.domain, "ServiceErrors");
    EXPECT_EQ(c.error.component, "X");
    EXPECT_EQ(c.error.code, c.code);
    EXPECT_EQ(c.error.message, c.message);
  }
}

TEST(ServicePools, RecordsRoundTrip) {
  CommitTest::Registry r;
  auto i32 = TypeInt32::Instance();
  // Holds two functions of one name and a user type from the registry. The round trip must keep
  // both functions in order, and reading the user type back needs a registry that has it.
  auto plain = ServiceRemoteFunctionPool::make(
      P, "math",
      {ServiceRemoteFunctionPoolFunction::make(proto("g", {r.docType, i32}, r.tagsType), "gdoc"),
       ServiceRemoteFunctionPoolFunction::make(proto("g", {}, i32), "shadowed")},
      "pdoc");
  auto attached = ServiceRemoteAttachmentFunctionPool::make(
      Q, "docs", {ServiceRemoteAttachmentFunctionPoolFunction::make(true, proto("m", {i32}, i32), "mdoc")},
      "adoc");
  // Both pools go into one encoder. Nothing marks where the first ends, so they must be read back
  // in the order written, each reader stopping exactly where the next pool begins.
  auto encoder = codec()->createEncoder();
  ServiceRemoteFunctionPoolWriter::write(plain, encoder);
  ServiceRemoteAttachmentFunctionPoolWriter::write(attached, encoder);
  const Blob blob = encoder->endEncoding();
  auto decoder = codec()->createDecoder(blob);
  // The reader takes a registry because the records name user types without defining them. The
  // last check of this test reads the same bytes with an empty registry and gets a type error.
  auto plainBack = ServiceRemoteFunctionPoolReader::read(decoder, r.defs);
  auto attachedBack = ServiceRemoteAttachmentFunctionPoolReader::read(decoder, r.defs);
  EXPECT_EQ(plainBack->uuid(), P);
  EXPECT_EQ(plainBack->name(), "math");
  EXPECT_EQ(plainBack->documentation(), "pdoc");
  ASSERT_EQ(plainBack->functions().size(), 2u);
  // Compares pointers, not contents: after reading, the name must still lead to the first "g" and
  // not to the shadowed one.
  EXPECT_EQ(plainBack->check("g"), plainBack->functions()[0]);
  EXPECT_EQ(plainBack->functions()[0]->documentation(), "gdoc");
  EXPECT_EQ(plainBack->functions()[0]->representation(), plain->functions()[0]->representation());
  EXPECT_EQ(attachedBack->functions().at(0)->isMutable(), true);
  EXPECT_EQ(attachedBack->functions().at(0)->documentation(), "mdoc");
  EXPECT_EQ(attachedBack->documentation(), "adoc");

  // A pool without functions: uuid, name, documentation and a zero count.
  auto empty = codec()->createEncoder();
  ServiceRemoteFunctionPoolWriter::write(ServiceRemoteFunctionPool::make(P, "e", {}, ""), empty);
  // The expected bytes are written by hand, field by field, so a change of layout fails here even
  // if writer and reader change together and still agree.
  auto reference = codec()->createEncoder();
  reference->writeUUId(P);
  reference->writeString("e");
  reference->writeString("");
  reference->writeUInt64(0);
  EXPECT_EQ(empty->endEncoding(), reference->endEncoding());

  // A prototype naming a user type the registry lacks.
  expectError(
      [&] { ServiceRemoteFunctionPoolReader::read(codec()->createDecoder(blob), Definitions::make()); },
      "TypeErrors", 85);
}

// ---- packets -------------------------------------------------------------------

// One of every call kind, with distinct field values.
std::vector<std::shared_ptr<RPCPacket>> everyCallKind(const std::shared_ptr<Definitions const> &defs) {
  // The three blobs have lengths 1, 2 and 3. A reader that mixes up path, type and value therefore
  // produces different bytes when its packet is written again.
  const Blob p = bytes({1}), t = bytes({2, 2}), v = bytes({3, 3, 3});
  return {
      RPCPacketCallService::make(defs),
      RPCPacketCallFunction::make(P, "add", bytes({9, 8})),
      RPCPacketCallAttachmentFunction::make(Q, "script", Blob()),
      RPCPacketCallAttachmentGettingKeys::make(A),
      RPCPacketCallAttachmentGettingHas::make(A, KeyIC),
      RPCPacketCallAttachmentGettingGet::make(A, KeyIC),
      RPCPacketCallAttachmentMutatingSet::make(A, KeyIC, t, v),
      RPCPacketCallAttachmentMutatingDiff::make(A, KeyIC, t, v, true),
      RPCPacketAttachmentMutatingUpdate::make(A, KeyIC, p, t, v),
      RPCPacketCallAttachmentMutatingUnionInSet::make(A, KeyIC, p, t, v),
      RPCPacketCallAttachmentMutatingSubtractInSet::make(A, KeyIC, p, t, v),
      RPCPacketCallAttachmentMutatingUnionInMap::make(A, KeyIC, p, t, v),
      RPCPacketCallAttachmentMutatingSubtractInMap::make(A, KeyIC, p, t, v),
      RPCPacketCallAttachmentMutatingUpdateInMap::make(A, KeyIC, p, t, v),
      RPCPacketCallAttachmentMutatingInsertInXArray::make(A, KeyIC, p, P, Q, t, v),
      RPCPacketCallAttachmentMutatingUpdateInXArray::make(A, KeyIC, p, P, t, v),
      RPCPacketCallAttachmentMutatingRemoveInXArray::make(A, KeyIC, p, P),
  };
}

TEST(ServicePackets, EveryKindSurvivesWriteThenRead) {
  CommitTest::Registry r;
  auto packets = everyCallKind(r.defs);
  // Appended last, since the checks below find it with packets.back(), just as they take
  // packets[0] to be the CallService. The 17 call kinds and this one make the 18 asserted next.
  packets.push_back(
      RPCPacketReturnService::make(r.defs, {ServiceRemoteFunctionPool::make(P, "math", {}, "")},
                                   {ServiceRemoteAttachmentFunctionPool::make(
                                       Q, "docs",
                                       {ServiceRemoteAttachmentFunctionPoolFunction::make(
                                           false, proto("f", {r.docType}, TypeInt32::Instance()), "")},
                                       "")}));
  ASSERT_EQ(packets.size(), 18u);
  for (const auto &packet : packets) {
    auto back = decode(packet);
    EXPECT_EQ(back->packetId(), packet->packetId()) << packet->name();
    EXPECT_EQ(back->name(), packet->name());
    // Packets are compared by writing the decoded one again: a field lost or swapped in reading
    // changes these bytes. The representation alone would miss some of this, as it shows blobs
    // only by their size.
    EXPECT_EQ(fieldsOf(*back), fieldsOf(*packet)) << packet->name();
    EXPECT_EQ(back->representation(), packet->representation());
  }
  auto service = std::static_pointer_cast<RPCPacketCallService>(decode(packets[0]));
  // Decoding builds a registry of its own, so the pointers differ. The digest is what shows that
  // the contents are equal.
  EXPECT_NE(service->definitions(), r.defs);
  EXPECT_EQ(service->definitions()->hexDigest(), r.defs->hexDigest());
  auto answer = std::static_pointer_cast<RPCPacketReturnService>(decode(packets.back()));
  EXPECT_EQ(answer->definitions()->hexDigest(), r.defs->hexDigest());
  // The parameter type prints with its namespace, which shows that the prototype was resolved
  // against the registry carried in the same packet.
  EXPECT_EQ(answer->attachmentFunctionPools().at(0)->functions().at(0)->representation(),
            "f(attachmentGetting: attachmentGetting, a: Ledger::Doc) -> int32");
  // Empty blobs travel and show as 0.
  auto empty = RPCPacketCallAttachmentMutatingSet::make(A, KeyIC, Blob(), Blob());
  EXPECT_EQ(std::static_pointer_cast<RPCPacketCallAttachmentMutatingSet>(decode(empty))->value().size(), 0u);
  EXPECT_NE(empty->representation().find("tb=0, vb=0)"), std::string::npos);
  expectError([] { RPCPacketCallService::make(nullptr); }, "ContainerErrors", 0);
  expectError([] { RPCPacketReturnService::make(nullptr, {}, {}); }, "ContainerErrors", 0);
}

TEST(ServicePackets, LogTexts) {
  const std::string a = braced(A), i = braced(I), c = braced(C), p = braced(P), q = braced(Q);
  // The parenthesis stays open on purpose: each row adds its own fields after the key and closes
  // it.
  const std::string keyed = "(a.RId=" + a + ", k.Id=" + i + ", k.RId=" + c;
  // The log texts give the sizes of blobs, not their contents. With these lengths a full row reads
  // pb=1, tb=2, vb=3, so a size printed under the wrong label fails.
  const Blob t = bytes({2, 2}), v = bytes({3, 3, 3}), pb = bytes({1});
  struct Case {
    std::shared_ptr<RPCPacket> packet;
    std::string text;
  };
  // The Get row prints the same id twice, as k.RId and as cID, because both come from the one key.
  // The two Diff rows differ only in the flag, printed as 1 or 0.
  for (const auto &x : std::vector<Case>{
           {RPCPacketCallService::make(Definitions::make()), "CallService"},
           {RPCPacketCallFunction::make(P, "add", Blob()), "CallFunction"},
           {RPCPacketCallAttachmentFunction::make(P, "add", Blob()), "CallAttachmentFunction"},
           {RPCPacketCallAttachmentGettingKeys::make(A), "CallAttachmentGettingKeys(a.RId=" + a + ")"},
           {RPCPacketCallAttachmentGettingHas::make(A, KeyIC), "CallAttachmentGettingHas" + keyed + ")"},
           {RPCPacketCallAttachmentGettingGet::make(A, KeyIC),
            "CallAttachmentGettingGet" + keyed + ", cID=" + c + ")"},
           {RPCPacketCallAttachmentMutatingSet::make(A, KeyIC, t, v),
            "CallAttachmentMutatingSet" + keyed + ", tb=2, vb=3)"},
           {RPCPacketCallAttachmentMutatingDiff::make(A, KeyIC, t, v, true),
            "CallAttachmentMutatingDiff" + keyed + ", tb=2, vb=3, rec=1)"},
           {RPCPacketCallAttachmentMutatingDiff::make(A, KeyIC, t, v, false),
            "CallAttachmentMutatingDiff" + keyed + ", tb=2, vb=3, rec=0)"},
           {RPCPacketAttachmentMutatingUpdate::make(A, KeyIC, pb, t, v),
            "CallAttachmentMutatingUpdate" + keyed + ", pb=1, tb=2, vb=3)"},
           {RPCPacketCallAttachmentMutatingInsertInXArray::make(A, KeyIC, pb, P, Q, t, v),
            "CallAttachmentMutatingInsertInXArray" + keyed + ", pb=1, bp=" + p + ", np=" + q +
                ", tb=2, vb=3)"},
           {RPCPacketCallAttachmentMutatingUpdateInXArray::make(A, KeyIC, pb, P, t, v),
            "CallAttachmentMutatingUpdateInXArray" + keyed + ", pb=1, po=" + p + ", tb=2, vb=3)"},
           {RPCPacketCallAttachmentMutatingRemoveInXArray::make(A, KeyIC, pb, P),
            "CallAttachmentMutatingRemoveInXArray" + keyed + ", pb=1, po=" + p + ")"},
           {RPCPacketReturnService::make(Definitions::make(), {}, {}), "ReturnService"},
       }) {
    EXPECT_EQ(x.packet->representation(), x.text);
  }
  // The id is pinned to a literal because the receiving side picks a packet's reader by it.
  // Changing it would make this update unknown to a peer that still uses the old id.
  EXPECT_EQ(RPCPacketAttachmentMutatingUpdate::PacketId, UUId::parse("9cf2e99b-134d-41b5-9277-3dd8720458fe"));
}

// These kinds carry the same fields in the same order, so the packet id is the only thing in the
// bytes that tells the receiver which change to make.
TEST(ServicePackets, BodiesOfTheSixPathValueKindsDifferOnlyInTheirIds) {
  const Blob pb = bytes({1}), t = bytes({2, 2}), v = bytes({3, 3, 3});
  std::vector<std::shared_ptr<RPCPacket>> six = {
      RPCPacketCallAttachmentMutatingSubtractInMap::make(A, KeyIC, pb, t, v),
      RPCPacketCallAttachmentMutatingSubtractInSet::make(A, KeyIC, pb, t, v),
      RPCPacketCallAttachmentMutatingUnionInMap::make(A, KeyIC, pb, t, v),
      RPCPacketCallAttachmentMutatingUnionInSet::make(A, KeyIC, pb, t, v),
      RPCPacketAttachmentMutatingUpdate::make(A, KeyIC, pb, t, v),
      RPCPacketCallAttachmentMutatingUpdateInMap::make(A, KeyIC, pb, t, v),
  };
  const Blob first = bodyOf(six[0]);
  std::set<UUId> ids;
  for (const auto &packet : six) {
    const Blob body = bodyOf(packet);
    // Must stop the test when it fails: the loop below runs to body.size() and indexes first with
    // the same k.
    ASSERT_EQ(body.size(), first.size());
    for (size_t k = 0; k < body.size(); ++k) {
      // Byte 0 comes before the id, and bytes 1 to 16 are the sixteen bytes of the id itself.
      // Those are skipped here; for example k = 17 is the first byte after the id and must match
      // again.
      if (k < 1 || k > 16) {
        EXPECT_EQ(body[k], first[k]) << packet->name() << " byte " << k;
      }
    }
    ids.insert(packet->packetId());
  }
  // Completes the comparison above: the skipped bytes may differ, and this shows that they do for
  // each pair of kinds.
  EXPECT_EQ(ids.size(), 6u);
  // Keys: the attachment runtime id alone.
  auto keys = codec()->createEncoder();
  keys->writeUUId(A);
  EXPECT_EQ(fieldsOf(*RPCPacketCallAttachmentGettingKeys::make(A)), keys->endEncoding());
}

// An answer without pools still carries both counts: the registry first, then a zero for the
// function pools and a zero for the attachment function pools.
TEST(ServicePackets, ReturnServiceWithoutPoolsIsTheRegistryAndTwoZeros) {
  CommitTest::Registry r;
  auto reference = codec()->createEncoder();
  DefinitionsWriter::write(r.defs, reference);
  reference->writeUInt64(0);
  reference->writeUInt64(0);
  EXPECT_EQ(fieldsOf(*RPCPacketReturnService::make(r.defs, {}, {})), reference->endEncoding());
}

TEST(ServicePackets, TheRemoteServiceProtocol) {
  auto protocol = RPCProtocols::remoteService();
  auto other = RPCProtocols::remoteService();
  // Each request for the protocol builds a new object. The checks below run on both, so that
  // neither depends on something registered only in the other.
  EXPECT_NE(protocol, other);
  EXPECT_EQ(protocol->name(), "RemoteService");
  CommitTest::Registry r;
  // The five answer kinds. With the 17 call kinds added below they make 22 ids, and the set's size
  // proves that no two packets share one.
  std::vector<UUId> ids = {RPCPacketThrowError::PacketId, RPCPacketReturnService::PacketId,
                           RPCPacketReturnValue::PacketId, RPCPacketReturnBool::PacketId,
                           RPCPacketReturnVoid::PacketId};
  for (const auto &packet : everyCallKind(r.defs)) {
    ids.push_back(packet->packetId());
  }
  EXPECT_EQ(std::set<UUId>(ids.begin(), ids.end()).size(), 22u);
  for (const auto &id : ids) {
    EXPECT_TRUE(protocol->queryId(id));
    EXPECT_TRUE(other->queryId(id));
  }
  const UUId ping = UUId::parse("4699f1b4-1efb-4163-a5fb-3b8bd69aafcc");
  EXPECT_FALSE(protocol->queryId(ping));
  // An id the protocol lacks does not make decode() throw. It comes back as a ThrowError packet
  // with code 1, so a caller has to look at the packet it gets.
  auto unknown = protocol->decode("Test", ping, Blob(), codec());
  // Has to be an assertion that ends the test, because the static cast below is valid only for
  // this packet class.
  ASSERT_EQ(unknown->packetId(), RPCPacketThrowError::PacketId);
  EXPECT_EQ(std::static_pointer_cast<RPCPacketThrowError>(unknown)->error().code, 1);
}

// ---- against the test service ----------------------------------------------------

const std::filesystem::path ServiceTool = std::filesystem::path(TAVIK_TOOLS_DIR) / "service_server_tool";

// A store that counts its calls and can fail them, in front of a commit state.
class ProbeStore : public AttachmentMutating {
public:
  // Standard throws something derived from std::exception, which the client can turn into an error
  // answer. Foreign throws an int, which a handler for std::exception does not catch.
  enum class Failure { None, Standard, Foreign };
  // The inner state must not be null, since the methods forward to it without a check. It is
  // shared, so a test can look at the same state afterwards without going through the probe.
  explicit ProbeStore(std::shared_ptr<CommitMutableState> inner, Failure failure = Failure::None)
      : _inner(std::move(inner)), _failure(failure) {}

  // The one forwarding method without touch(): asking for the registry is neither counted nor made
  // to fail, so a failing probe fails only in the store operations themselves.
  std::shared_ptr<const Definitions> definitions() override { return _inner->definitions(); }
  // As in the methods below, touch() runs before the forwarding, so a failing probe leaves the
  // inner state unchanged although the attempt has been counted.
  std::shared_ptr<ValueSet> keys(const std::shared_ptr<Attachment> &a) override {
    touch();
    return _inner->keys(a);
  }
  bool has(const std::shared_ptr<Attachment> &a, const std::shared_ptr<ValueKey const> &k) override {
    touch();
    return _inner->has(a, k);
  }
  std::shared_ptr<ValueOptional> get(const std::shared_ptr<Attachment> &a,
                                     const std::shared_ptr<ValueKey const> &k) override {
    touch();
    return _inner->get(a, k);
  }
  void set(const std::shared_ptr<Attachment> &a, const std::shared_ptr<ValueKey const> &k,
           const std::shared_ptr<Value const> &v) override {
    touch();
    _inner->set(a, k, v);
  }
  void diff(const std::shared_ptr<Attachment> &a, const std::shared_ptr<ValueKey const> &k,
            const std::shared_ptr<Value const> &v, bool r) override {
    touch();
    _inner->diff(a, k, v, r);
  }
  void update(const std::shared_ptr<Attachment> &a, const std::shared_ptr<ValueKey const> &k,
              const std::shared_ptr<Path const> &p, const std::shared_ptr<Value const> &v) override {
    touch();
    _inner->update(a, k, p, v);
  }
  void unionInSet(const std::shared_ptr<Attachment> &a, const std::shared_ptr<ValueKey const> &k,
                  const std::shared_ptr<Path const> &p, const std::shared_ptr<ValueSet const> &s) override {
    touch();
    _inner->unionInSet(a, k, p, s);
  }
  void subtractInSet(const std::shared_ptr<Attachment> &a, const std::shared_ptr<ValueKey const> &k,
                     const std::shared_ptr<Path const> &p,
                     const std::shared_ptr<ValueSet const> &s) override {
    touch();
    _inner->subtractInSet(a, k, p, s);
  }
  void unionInMap(const std::shared_ptr<Attachment> &a, const std::shared_ptr<ValueKey const> &k,
                  const std::shared_ptr<Path const> &p, const std::shared_ptr<ValueMap const> &m) override {
    touch();
    _inner->unionInMap(a, k, p, m);
  }
  // Takes a ValueSet although it works on a map, unlike unionInMap() and updateInMap(), which take
  // a ValueMap.
  void subtractInMap(const std::shared_ptr<Attachment> &a, const std::shared_ptr<ValueKey const> &k,
                     const std::shared_ptr<Path const> &p,
                     const std::shared_ptr<ValueSet const> &s) override {
    touch();
    _inner->subtractInMap(a, k, p, s);
  }
  void updateInMap(const std::shared_ptr<Attachment> &a, const std::shared_ptr<ValueKey const> &k,
                   const std::shared_ptr<Path const> &p, const std::shared_ptr<ValueMap const> &m) override {
    touch();
    _inner->updateInMap(a, k, p, m);
  }
  // The two ids have the same type, so exchanging them would compile. They must be passed on in
  // the order received.
  void insertInXArray(const std::shared_ptr<Attachment> &a, const std::shared_ptr<ValueKey const> &k,
                      const std::shared_ptr<Path const> &p, const UUId &b, const UUId &n,
                      const std::shared_ptr<Value const> &v) override {
    touch();
    _inner->insertInXArray(a, k, p, b, n, v);
  }
  void updateInXArray(const std::shared_ptr<Attachment> &a, const std::shared_ptr<ValueKey const> &k,
                      const std::shared_ptr<Path const> &p, const UUId &position,
                      const std::shared_ptr<Value const> &v) override {
    touch();
    _inner->updateInXArray(a, k, p, position, v);
  }
  void removeInXArray(const std::shared_ptr<Attachment> &a, const std::shared_ptr<ValueKey const> &k,
                      const std::shared_ptr<Path const> &p, const UUId &position) override {
    touch();
    _inner->removeInXArray(a, k, p, position);
  }

  // Counts attempts, including those that touch() then makes fail.
  int calls = 0;

private:
  // The count goes up before anything is thrown, so a test can tell a call that failed from one
  // that never came.
  void touch() {
    ++calls;
    if (_failure == Failure::Standard) {
      // This text comes back to the test: StoreFailures expects it as the message of the error
      // that the service was sent.
      throw std::runtime_error("store unavailable");
    }
    if (_failure == Failure::Foreign) {
      // An int on purpose, so that no handler for std::exception can take it and turn it into an
      // answer.
      throw 42;
    }
  }
  std::shared_ptr<CommitMutableState> _inner;
  Failure _failure;
};

// Gives each test a service process of its own and one client connected to it, over TCP or a Unix
// socket depending on the parameter. What a test does to the service's counters or connections
// therefore does not reach the next test.
class ServiceRemoteTest : public ::testing::TestWithParam<std::string> {
protected:
  // The order matters: the process has to exist before connect(), and connect() fills callerDefs
  // with the service's types before the store is built on that registry.
  void SetUp() override {
    if (GetParam() == "tcp") {
      server =
          std::make_unique<ServiceTest::ServerProcess>(ServiceTool, std::vector<std::string>{"serve", "tcp"});
    } else {
      // The process id keeps test programs that run at the same time apart. The name has to stay
      // short, because the path of a Unix socket is limited to about a hundred bytes, including
      // the temporary folder in front of it.
      folder = std::filesystem::temp_directory_path() / ("tvks" + std::to_string(::getpid()));
      std::filesystem::create_directories(folder);
      server = std::make_unique<ServiceTest::ServerProcess>(
          ServiceTool, std::vector<std::string>{"serve", "unix", (folder / "svc").string()});
    }
    // Starts empty, so whatever the tests later find in it came from the service.
    callerDefs = Definitions::make();
    service = connect(callerDefs);
    state = CommitMutableState::make(CommitState::make(callerDefs));
  }
  // Closes the client before ending the process it talks to, and removes the folder last because
  // the socket lives in it. For TCP the folder was never set, and the check keeps remove_all()
  // away from an empty path.
  void TearDown() override {
    service.reset();
    server.reset();
    if (!folder.empty()) {
      std::filesystem::remove_all(folder);
    }
  }

  // Also used by tests that need further connections to the same process. The registry passed in
  // is changed: the service's definitions are merged into it.
  std::shared_ptr<ServiceRemote> connect(const std::shared_ptr<Definitions> &definitions) {
    if (GetParam() == "tcp") {
      return ServiceRemote::connect("127.0.0.1", server->port(), definitions);
    }
    return ServiceRemote::connect(folder / "svc", definitions);
  }

  const UUId math = UUId::parse(ServiceTest::MathPool);
  const UUId docs = UUId::parse(ServiceTest::DocsPool);

  std::shared_ptr<Value> call(const std::string &name, const ServiceRemote::Arguments &arguments = {}) {
    return service->call(math, name, arguments);
  }
  std::shared_ptr<Value> callDocs(const std::shared_ptr<AttachmentMutating> &store, const std::string &name) {
    return service->call(store, docs, name, {});
  }
  // For the functions that report as text: the service writes down the answers to its callbacks,
  // one per line, and returns the lines as the function's result.
  std::string summary(const std::shared_ptr<AttachmentMutating> &store, const std::string &name) {
    return ValueString::cast(callDocs(store, name))->value;
  }
  // Asking is itself a call that the service counts. Two requests in a row therefore differ by
  // one, and a test that expects no calls in between has to allow for that one.
  int64_t calls() { return ValueInt64::cast(call("calls"))->value; }

  // Stays empty in the TCP runs; TearDown() uses that to decide whether there is something to
  // remove.
  std::filesystem::path folder;
  std::unique_ptr<ServiceTest::ServerProcess> server;
  std::shared_ptr<Definitions> callerDefs;
  std::shared_ptr<ServiceRemote> service;
  std::shared_ptr<CommitMutableState> state;
  // A registry built on this side, without the service. It gives the expected digest and the
  // attachment and keys for looking into the state.
  CommitTest::Registry reference;
};

TEST_P(ServiceRemoteTest, ConnectMergesTheServiceRegistryAndListsThePools) {
  // The caller's registry was empty, so after the merge it must have exactly the digest of the
  // service's own.
  EXPECT_EQ(service->definitions()->hexDigest(), reference.defs->hexDigest());
  // Asks the object handed to connect(), not the one the client returns: the merge must reach the
  // caller's registry itself.
  EXPECT_NO_THROW(callerDefs->checkAttachment(reference.doc->runtimeId));
  EXPECT_FALSE(service->peername().empty());
  if (GetParam() == "tcp") {
    EXPECT_EQ(service->peername(), server->address);
    EXPECT_NE(service->sockname().find("127.0.0.1:"), std::string::npos);
  }
  ASSERT_EQ(service->functionPools().size(), 2u);
  // Two pools may share a name as long as their ids differ. The lookups by name below answer the
  // first, so the second can be reached only by id or through the list.
  EXPECT_EQ(service->functionPools()[1]->uuid(), UUId::parse(ServiceTest::SecondMathPool));
  EXPECT_EQ(service->functionPools()[1]->name(), "math");
  EXPECT_EQ(service->queryFunctionPool("math")->uuid(), math);
  EXPECT_EQ(service->checkFunctionPool("math")->uuid(), math);
  // By name, check answers null for an unknown pool just as query does. By id it throws, as the
  // stray id shows below. Callers that pass a name have to test the result.
  EXPECT_EQ(service->checkFunctionPool("nope"), nullptr);
  EXPECT_EQ(service->queryFunctionPool("nope"), nullptr);
  EXPECT_EQ(service->checkAttachmentFunctionPool("nope"), nullptr);
  EXPECT_EQ(service->queryAttachmentFunctionPool("docs")->uuid(), docs);
  EXPECT_EQ(service->checkAttachmentFunctionPool(docs)->name(), "docs");
  // The id exists, but as an attachment function pool. The two kinds are looked up separately, so
  // this is a miss.
  EXPECT_EQ(service->queryFunctionPool(docs), nullptr);
  const UUId stray = UUId::parse("99999999-9999-4999-8999-999999999999");
  const std::string text = "the pool with uuid {99999999-9999-4999-8999-999999999999} is not registered.";
  expectError([&] { service->checkFunctionPool(stray); }, "ServiceErrors", 3, text,
              "Tavik.ServiceRemoteRPCSideClient");
  expectError([&] { service->checkAttachmentFunctionPool(stray); }, "ServiceErrors", 3, text,
              "Tavik.ServiceRemoteRPCSideClient");
  expectError([&] { service->call(stray, "add", {}); }, "ServiceErrors", 3, text);
  auto f = service->checkAttachmentFunctionPool(docs)->check("f");
  EXPECT_EQ(f->representation(), "f(attachmentGetting: attachmentGetting) -> int32");
  // The first of two functions of one name.
  EXPECT_EQ(service->checkFunctionPool(math)->check("add")->representation(),
            "add(a: int32, b: int32) -> int32");
  EXPECT_EQ(service->checkFunctionPool(math)->functions()[1]->representation(),
            "add(a: double, b: double) -> double");
}

TEST_P(ServiceRemoteTest, PlainCalls) {
  EXPECT_EQ(ValueInt32::cast(call("add", {ValueInt32::make(2), ValueInt32::make(40)}))->value, 42);
  const std::string kib(1024, 'k');
  EXPECT_EQ(ValueString::cast(call("identity", {ValueString::make(kib)}))->value, kib);
  // No arguments: an empty vector of any values, a UInt64 count of 0.
  EXPECT_EQ(ValueString::cast(call("argumentsHex"))->value, "040000000000000000");

  // Taken before three calls that the client must refuse by itself. If this is 3, the next request
  // has to give 4, for that request alone; one refused call sent anyway would make it 5.
  const int64_t before = calls();
  expectError([&] { call("add", {ValueInt32::make(1)}); }, "FunctionErrors", 10,
              "call of add, expects 2 argument(s), got 1.");
  expectError([&] { call("add", {ValueInt32::make(1), ValueString::make("x")}); }, "TypeErrors", 110);
  expectError([&] { call("nope"); }, "FunctionErrors", 1, "unregistered function nope.",
              "Tavik.ServiceRemoteFunctionPool");
  EXPECT_EQ(calls(), before + 1) << "refused calls were sent";

  // A plain call ends with a value or an error and nothing else. An answer of ReturnVoid is
  // refused even though it is a proper packet of the protocol.
  expectError([&] { call("nothing"); }, "RPCErrors", 10,
              "Expected return packet RPCPacketReturnValue|RPCPacketThrowError, got packet ReturnVoid.");
  // A plain call brings no store, so a callback from the service cannot be answered and counts as
  // an unexpected packet.
  expectError([&] { call("callback"); }, "RPCErrors", 10,
              "Expected return packet RPCPacketReturnValue|RPCPacketThrowError, got packet "
              "CallAttachmentGettingKeys.");
  // An error raised in the service arrives with its domain, code, message and component unchanged,
  // so the caller can handle it like a local one.
  const Error error = thrown([&] { call("fail", {ValueString::make("boom")}); });
  EXPECT_EQ(error.domain, "ServiceTestErrors");
  EXPECT_EQ(error.code, 7);
  EXPECT_EQ(error.message, "boom");
  EXPECT_EQ(error.component, "Tavik.ServiceServerTool");
  // The text names the service's process, not this one.
  const std::string here = Error::make("X", "D", 0, "m").what();
  EXPECT_NE(std::string(error.what()).substr(0, 12), here.substr(0, 12)) << error.what();
  // None of the failures above may leave unread bytes behind. The sum below is right only if
  // request and answer are still in step.
  EXPECT_FALSE(service->isClosed());
  EXPECT_EQ(ValueInt32::cast(call("add", {ValueInt32::make(1), ValueInt32::make(1)}))->value, 2);
}

TEST_P(ServiceRemoteTest, CallbacksAreAnsweredOnePerRequestInOrder) {
  // The service notes each answer in the order it got them (see playScript
  // in the tool): set, get, get of a key without document, has, keys, the two
  // failing callbacks, then the mutations inside the document.
  std::string expected = "ReturnVoid\n"
                         "value:Optional({f=5, tags={}, counts={}, xa=[]})\n"
                         "value:nil\n"
                         "bool:true\n"
                         "value:{00000000-0000-4000-8000-000000000001}\n"
                         "error:Tavik.Definitions:TypeErrors:85:unregistered Attachment " +
                         braced(CommitTest::stranger()->runtimeId) +
                         " [checkAttachment].\n"
                         "error:Tavik.ValueSet:TypeErrors:110:expected set, got map<string, int32> [cast].\n";
  // The mutations inside the document have no result, so each of the eleven adds the same line.
  // One more or one less in the service's script changes the expected text.
  for (int i = 0; i < 11; ++i) {
    expected += "ReturnVoid\n";
  }
  // One comparison covers both the answers and their order, since the service adds a line as each
  // answer arrives.
  EXPECT_EQ(summary(state, "script"), expected);
  // Looks at the caller's own state: the document that was set with f=5 now shows the later
  // changes, so the callbacks worked on the store passed in and not on a copy in the service.
  EXPECT_EQ(state->get(reference.doc, reference.key(CommitTest::K1))->representation(),
            "Optional({f=42, tags={2, 3}, counts={'b': 5}, xa=[8]})");
  EXPECT_EQ(state->get(reference.doc, reference.key(CommitTest::K2))->representation(),
            "Optional({f=3, tags={}, counts={}, xa=[]})");
  auto keys = state->keys(reference.doc);
  EXPECT_EQ(keys->size(), 2u);
}

// A function that takes a store need not use it: when the first packet back is already the value,
// the callback loop ends at once and the probe counts nothing.
TEST_P(ServiceRemoteTest, AFirstAnswerOfReturnValueRunsNoCallback) {
  auto probe = std::make_shared<ProbeStore>(state);
  EXPECT_EQ(ValueInt32::cast(callDocs(probe, "f"))->value, 7);
  EXPECT_EQ(probe->calls, 0);
}

TEST_P(ServiceRemoteTest, AReadOnlyFunctionChangesNothing) {
  // The function is declared read-only, yet its service side asks for a set and an update. The
  // client refuses both with an error answer and carries on, so the has that follows is still
  // answered.
  const std::string text = summary(state, "sneaky");
  const std::string c =
      "error:Tavik.ServiceRemoteRPCSideClient:ServiceErrors:4:the function sneaky is not mutable, ";
  EXPECT_EQ(text, c + "CallAttachmentMutatingSet refused.\n" + c +
                      "CallAttachmentMutatingUpdate refused.\nbool:false\n");
  // Checked on the state itself, since the refusals in the text would not show a change made
  // before the error was sent.
  EXPECT_FALSE(state->has(reference.doc, reference.key(CommitTest::K1)));
}

TEST_P(ServiceRemoteTest, StoreFailures) {
  // An exception derived from std::exception becomes an error answer with its text as the message.
  // The service goes on after each one, hence three equal lines and a connection that stays open.
  auto standard = std::make_shared<ProbeStore>(state, ProbeStore::Failure::Standard);
  const std::string line = "error:Tavik.ServiceRemoteRPCSideClient:GeneralErrors:0:store unavailable\n";
  EXPECT_EQ(summary(standard, "probe"), line + line + line);
  EXPECT_FALSE(service->isClosed());

  auto foreign = std::make_shared<ProbeStore>(state, ProbeStore::Failure::Foreign);
  // The int is not turned into an answer. It passes through the call to the caller with its type
  // kept, and the connection is closed, because the service's pending request was never answered.
  EXPECT_THROW(callDocs(foreign, "probe"), int);
  EXPECT_TRUE(service->isClosed());
}

TEST_P(ServiceRemoteTest, AnAttachmentCallEndingWithoutItsAnswerClosesTheConnection) {
  struct Case {
    std::string function;
    std::string domain;
    int64_t code;
    std::string message;
  };
  for (const auto &c : std::vector<Case>{
           {"closing", "RPCMessageErrors", 1, "the connection was closed by the peer [call]."},
           {"garbage", "StreamErrors", 2, ""},
       }) {
    SCOPED_TRACE(c.function);
    // Each round needs a new connection, as the one before ends closed. It also merges the
    // service's definitions into a registry that already has them, which must not count as a
    // conflict.
    service = connect(callerDefs);
    expectError([&] { callDocs(state, c.function); }, c.domain, c.code, c.message);
    EXPECT_TRUE(service->isClosed());
    // The list of pools was received on connecting and is kept by the client, so it can still be
    // read without a connection.
    EXPECT_EQ(service->functionPools().size(), 2u);
  }
  // later calls fail in the socket layer
  const Error error = thrown([&] { call("calls"); });
  EXPECT_EQ(error.component, "Tavik.Socket") << error.what();
}

TEST_P(ServiceRemoteTest, ConnectFailures) {
  // a registry in conflict with the service's: Ledger::Item as a club
  auto conflicting = Definitions::make();
  // The service defines this name as something other than a club, so merging the two registries
  // has to fail and connect() throws instead of returning a client.
  conflicting->createClub(CommitTest::Ledger, "Item", "");
  expectError([&] { connect(conflicting); }, "TypeErrors", 86);
  // The failed attempt must not harm the service: a new client with an empty registry connects
  // while the one from SetUp() is still open.
  EXPECT_EQ(connect(Definitions::make())->functionPools().size(), 2u);
  // a null registry is refused before any socket is made
  expectError([&] { ServiceRemote::connect("127.0.0.1", "1", nullptr); }, "ContainerErrors", 0,
              "Unexpected null value [connect].", "Tavik.ServiceRemote");
  expectError([&] { ServiceRemote::connect(std::filesystem::path("/nonexistent/svc"), nullptr); },
              "ContainerErrors", 0, "Unexpected null value [connect].", "Tavik.ServiceRemote");
  // Closing on this side ends the traffic only. The pools and definitions received earlier stay
  // readable.
  service->close();
  EXPECT_TRUE(service->isClosed());
  EXPECT_EQ(service->attachmentFunctionPools().size(), 1u);
  EXPECT_NE(service->definitions(), nullptr);
}

// Bad input from the service, and the refusals, in one table.
TEST_P(ServiceRemoteTest, BadInput) {
  struct Case {
    std::string name;
    std::function<void()> run;
    std::string domain;
    int64_t code;
    std::string message;
  };
  // Builds a ReturnService whose count promises 2^64-1 elements while no data follows. The reader
  // has to fail on the first missing element and must not reserve memory by the count. With
  // inPool, one complete pool header comes first, so the same count is read as its number of
  // functions.
  auto endless = [](bool inPool) {
    auto encoder = codec()->createEncoder();
    DefinitionsWriter::write(Definitions::make(), encoder);
    if (inPool) {
      encoder->writeUInt64(1);
      encoder->writeUUId(P);
      encoder->writeString("p");
      encoder->writeString("");
    }
    encoder->writeUInt64(UINT64_MAX);
    // Read directly from the bytes, without the service, so these rows cannot disturb the
    // connection that the other rows share.
    RPCPacketReturnService::read(codec()->createDecoder(encoder->endEncoding()));
  };
  const std::string unknown = UUId::parse(ServiceTest::UnknownPacket).curlyBracedGuidString();
  // The rows run in order on one connection. Each must therefore take its answer completely, or
  // the next row would read what the previous one left.
  for (const auto &c : std::vector<Case>{
           {"pool count of 2^64-1", [&] { endless(false); }, "StreamErrors", 2, ""},
           {"function count of 2^64-1", [&] { endless(true); }, "StreamErrors", 2, ""},
           {"truncated ReturnService",
            [] {
              RPCPacketReturnService::read(codec()->createDecoder(bytes({4, 0})));
            },
            "StreamErrors", 2, ""},
           {"result that does not decode", [&] { call("misfit"); }, "StreamErrors", 2, ""},
           {"unknown packet id in the loop", [&] { callDocs(state, "unknown"); }, "RPCErrors", 1,
            "Unknown RPC packet ID " + unknown + " [decode]."},
           {"final ReturnVoid", [&] { callDocs(state, "voidEnd"); }, "RPCErrors", 10,
            "Expected return packet RPCPacketReturnValue|RPCPacketThrowError, got packet ReturnVoid."},
           {"wrong argument count", [&] { call("add", {}); }, "FunctionErrors", 10,
            "call of add, expects 2 argument(s), got 0."},
           {"null store", [&] { callDocs(nullptr, "f"); }, "ContainerErrors", 0, ""},
       }) {
    SCOPED_TRACE(c.name);
    expectError(c.run, c.domain, c.code, c.message);
  }
  // Marks the difference from an answer cut short: a packet that arrives whole but is unknown,
  // unexpected or holds a value that does not decode fails the call and leaves the connection
  // open.
  EXPECT_FALSE(service->isClosed());
}

// Runs each test of the fixture once per transport. The strings are the ones GetParam() is
// compared with; any value other than "tcp" would take the Unix socket branch.
INSTANTIATE_TEST_SUITE_P(Families, ServiceRemoteTest, ::testing::Values("tcp", "unix"));

} // namespace test_remote_service
