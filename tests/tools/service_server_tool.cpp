// A remote service in its own process, answering the "RemoteService"
// protocol with the packet classes of the core, for the tests and the
// benchmark of the remote-service client. Errors of the system are printed
// as "error:" + message on stderr.
//
//   service_server_tool serve tcp|unix [PATH]
//       listens (127.0.0.1, port 0, or PATH); prints "ready ADDRESS"; serves
//       each client in a process of its own until it is killed. It publishes the
//       registry of tests/cpp/commit_test_support.h and the pools below
//       (ids in ServiceServerTool::); plain functions answer at once,
//       attachment functions play their script of callbacks and answer with
//       a summary of the answers they got, one line per callback.
//   service_server_tool documents tcp|unix [PATH] [VARIANT]
//       the same, publishing the service of the Python tests: the registry
//       Docs::Item with the string attachment "text", the pool "calc" with
//       add(a: int32, b: int32) -> int32 and the attachment pool "docs" with
//       fill(attachment_runtime_id: uuid, text: string) -> uint64, which sets
//       every key's document of the attachment through callbacks and answers
//       how many, and sneak, the same published as read-only. VARIANT
//       "bad-name" answers CallService with a registry whose concept is named
//       "bad name"; "closing" closes the connection at the first call.
//   service_server_tool pingpong tcp ANSWER_SIZE
//       the reference of the benchmark: answers every frame with a frame of
//       ANSWER_SIZE zero bytes, with plain socket calls (header and body sent
//       apart, as the connection sends them).
#include "tavik_tool.h"

#include "../cpp/commit_test_support.h"
#include "../cpp/service_test_support.h"
#include "Tavik_Attachment.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_Key.h"
#include "Tavik_Path.h"
#include "Tavik_PathEncoder.h"
#include "Tavik_RPCConnection.h"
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
#include "Tavik_RPCProtocols.h"
#include "Tavik_ServiceRemoteAttachmentFunctionPool.h"
#include "Tavik_ServiceRemoteFunctionPool.h"
#include "Tavik_Socket.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeEncoder.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVector.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace service_server_tool {

using namespace Tavik;
namespace S = ServiceTest;

namespace {

// Listens on a socket and plays the service side of the RemoteService exchange, with answers fixed
// in code so that a client can be checked against them. run builds both published services,
// announces its address and forks a process per client, which loops in serveClient or
// serveDocumentsClient: receive a call, choose an answer, send it. An attachment function may call
// back to the client over the same connection before its own answer goes out, so one call can
// enclose many exchanges. pingpong stands apart: it skips the packet classes and answers raw
// frames on one connection.
const std::string ToolComponent = "Tavik.ServiceServerTool";

// The one codec here for the blobs inside packets: encodeValue, encodeType and encodePath write
// with it, decodeArguments and Script::send read with it, and rawBody builds whole bodies with it.
// The client has to use the same one, else the blobs do not decode.
std::shared_ptr<StreamTokenBinaryCodec> toolCodec() { return StreamTokenBinaryCodec::Instance(); }

std::shared_ptr<FunctionPrototype>
prototype(const std::string &name, std::vector<std::pair<std::string, std::shared_ptr<Type>>> parameters,
          std::shared_ptr<Type> returnType) {
  std::vector<FunctionPrototype::Parameter> list;
  for (auto &[n, t] : parameters) {
    list.push_back({n, t});
  }
  return FunctionPrototype::make(name, std::move(list), std::move(returnType));
}

// What the service publishes.
struct Service {
  CommitTest::Registry registry;
  // Must stay below registry: members are initialised in declaration order, and describe() reads
  // registry.
  std::shared_ptr<RPCPacketReturnService> description = describe();

  std::shared_ptr<RPCPacketReturnService> describe() {
    auto i32 = TypeInt32::Instance();
    auto str = TypeString::Instance();
    using F = ServiceRemoteFunctionPoolFunction;
    auto math = ServiceRemoteFunctionPool::make(
        UUId::parse(S::MathPool), "math",
        {F::make(prototype("add", {{"a", i32}, {"b", i32}}, i32), "adds two int32"),
         F::make(prototype("add", {{"a", TypeDouble::Instance()}, {"b", TypeDouble::Instance()}},
                           TypeDouble::Instance()),
                 "never found by name"),
         F::make(prototype("identity", {{"s", str}}, str), "its argument"),
         F::make(prototype("argumentsHex", {}, str), "the argument blob as hex"),
         F::make(prototype("nothing", {}, i32), "answers ReturnVoid"),
         F::make(prototype("misfit", {}, i32), "answers a result that does not decode"),
         F::make(prototype("fail", {{"s", str}}, i32), "answers an error"),
         F::make(prototype("callback", {}, i32), "answers with a callback"),
         F::make(prototype("calls", {}, TypeInt64::Instance()), "the function calls received before it")},
        "arithmetic");
    auto second = ServiceRemoteFunctionPool::make(UUId::parse(S::SecondMathPool), "math", {}, "same name");
    using A = ServiceRemoteAttachmentFunctionPoolFunction;
    // The leading bool tells whether a function is published as one that changes documents; sneaky
    // carries false and still sends Set and Update callbacks.
    auto docs = ServiceRemoteAttachmentFunctionPool::make(
        UUId::parse(S::DocsPool), "docs",
        {A::make(false, prototype("f", {}, i32), "answers at once"),
         A::make(true, prototype("script", {}, str), "every callback, two failing"),
         A::make(false, prototype("sneaky", {}, str), "changes a document although read-only"),
         A::make(false, prototype("probe", {}, str), "keys, has, get"),
         A::make(true, prototype("closing", {}, i32), "closes during the call"),
         A::make(true, prototype("garbage", {}, i32), "a callback that does not decode"),
         A::make(true, prototype("unknown", {}, i32), "a packet of an unknown kind"),
         A::make(true, prototype("voidEnd", {}, i32), "ends with ReturnVoid")},
        "documents");
    return RPCPacketReturnService::make(registry.defs, {math, second}, {docs});
  }
};

Blob encodeValue(const std::shared_ptr<Value const> &value) {
  return ValueEncoder::encode(value, toolCodec());
}
Blob encodeType(const std::shared_ptr<Type> &type) { return TypeEncoder::encode(type, toolCodec()); }
Blob encodePath(const std::shared_ptr<Path> &path) { return PathEncoder::encode(path, toolCodec()); }

// One body of a packet id and raw fields, sent as it is.
Blob rawBody(const UUId &packetId, const Blob &fields) {
  // Lets a caller send a body that the packet classes would not build, such as a Set cut short or
  // an unknown id. The id is written ahead of the fields.
  auto encoder = toolCodec()->createEncoder();
  encoder->writeUUId(packetId);
  encoder->writeBlob(fields);
  return encoder->endEncoding();
}

// Plays the callbacks of one attachment-function call and notes each answer.
class Script {
public:
  // Holds references, so it must not outlive the service and the connection; attachmentCall makes
  // one on its stack per call, which also starts the notes empty.
  Script(Service &service, RPCConnection &connection) : _s(service), _c(connection) {}

  Key key(const char *id) const { return Key(UUId::parse(id), _s.registry.item->runtimeId); }
  const UUId &doc() const { return _s.registry.doc->runtimeId; }

  // Sends a callback, notes its answer decoded against expected (or null).
  void send(const std::shared_ptr<RPCPacket> &packet, const std::shared_ptr<Type> &expected = nullptr) {
    // Waits for the client's answer before going on, so callbacks go out one at a time and the
    // notes stand in the order sent. An error answer becomes a line too and does not stop the
    // script.
    auto answer = _c.call(ToolComponent, packet);
    std::string line;
    if (auto error = std::dynamic_pointer_cast<RPCPacketThrowError>(answer)) {
      const Error &e = error->error();
      line = "error:" + e.component + ":" + e.domain + ":" + std::to_string(e.code) + ":" + e.message;
    } else if (auto flag = std::dynamic_pointer_cast<RPCPacketReturnBool>(answer)) {
      line = flag->value() ? "bool:true" : "bool:false";
    } else if (auto value = std::dynamic_pointer_cast<RPCPacketReturnValue>(answer)) {
      // With an expected type the value is decoded and its text noted; without one just the size
      // of the blob is, so an answer of 12 bytes reads value:12.
      line = "value:" +
             (expected ? ValueDecoder::decode(value->value(), toolCodec(), expected, _s.registry.defs, false)
                             ->representation()
                       : std::to_string(value->value().size()));
    } else {
      line = answer->name();
    }
    _lines.push_back(line);
  }

  // The attachment is a parameter, unlike in inPath, so that playScript can also name one the
  // registry lacks. The type travels beside the value because the value's bytes are decoded
  // against a type.
  void set(const Key &k, const std::shared_ptr<Value const> &value, const UUId &attachment) {
    send(RPCPacketCallAttachmentMutatingSet::make(attachment, k, encodeType(value->type()),
                                                  encodeValue(value)));
  }
  // P is a packet class whose make takes attachment, key, path, type and value in this order; the
  // key is K1 and the path a single field.
  template <class P> void inPath(const char *field, const std::shared_ptr<Value const> &value) {
    send(P::make(doc(), key(CommitTest::K1), encodePath(Path::makeField(field)), encodeType(value->type()),
                 encodeValue(value)));
  }

  std::string summary() const {
    std::string text;
    for (const auto &line : _lines) {
      text += line + "\n";
    }
    return text;
  }

private:
  Service &_s;
  RPCConnection &_c;
  std::vector<std::string> _lines;
};

std::shared_ptr<RPCPacket> answerValue(const std::shared_ptr<Value const> &value) {
  return RPCPacketReturnValue::make(encodeValue(value));
}

std::vector<std::shared_ptr<Value>> decodeArguments(const Blob &arguments,
                                                    const std::shared_ptr<Definitions const> &defs) {
  // The arguments come as one vector of any values. Each is unwrapped, so that the callers can
  // cast it to its concrete class, and keeps its position, by which they find it.
  auto vector =
      ValueVector::cast(ValueDecoder::decode(arguments, toolCodec(), TypeVector::Any(), defs, false));
  std::vector<std::shared_ptr<Value>> values;
  for (uint64_t i = 0; i < vector->size(); ++i) {
    values.push_back(ValueAny::cast(vector->at(i))->unwrap());
  }
  return values;
}

std::shared_ptr<RPCPacket> plainCall(const RPCPacketCallFunction &call, const Service &service,
                                     int64_t callsBefore) {
  const std::string &name = call.functionName();
  // The names handled before decodeArguments do without decoded arguments, so argumentsHex can
  // show the blob as it came even if it would not decode.
  if (name == "calls") {
    return answerValue(ValueInt64::make(callsBefore));
  }
  if (name == "argumentsHex") {
    static const char *const digits = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : call.arguments()) {
      hex += digits[byte >> 4];
      hex += digits[byte & 15];
    }
    return answerValue(ValueString::make(hex));
  }
  if (name == "nothing") {
    return RPCPacketReturnVoid::make();
  }
  if (name == "misfit") {
    return RPCPacketReturnValue::make(Blob());
  }
  if (name == "callback") {
    return RPCPacketCallAttachmentGettingKeys::make(service.registry.doc->runtimeId);
  }
  auto arguments = decodeArguments(call.arguments(), service.registry.defs);
  if (name == "add") {
    return answerValue(ValueInt32::make(ValueInt32::cast(arguments.at(0))->value +
                                        ValueInt32::cast(arguments.at(1))->value));
  }
  if (name == "identity") {
    return answerValue(arguments.at(0));
  }
  if (name == "fail") {
    return RPCPacketThrowError::make(
        Error::make(ToolComponent, "ServiceTestErrors", 7, ValueString::cast(arguments.at(0))->value));
  }
  // The ServiceTestErrors codes of this program: 1 for an unknown function name, 2 for an
  // unexpected packet, 3 for a missing key set, 7 for the failure that fail is asked for.
  return RPCPacketThrowError::make(Error::make(ToolComponent, "ServiceTestErrors", 1, "no function " + name));
}

// Sends 18 callbacks, so the summary of script has 18 entries. Later steps build on earlier ones:
// the document at K1 is set before its fields are changed, and an element is inserted before it is
// updated or removed, so a reordering changes the answers.
void playScript(Script &s, const CommitTest::Registry &r) {
  using namespace CommitTest;
  // Get answers are decoded as optional documents, so a key without a document has a printable
  // form as well.
  const auto docOptional = r.doc->optionalDocumentType;
  s.set(s.key(K1), r.document(5), s.doc());
  s.send(RPCPacketCallAttachmentGettingGet::make(s.doc(), s.key(K1)), docOptional);
  s.send(RPCPacketCallAttachmentGettingGet::make(s.doc(), s.key(K2)), docOptional);
  s.send(RPCPacketCallAttachmentGettingHas::make(s.doc(), s.key(K1)));
  s.send(RPCPacketCallAttachmentGettingKeys::make(s.doc()), r.doc->keysType);
  // an attachment the service's registry lacks
  s.set(s.key(K1), ValueInt32::make(9), stranger()->runtimeId);
  // a map where a set is needed
  s.inPath<RPCPacketCallAttachmentMutatingUnionInSet>("tags", r.counts({{"a", 1}}));
  s.inPath<RPCPacketCallAttachmentMutatingUnionInSet>("tags", r.tags({1, 2, 3}));
  s.inPath<RPCPacketCallAttachmentMutatingSubtractInSet>("tags", r.tags({1}));
  s.inPath<RPCPacketCallAttachmentMutatingUnionInMap>("counts", r.counts({{"a", 1}, {"b", 2}}));
  s.inPath<RPCPacketCallAttachmentMutatingSubtractInMap>("counts", r.countKeys({"a"}));
  // At this point b is 2 from the union and a has been taken out again; the update names b, which
  // is there, and z, which the script never added.
  s.inPath<RPCPacketCallAttachmentMutatingUpdateInMap>("counts", r.counts({{"b", 5}, {"z", 9}}));
  // Fixed position ids let later packets address the elements: 7 goes in at p1 and 9 at p2, then
  // p1 becomes 8 and p2 is removed, which leaves 8 of the two.
  const UUId p1 = UUId::parse(S::Position1);
  const UUId p2 = UUId::parse(S::Position2);
  const auto xa = encodePath(Path::makeField("xa"));
  const auto i32 = encodeType(TypeInt32::Instance());
  s.send(RPCPacketCallAttachmentMutatingInsertInXArray::make(s.doc(), s.key(K1), xa, UUId(), p1, i32,
                                                             encodeValue(ValueInt32::make(7))));
  s.send(RPCPacketCallAttachmentMutatingInsertInXArray::make(s.doc(), s.key(K1), xa, UUId(), p2, i32,
                                                             encodeValue(ValueInt32::make(9))));
  s.send(RPCPacketCallAttachmentMutatingUpdateInXArray::make(s.doc(), s.key(K1), xa, p1, i32,
                                                             encodeValue(ValueInt32::make(8))));
  s.send(RPCPacketCallAttachmentMutatingRemoveInXArray::make(s.doc(), s.key(K1), xa, p2));
  s.inPath<RPCPacketAttachmentMutatingUpdate>("f", ValueInt32::make(42));
  auto three = r.document(3);
  s.send(RPCPacketCallAttachmentMutatingDiff::make(s.doc(), s.key(K2), encodeType(three->type()),
                                                   encodeValue(three), true));
}

// Answers one attachment-function call; null when the answer went already
// (or the connection was closed on purpose).
std::shared_ptr<RPCPacket> attachmentCall(const RPCPacketCallAttachmentFunction &call, Service &service,
                                          RPCConnection &connection) {
  const std::string &name = call.functionName();
  Script s(service, connection);
  const auto &r = service.registry;
  if (name == "f") {
    return answerValue(ValueInt32::make(7));
  }
  if (name == "voidEnd") {
    return RPCPacketReturnVoid::make();
  }
  if (name == "garbage") {
    // a Set whose fields end after the attachment id
    auto fields = toolCodec()->createEncoder();
    fields->writeUUId(s.doc());
    // This frame takes the place of the answer; the null below keeps serveClient from sending
    // another one.
    connection.sendData(rawBody(RPCPacketCallAttachmentMutatingSet::PacketId, fields->endEncoding()));
    return nullptr;
  }
  if (name == "unknown") {
    connection.sendData(rawBody(UUId::parse(S::UnknownPacket), Blob()));
    return nullptr;
  }
  if (name == "closing") {
    // One finished callback goes first, so the connection closes in the middle of the call and not
    // at its start.
    s.send(RPCPacketCallAttachmentGettingKeys::make(s.doc()));
    connection.close();
    return nullptr;
  }
  if (name == "sneaky") {
    // All three callbacks go out even if the client refuses the changes, since send notes an error
    // as a line; the Has at the end asks whether the document exists after all.
    s.set(s.key(CommitTest::K1), r.document(1), s.doc());
    s.inPath<RPCPacketAttachmentMutatingUpdate>("f", ValueInt32::make(2));
    s.send(RPCPacketCallAttachmentGettingHas::make(s.doc(), s.key(CommitTest::K1)));
  } else if (name == "probe") {
    // No expected types are given here, so the summary shows the byte counts of the key set and
    // the document, not their contents.
    s.send(RPCPacketCallAttachmentGettingKeys::make(s.doc()));
    s.send(RPCPacketCallAttachmentGettingHas::make(s.doc(), s.key(CommitTest::K1)));
    s.send(RPCPacketCallAttachmentGettingGet::make(s.doc(), s.key(CommitTest::K1)));
  } else if (name == "script") {
    playScript(s, r);
  } else {
    return RPCPacketThrowError::make(
        Error::make(ToolComponent, "ServiceTestErrors", 1, "no function " + name));
  }
  return answerValue(ValueString::make(s.summary()));
}

void serveClient(const std::shared_ptr<Socket> &socket, Service &service) {
  auto connection = RPCConnection::make(socket, RPCProtocols::remoteService());
  int64_t calls = 0;
  // isClosed is asked first because the function closing shuts the connection inside the loop, and
  // step is then not called on it.
  while (!connection->isClosed() && connection->step()) {
    uint64_t size = 0;
    auto call = connection->receiveCall(ToolComponent, size);
    std::shared_ptr<RPCPacket> answer;
    if (call->packetId() == RPCPacketCallService::PacketId) {
      answer = service.description;
    } else if (auto plain = std::dynamic_pointer_cast<RPCPacketCallFunction>(call)) {
      // plainCall gets the count before this call. After one add and one f, a call of calls
      // answers 2; CallService is not counted, and the count starts at 0 for each client.
      answer = plainCall(*plain, service, calls++);
    } else if (auto attachment = std::dynamic_pointer_cast<RPCPacketCallAttachmentFunction>(call)) {
      ++calls;
      answer = attachmentCall(*attachment, service, *connection);
    } else {
      answer = RPCPacketThrowError::make(
          Error::make(ToolComponent, "ServiceTestErrors", 2, "unexpected " + call->name()));
    }
    if (answer) {
      connection->sendReturn(answer);
    }
  }
}

// The service of the Python tests.
struct DocumentsService {
  // Filled in by run after construction, which works because describe() does not read it; the
  // client loop does.
  std::string variant;
  // The order of these members matters: the attachment needs the concept, the concept needs docs
  // and defs, and description takes defs after both have been created in it.
  std::shared_ptr<Definitions> defs = Definitions::make();
  NameSpace docs{UUId::parse("5d0c1b2a-3e4f-4a5b-8c6d-7e8f9a0b1c2d"), "Docs"};
  std::shared_ptr<TypeConcept> item = defs->createConcept(docs, "Item", "");
  std::shared_ptr<Attachment> text = defs->createAttachment(docs, "text", item, TypeString::Instance(), "");
  std::shared_ptr<RPCPacketReturnService> description = describe();

  std::shared_ptr<RPCPacketReturnService> describe() {
    auto i32 = TypeInt32::Instance();
    auto documents =
        prototype("fill", {{"attachment_runtime_id", TypeUUId::Instance()}, {"text", TypeString::Instance()}},
                  TypeUInt64::Instance());
    auto sneak = prototype(
        "sneak", {{"attachment_runtime_id", TypeUUId::Instance()}, {"text", TypeString::Instance()}},
        TypeUInt64::Instance());
    auto calc = ServiceRemoteFunctionPool::make(
        UUId::parse(S::CalcPool), "calc",
        {ServiceRemoteFunctionPoolFunction::make(prototype("add", {{"a", i32}, {"b", i32}}, i32),
                                                 "Add two numbers.")},
        "Arithmetic.");
    using A = ServiceRemoteAttachmentFunctionPoolFunction;
    // fill and sneak differ in name, flag and description, but serveDocumentsClient runs the same
    // code for both, so sneak sends its Sets although it is published as read-only.
    auto pool = ServiceRemoteAttachmentFunctionPool::make(
        UUId::parse(S::DocumentsPool), "docs",
        {A::make(true, documents, "Set every document of the attachment to the text."),
         A::make(false, sneak, "")},
        "Documents.");
    return RPCPacketReturnService::make(defs, {calc}, {pool});
  }

  // A registry whose one concept has a name that no create operation takes.
  Blob badDescription() const {
    // Written field by field, since the registry classes would refuse the name. The sequence of
    // writes has to match what a reader of a ReturnService body expects, so a change to that
    // layout must be repeated here by hand.
    auto fields = toolCodec()->createEncoder();
    fields->writeUInt64(1);
    fields->writeUInt8(uint8_t(TypeCode::Concept));
    fields->writeUUId(UUId::parse(S::CalcPool));
    fields->writeUUId(docs.uuid);
    fields->writeString(docs.name);
    fields->writeString("bad name");
    fields->writeString("");
    fields->writeBool(false);
    fields->writeUInt64(0);
    fields->writeUInt64(0);
    fields->writeUInt64(0);
    return rawBody(RPCPacketReturnService::PacketId, fields->endEncoding());
  }

  // fill and sneak: the keys of the attachment, then one Set per key.
  std::shared_ptr<RPCPacket> fill(const RPCPacketCallAttachmentFunction &call,
                                  RPCConnection &connection) const {
    auto values = ValueVector::cast(
        ValueDecoder::decode(call.arguments(), toolCodec(), TypeVector::Any(), defs, false));
    // Arguments are taken by position: 0 is the attachment's runtime id, 1 the text. The text
    // stays a plain Value, because it is sent on with its type and not read here.
    const UUId runtimeId = ValueUUId::cast(ValueAny::cast(values->at(0))->unwrap())->value;
    auto document = ValueAny::cast(values->at(1))->unwrap();
    auto attachment = defs->checkAttachment(runtimeId);
    auto answer = connection.call(ToolComponent, RPCPacketCallAttachmentGettingKeys::make(runtimeId));
    // Null for an answer of another kind, an error packet included; the call then ends with code 3
    // before a Set is sent.
    auto keys = std::dynamic_pointer_cast<RPCPacketReturnValue>(answer);
    if (!keys) {
      return RPCPacketThrowError::make(Error::make(ToolComponent, "ServiceTestErrors", 3, "no keys"));
    }
    auto set =
        ValueSet::cast(ValueDecoder::decode(keys->value(), toolCodec(), attachment->keysType, defs, false));
    for (uint64_t i = 0; i < set->size(); ++i) {
      auto key = ValueKey::cast(set->at(i));
      // The answers to the Sets are not looked at. The result is the number of keys: 3 keys give 3
      // Sets and the answer 3, no keys give 0.
      connection.call(ToolComponent, RPCPacketCallAttachmentMutatingSet::make(
                                         runtimeId, Key(key->instanceId, key->typeConcept->runtimeId),
                                         encodeType(document->type()), encodeValue(document)));
    }
    return answerValue(ValueUInt64::make(set->size()));
  }
};

void serveDocumentsClient(const std::shared_ptr<Socket> &socket, const DocumentsService &service) {
  auto connection = RPCConnection::make(socket, RPCProtocols::remoteService());
  while (!connection->isClosed() && connection->step()) {
    uint64_t size = 0;
    auto call = connection->receiveCall(ToolComponent, size);
    std::shared_ptr<RPCPacket> answer;
    if (call->packetId() == RPCPacketCallService::PacketId) {
      if (service.variant == "bad-name") {
        connection->sendData(service.badDescription());
        // sendData has answered already, so this skips the sendReturn below.
        continue;
      }
      answer = service.description;
    } else if (service.variant == "closing") {
      // The variant is tested after CallService, so the client can still connect and loses the
      // connection at its first function call.
      connection->close();
      return;
    } else if (auto plain = std::dynamic_pointer_cast<RPCPacketCallFunction>(call)) {
      auto arguments = decodeArguments(plain->arguments(), service.defs);
      // Adding as unsigned makes an overflow wrap instead of being undefined: 2147483647 + 1 gives
      // -2147483648.
      answer = answerValue(ValueInt32::make(int32_t(uint32_t(ValueInt32::cast(arguments.at(0))->value) +
                                                    uint32_t(ValueInt32::cast(arguments.at(1))->value))));
    } else if (auto attachment = std::dynamic_pointer_cast<RPCPacketCallAttachmentFunction>(call)) {
      answer = service.fill(*attachment, *connection);
    } else {
      answer = RPCPacketThrowError::make(
          Error::make(ToolComponent, "ServiceTestErrors", 2, "unexpected " + call->name()));
    }
    connection->sendReturn(answer);
  }
}

// Reads exactly size bytes; false when the peer has closed.
bool receiveAll(int descriptor, uint8_t *buffer, size_t size) {
  while (size > 0) {
    // recv may hand over less than asked, such as 3 of 8 bytes and then 5, so buffer and size move
    // on by what came. A size of 0 succeeds without a read.
    const ssize_t got = ::recv(descriptor, buffer, size, 0);
    if (got <= 0) {
      return false;
    }
    buffer += got;
    size -= size_t(got);
  }
  return true;
}

int pingpong(size_t answerSize) {
  auto listener = Socket::makePassiveInet("127.0.0.1", "0");
  listener->listen(1);
  std::cout << "ready " << listener->sockname() << std::endl;
  auto socket = listener->accept();
  // Header and body are sent apart; with Nagle's algorithm on, the body could wait for the
  // header's acknowledgement and the benchmark would time that wait.
  socket->setNoDelay(true);
  const int fd = socket->descriptor();
  std::vector<uint8_t> answer(8 + answerSize, 0);
  for (int i = 0; i < 8; ++i) {
    // Writes the length big-endian: for 300, bytes 6 and 7 become 1 and 44 and the others 0. The
    // frame is built once and reused for each answer.
    answer[size_t(i)] = uint8_t(uint64_t(answerSize) >> (56 - 8 * i));
  }
  std::vector<uint8_t> body;
  uint8_t header[8];
  while (receiveAll(fd, header, 8)) {
    uint64_t length = 0;
    for (uint8_t byte : header) {
      length = (length << 8) | byte;
    }
    // The contents are not used, but they must be read so that the next header starts at a frame
    // boundary. The vector lives across turns, so its memory is reused.
    body.resize(length);
    if (!receiveAll(fd, body.data(), body.size())) {
      break;
    }
    // header and body apart, as the connection sends them
    if (::send(fd, answer.data(), 8, MSG_NOSIGNAL) != 8 ||
        ::send(fd, answer.data() + 8, answerSize, MSG_NOSIGNAL) != ssize_t(answerSize)) {
      // A short send ends the run. MSG_NOSIGNAL makes a vanished peer show up here as a failed
      // send, not as a SIGPIPE that kills the process.
      break;
    }
  }
  return 0;
}

} // namespace

int run(int argc, char **argv) {
  const std::string usage =
      "usage: service_server_tool serve|documents tcp|unix [PATH] [VARIANT] | pingpong tcp "
      "ANSWER_SIZE\n";
  if (argc < 3) {
    std::cerr << usage;
    return 2;
  }
  const std::string mode = argv[1];
  const std::string family = argv[2];
  try {
    if (mode == "pingpong" && argc > 3) {
      return pingpong(std::stoul(argv[3]));
    }
    if (mode != "serve" && mode != "documents") {
      std::cerr << usage;
      return 2;
    }
    // Both services are built before the first fork, so each child starts with finished
    // descriptions of its own and nothing it changes in them reaches another client.
    Service service;
    DocumentsService documents;
    // With unix the socket path takes argument 3 and pushes VARIANT to 4: documents tcp closing,
    // but documents unix PATH closing.
    const int variantAt = family == "tcp" ? 3 : 4;
    if (argc > variantAt) {
      documents.variant = argv[variantAt];
    }
    auto listener = family == "tcp" ? Socket::makePassiveInet("127.0.0.1", "0")
                                    : Socket::makePassiveLocal(argc > 3 ? argv[3] : "");
    listener->listen(4);
    // listen comes before this line, so a client that reads the address can connect at once.
    // std::endl flushes, so a reader on a pipe gets it now and no child inherits it unwritten in
    // its buffer.
    std::cout << "ready " << (family == "tcp" ? listener->sockname() : std::string(argv[3])) << std::endl;
    // One process per client, so that clients overlap as they would with a
    // real service; each ends with its parent.
    ::signal(SIGCHLD, SIG_IGN);
    for (;;) {
      auto socket = listener->accept();
      // The parent gets the child's id and goes back to accept; a failed fork returns -1 and takes
      // the same way. Ignoring SIGCHLD has the kernel reap the children, so there is no wait here.
      if (::fork() != 0) {
        continue;
      }
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      listener->close();
      if (family == "tcp") {
        socket->setNoDelay(true);
      }
      try {
        if (mode == "documents") {
          serveDocumentsClient(socket, documents);
        } else {
          serveClient(socket, service);
        }
      } catch (const Error &) {
        // a client that went away in mid-exchange, as some tests do on purpose
      }
      // Ends the child after its one client; without it the child would go on in the accept loop.
      return 0;
    }
  } catch (const Error &error) {
    std::cerr << "error:" << error.message << std::endl;
    return 1;
  }
}

} // namespace service_server_tool

TAVIK_TOOL(service_server_tool)
