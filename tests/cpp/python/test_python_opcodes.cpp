// Opcode lists, opcode views and keys, programs and replay traces seen from
// Python, all made by the core: a registry with namespace App, concept Person,
// club Member (listing Person), structure Doc {n: int32, tags: set<string>,
// m: map<string, int32>, xs: xarray<int32>}, attachments notes (Person -> Doc)
// and badges (Member -> int32), and a mutable state that records one opcode
// of every kind, in kind order (inserting into the xarray records XArray_Insert
// and XArray_Update), plus one Document_Set under a club key.
//
// The registry, stream, codec, attachment and path types that the module gets
// from other areas are given stand-in types when they are not registered.

#include "python_test_support.h"

#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Attachment.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitState.h"
#include "Tavik_Definitions.h"
#include "Tavik_Path.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamBinaryReader.h"
#include "Tavik_StreamBinaryWriter.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_StreamReaderBlob.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_StreamWriterBlob.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOpcodeEncoder.h"
#include "Tavik_ValueProcessorTrace.h"
#include "Tavik_ValueProcessorTraced.h"
#include "Tavik_ValueProgram.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"

#include <memory>
#include <string>

namespace test_python_opcodes {

using namespace PythonTest;

// Fixtures of TEST_F: outside the anonymous namespace, since the tests derive from them.
class Opcodes : public Fixture {
protected:
  // Hides the base class's static function of the same name, so the definition has to call
  // Fixture::SetUpTestSuite itself. It is declared here and defined after the helpers it uses.
  static void SetUpTestSuite();
};

namespace {

// Fixed ids rather than created ones. Position in particular is repeated as text in the Operands
// test, so the two have to change together.
const Tavik::NameSpace App(Tavik::UUId::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), "App");
const Tavik::UUId Position = Tavik::UUId::parse("00112233-4455-6677-8899-aabbccddeeff");

// What outlives a single test. definitions doubles as the mark that set up has run, state keeps
// the recorded opcodes that Programs compares by address, and sink receives what the shared Python
// writer writes.
struct World {
  std::shared_ptr<Tavik::Definitions> definitions;
  std::shared_ptr<Tavik::CommitMutableState> state;
  std::shared_ptr<Tavik::StreamWriterBlob> sink;
};

// Built on first use and kept until the process exits. The capture-free lambda behind reader() can
// reach the sink only through a function like this one.
World &world() {
  static World w;
  return w;
}

// Binds object to name in __main__. PyModule_AddObject takes over the caller's reference on
// success, so callers pass a new reference and don't release it. A null object, from a failed
// wrap, is reported under its name. ASSERT returns from share only, and the caller carries on with
// its next line.
void share(const char *name, PyObject *object) {
  ASSERT_NE(object, nullptr) << name;
  ASSERT_EQ(PyModule_AddObject(PyImport_AddModule("__main__"), name, object), 0) << name;
}

// A set of one string. It serves both as the operand of the set opcodes and as the set of keys to
// remove in subtractInMap.
std::shared_ptr<Tavik::ValueSet> stringSet(const std::string &element) {
  auto set = Tavik::ValueSet::make(Tavik::TypeSet::make(Tavik::TypeString::Instance()));
  set->add(Tavik::ValueString::make(element));
  return set;
}

// A map of one entry, of the same type as field m of Doc, string to int32.
std::shared_ptr<Tavik::ValueMap> stringMap(const std::string &key, int32_t value) {
  auto map = Tavik::ValueMap::make(
      Tavik::TypeMap::make(Tavik::TypeString::Instance(), Tavik::TypeInt32::Instance()));
  map->set(Tavik::ValueString::make(key), Tavik::ValueInt32::make(value));
  return map;
}

// A Python list of views over opcodes made here.
PyObject *views(const Tavik::ValueOpcodes &opcodes) {
  // Copies the list but not the opcodes it points to, so the Python views still refer to the
  // opcodes the caller made.
  Tavik::ValueOpcodes copy = opcodes;
  return P_TavikWrapper::wrapListOfOpcode(copy);
}

// A replay of opcodes onto no document, traced.
std::shared_ptr<Tavik::ValueProcessorTrace> traced(bool enabled, const Tavik::ValueOpcodes &opcodes) {
  // The result of the replay is dropped, since only the trace matters here. document starts out
  // null, so the lists passed in begin with a Document_Set that gives later updates something to
  // act on. An opcode that fails doesn't throw out of here: its message is kept in its step of the
  // trace.
  auto trace = Tavik::ValueProcessorTrace::make(enabled);
  std::shared_ptr<Tavik::Value> document;
  Tavik::ValueProcessorTraced::get(trace, opcodes, document);
  return trace;
}

} // namespace

void Opcodes::SetUpTestSuite() {
  Fixture::SetUpTestSuite();
  // world() lives as long as the process, so when the suite is set up again, as under
  // --gtest_repeat, the registry, the opcodes and the Python names of the first run are used
  // again.
  if (world().definitions) {
    return;
  }
  // These come before the share calls below, which create Python objects of these types.
  standIn<const Tavik::Definitions>(P_Tavik_DefinitionsConst_Type, "kqtavik.DefinitionsConst");
  standIn<Tavik::Attachment>(P_Tavik_Attachment_Type, "kqtavik.Attachment");
  standIn<const Tavik::Path>(P_Tavik_PathConst_Type, "kqtavik.PathConst");
  standIn<Tavik::StreamCodecInstancing>(P_Tavik_StreamCodecInstancing_Type, "kqtavik.StreamCodecInstancing");
  standIn<Tavik::StreamReading>(P_Tavik_StreamReading_Type, "kqtavik.StreamReading");
  standIn<Tavik::StreamWriting>(P_Tavik_StreamWriting_Type, "kqtavik.StreamWriting");

  auto &w = world();
  w.definitions = Tavik::Definitions::make();
  auto &defs = *w.definitions;
  auto person = defs.createConcept(App, "Person", "");
  auto member = defs.createClub(App, "Member", "");
  // badges is keyed by the club, while clubKey below names Person as its concept. This membership
  // is what ties the two together.
  defs.createMembership(member, person);
  auto doc = Tavik::TypeStructureDescriptor::make("Doc", "");
  doc->addField("n", Tavik::TypeInt32::Instance(), "");
  doc->addField("tags", Tavik::TypeSet::make(Tavik::TypeString::Instance()), "");
  doc->addField("m", Tavik::TypeMap::make(Tavik::TypeString::Instance(), Tavik::TypeInt32::Instance()), "");
  doc->addField("xs", Tavik::TypeXArray::make(Tavik::TypeInt32::Instance()), "");
  auto docType = defs.createStructure(App, doc);
  auto notes = defs.createAttachment(App, "notes", person, docType, "");
  auto badges = defs.createAttachment(App, "badges", member, Tavik::TypeInt32::Instance(), "");
  // An empty registry. The Operands test expects arguments() to raise with it, since notes isn't
  // registered there.
  auto other = Tavik::Definitions::make();

  // k1 receives a whole document and k2 only partial changes. So document_set_keys(notes_id) holds
  // k1's key alone, and has_document_set is false for the key of k2.
  auto k1 = notes->createKey();
  auto k2 = notes->createKey();
  auto clubKey = Tavik::ValueKey::make(badges->typeKey, person, Tavik::UUId::create());
  // A reference, so that the assignment on the next line lands in world() and the state outlives
  // this function.
  auto &m = w.state;
  m = Tavik::CommitMutableState::make(Tavik::CommitState::make(w.definitions));
  auto field = [](const char *name) {
    return std::shared_ptr<const Tavik::Path>(Tavik::Path::makeField(name));
  };
  // The order of these ten calls is the order of KINDS in the script below. They record eleven
  // opcodes, because insertInXArray records two: one under k1, nine under k2 and one under
  // clubKey. Programs checks the nine by count, and Operands unpacks all eleven by position, so a
  // call added or moved here changes those tests too.
  m->set(notes, k1, notes->createDocument());
  m->update(notes, k2, field("n"), Tavik::ValueInt32::make(5));
  m->unionInSet(notes, k2, field("tags"), stringSet("a"));
  m->subtractInSet(notes, k2, field("tags"), stringSet("b"));
  m->unionInMap(notes, k2, field("m"), stringMap("a", 1));
  // Subtracting from a map takes a set of keys, not a map.
  m->subtractInMap(notes, k2, field("m"), stringSet("b"));
  m->updateInMap(notes, k2, field("m"), stringMap("a", 2));
  // The nil id is the position to insert before, which Operands reads back as ValueUUId.INVALID.
  // The recorded XArray_Insert carries the two positions, and the XArray_Update after it carries
  // the value 3.
  m->insertInXArray(notes, k2, field("xs"), Tavik::UUId(), Position, Tavik::ValueInt32::make(3));
  // Removes the element just inserted, so the insert, update and remove opcodes all name the same
  // position.
  m->removeInXArray(notes, k2, field("xs"), Position);
  // A second Document_Set, but under another attachment, so the lookups by notes_id must not
  // return it.
  m->set(badges, clubKey, Tavik::ValueInt32::make(7));

  share("defs", P_Tavik_DefinitionsConst_New(w.definitions));
  share("other_defs", P_Tavik_DefinitionsConst_New(other));
  share("program", P_Tavik_ValueProgram_New(m->mutations()));
  share("notes_id", P_TavikWrapper::wrapUUId(notes->runtimeId));
  share("badges_id", P_TavikWrapper::wrapUUId(badges->runtimeId));
  share("k1", P_Tavik_ValueKey_New(k1));
  share("k2", P_Tavik_ValueKey_New(k2));
  // A key that no opcode uses, for the lookup that must give an empty list.
  share("k3", P_Tavik_ValueKey_New(notes->createKey()));
  share("club_key", P_Tavik_ValueKey_New(clubKey));
  share("RAW", P_Tavik_StreamCodecInstancing_New(Tavik::StreamRawCodec::Instance()));
  share("BINARY", P_Tavik_StreamCodecInstancing_New(Tavik::StreamBinaryCodec::Instance()));
  share("TOKEN", P_Tavik_StreamCodecInstancing_New(Tavik::StreamTokenBinaryCodec::Instance()));

  // A Document_Set of int32 7 under the nil key, and keys that order by
  // instance, then attachment, whatever their concepts.
  const Tavik::ValueOpcodeKey nil{Tavik::UUId{}, Tavik::UUId{}, Tavik::UUId{}};
  // Made directly, without an attachment or a state, so the key can be nil and the encoded bytes
  // are the same on each run.
  auto seven = Tavik::ValueOpcodeDocumentSet::make(nil, Tavik::ValueInt32::make(7));
  Tavik::Blob sevenBlob = Tavik::ValueOpcodeEncoder::encode({seven}, Tavik::StreamBinaryCodec::Instance());
  share("seven_blob", P_TavikWrapper::wrapBlob(sevenBlob));
  auto id = [](const char *text) { return Tavik::UUId::parse(text); };
  const auto lo = id("00000000-0000-0000-0000-000000000001"), hi = id("00000000-0000-0000-0000-000000000002");
  auto zero = Tavik::ValueInt32::make(0);
  // The ids in a key stand in the order attachment, instance, concept. The first two keys share
  // instance lo and are told apart by attachment, lo before hi. The third has instance hi and
  // comes last although its attachment is lo. Comparing attachments first would put the third
  // before the second, and comparing concepts first would put the first key last.
  share("ordered_keys", views({Tavik::ValueOpcodeDocumentSet::make({lo, lo, hi}, zero),
                               Tavik::ValueOpcodeDocumentSet::make({hi, lo, lo}, zero),
                               Tavik::ValueOpcodeDocumentSet::make({lo, hi, lo}, zero)}));

  // A clean replay and one whose second step fails.
  auto key = k1;
  const Tavik::ValueOpcodeKey opcodeKey(notes->runtimeId, key->instanceId, person->runtimeId);
  auto set = Tavik::ValueOpcodeDocumentSet::make(opcodeKey, notes->createDocument());
  auto update = Tavik::ValueOpcodeDocumentUpdate::make(opcodeKey, field("n"), Tavik::ValueInt32::make(1));
  // Doc has no field "nope". Making the opcode doesn't check the path, so the error appears only
  // in the replay.
  auto wrong = Tavik::ValueOpcodeDocumentUpdate::make(opcodeKey, field("nope"), Tavik::ValueInt32::make(1));
  share("clean_trace", P_Tavik_ValueProcessorTrace_New(traced(true, {set, update})));
  // The bad step sits between two good ones, so the trace also shows that the replay goes on after
  // a failure: the third step has no exception.
  auto failed = traced(true, {set, wrong, update});
  share("failed_trace", P_Tavik_ValueProcessorTrace_New(failed));
  share("disabled_trace", P_Tavik_ValueProcessorTrace_New(traced(false, {set})));
  // If the step had recorded no exception, the text would be empty and the search for "nope" in
  // Traces would fail.
  share("failure_text", P_TavikWrapper::wrapString(failed->opcodes().at(1)->exception().value_or("")));

  // write goes to a blob; reader() reads back what was written so far.
  w.sink = Tavik::StreamWriterBlob::make();
  share("writer", P_Tavik_StreamWriting_New(Tavik::StreamBinaryWriter::make(w.sink)));
  // Static because a Python function object keeps a pointer to its PyMethodDef and doesn't copy
  // it, so the definition must live as long as the function.
  static PyMethodDef readerMethod = {"reader",
                                     [](PyObject *, PyObject *) -> PyObject * {
                                       // Each call makes a new reader at the start of what the
                                       // sink holds at that moment. It doesn't continue where an
                                       // earlier reader stopped.
                                       return P_Tavik_StreamReading_New(Tavik::StreamBinaryReader::make(
                                           Tavik::StreamReaderBlob::make(world().sink->blob())));
                                     },
                                     METH_NOARGS, nullptr};
  share("reader", PyCFunction_New(&readerMethod, nullptr));

  // raises returns the message, so a test can look at it further; ends suits core errors, whose
  // messages start with a part the tests don't fix. VIEWS has one class per kind, while KINDS
  // lists the recorded opcodes and so ends with a second Document_Set. Tests that compare types
  // therefore append ValueOpcodeDocumentSet to VIEWS.
  run(R"(
import struct
import kqtavik
from kqtavik import *

def raises(kind, f, *args, ends=None, equal=None, **kwargs):
    try:
        f(*args, **kwargs)
    except kind as e:
        text = str(e)
        assert ends is None or text.endswith(ends), text
        assert equal is None or text == equal, text
        return text
    raise AssertionError(f"{f} did not raise {kind.__name__}")

def encoded(opcodes, codec=BINARY):
    return ValueOpcode.encode(opcodes, stream_codec_instancing=codec).encoded()

KINDS = ["Document_Set", "Document_Update", "Set_Union", "Set_Subtract", "Map_Union", "Map_Subtract",
         "Map_Update", "XArray_Insert", "XArray_Update", "XArray_Remove", "Document_Set"]
VIEWS = [ValueOpcodeDocumentSet, ValueOpcodeDocumentUpdate, ValueOpcodeSetUnion, ValueOpcodeSetSubtract,
         ValueOpcodeMapUnion, ValueOpcodeMapSubtract, ValueOpcodeMapUpdate, ValueOpcodeXArrayInsert,
         ValueOpcodeXArrayUpdate, ValueOpcodeXArrayRemove]
)");
}

// The docstrings are compared word for word, including "a opcode" in one class and "an opcode" in
// the other, so correcting either text breaks this test.
TEST_F(Opcodes, NoneOfTheTypesIsInstantiable) {
  run(R"(
for t in VIEWS + [ValueOpcode, ValueOpcodeKey, ValueProgram, ValueProcessorTrace, ValueProcessorTraceOpcode]:
    raises(TypeError, t)
    assert t.__doc__.endswith("\n\nNote: Not directly instantiable.\n"), t
assert ValueOpcodeDocumentUpdate.__doc__.startswith("A class used to represent the type and the arguments of a opcode.")
assert ValueOpcodeSetUnion.__doc__.startswith("A class used to represent the type and the arguments of an opcode.")
)");
}

// A list starts with its length in 8 bytes, so an empty one encodes as eight zero bytes and a blob
// of one byte ends too early. kind10 announces one opcode and has 48 bytes after the kind, enough
// for three ids, so the failure comes from the unknown kind and not from the end of the stream. A
// set is refused because it isn't a sequence.
TEST_F(Opcodes, EncodeAndDecodeLists) {
  run(R"(
empty = ValueOpcode.encode([])
assert isinstance(empty, ValueBlob) and empty.encoded() == bytes(8)
assert ValueOpcode.decode(empty, defs) == []
raises(TypeError, ValueOpcode.encode, [5], equal="element at index 0 must be an opcode, not int")
ops = program.all_opcodes()
raises(TypeError, ValueOpcode.encode, (ops[0], 5), equal="element at index 1 must be an opcode, not int")
raises(TypeError, ValueOpcode.encode, 5, equal="opcodes must be a sequence, not int")
raises(TypeError, ValueOpcode.write, {ops[0]}, writer, equal="opcodes must be a sequence, not set")
raises(TavikError, ValueOpcode.decode, ValueBlob(b"\x01"), defs,
       ends=":Tavik.StreamBinaryDecoder:StreamErrors:2:Prematurely reached the end of the stream [readUInt64].")
kind10 = ValueBlob(struct.pack("<Q", 1) + b"\x0a" + bytes(48))
raises(TavikError, ValueOpcode.decode, kind10, defs,
       ends=":Tavik.ValueOpcodeReader:PanicErrors:2:Panic: unhandled opcode type 10 [readOpcode].")
# the codec comes third by position in decode, only by keyword in encode
raw = ValueOpcode.encode(ops, stream_codec_instancing=RAW)
assert [o.type() for o in ValueOpcode.decode(raw, defs, RAW)] == KINDS
raises(TypeError, ValueOpcode.encode, ops, RAW)
)");
}

// The expected bytes are the count 1 in 8 bytes, the kind byte, 48 bytes for the three ids of the
// key, then the value, ending in 7 as a little-endian int32. The hash is pinned too: its top bit
// is set, so Python shows the 64-bit number as negative. Decoding works without a registered
// attachment, but arguments() has to look it up and raises.
TEST_F(Opcodes, DocumentSetUnderTheNilKey) {
  run(R"(
expected = b"\x01" + bytes(7) + b"\x00" + bytes(48) + b"\x08" + b"\x07\x00\x00\x00"
assert seven_blob.encoded() == expected
for blob in (seven_blob, ValueBlob(expected)):
    [op] = ValueOpcode.decode(blob, defs)
    assert type(op) is ValueOpcodeDocumentSet and op.type() == "Document_Set"
    value = op.value()
    assert type(value) is ValueInt32 and value == 7 and value is not op.value()
    assert encoded([op]) == expected
key = op.key()
assert hash(key) == -3633068722900018097 and hash(key) == 0xcd94bf3ecef65c4f - (1 << 64)
assert key.attachment_runtime_id() == ValueUUId.INVALID and key.instance_id() == ValueUUId.INVALID
raises(TavikError, op.arguments, defs,
       ends=":TypeErrors:85:unregistered Attachment {00000000-0000-0000-0000-000000000000} [checkAttachment].")
)");
}

// Decoded opcodes are compared by encoding them again. The stream then holds two lists, all the
// opcodes and an empty one, and read takes just the first. The sink is shared by the suite, so a
// test that wrote another list before this one would change what read returns here.
TEST_F(Opcodes, AllKindsRoundTripInEveryCodec) {
  run(R"(
ops = program.all_opcodes()
assert [o.type() for o in ops] == KINDS
assert [type(o) for o in ops] == VIEWS + [ValueOpcodeDocumentSet]
for codec in (RAW, BINARY, TOKEN):
    back = ValueOpcode.decode(ValueOpcode.encode(ops, stream_codec_instancing=codec), defs, codec)
    assert [o.type() for o in back] == KINDS
    assert [o.key() for o in back] == [o.key() for o in ops]
    assert [encoded([o], codec) for o in back] == [encoded([o], codec) for o in ops]
    assert encoded(back, codec) == encoded(tuple(ops), codec)
ValueOpcode.write(ops, writer)
assert ValueOpcode.write([], writer) is None
back = ValueOpcode.read(reader(), defs)
assert [encoded([o]) for o in back] == [encoded([o]) for o in ops]
)");
}

// value() hands out a copy: adding "z" to it leaves the opcode as it was. It also keeps the core
// type, ValueInt32, where arguments() gives a plain int. arguments() starts with the attachment
// and the key, followed by the path, if the kind has one, and the remaining operands, which is why
// the lengths run from 3 to 5.
TEST_F(Opcodes, Operands) {
  run(R"(
ops = program.all_opcodes()
dset, dupdate, sunion, ssub, munion, msub, mupdate, xinsert, xupdate, xremove, badge = ops
assert str(dupdate.path()) != "" and type(dupdate.path()).__name__ == "PathConst"
assert dupdate.value() == 5 and type(dupdate.value()) is ValueInt32
tags = sunion.value()
tags.add("z")
assert "z" not in sunion.value() and len(sunion.value()) == 1
assert xinsert.position() == ValueUUId("00112233-4455-6677-8899-aabbccddeeff")
assert xinsert.before_position() == ValueUUId.INVALID and xremove.position() == xinsert.position()
assert xupdate.value() == 3 and xupdate.position() == xinsert.position()
for op, names in ((dset, ["type", "key", "value", "arguments"]),
                  (dupdate, ["type", "key", "path", "value", "arguments"]),
                  (xinsert, ["type", "key", "path", "before_position", "position", "arguments"]),
                  (xupdate, ["type", "key", "path", "position", "value", "arguments"]),
                  (xremove, ["type", "key", "path", "position", "arguments"])):
    assert [n for n in dir(op) if not n.startswith("_")] == sorted(names), op
args = xinsert.arguments(defs)
assert len(args) == 5 and type(args[0]).__name__ == "Attachment" and args[1] == k2
assert type(args[2]).__name__ == "PathConst" and type(args[3]) is ValueUUId and type(args[4]) is ValueUUId
assert dupdate.arguments(definitions=defs)[3] == 5 and type(dupdate.arguments(defs)[3]) is int
assert len(dset.arguments(defs)) == 3 and dset.arguments(defs)[1] == k1
assert len(xremove.arguments(defs)) == 4 and len(xupdate.arguments(defs)) == 5 and len(msub.arguments(defs)) == 4
raises(TavikError, dupdate.arguments, other_defs)
raises(TypeError, dupdate.arguments, program)
)");
}

// key() returns a new object on each call, so equality and hash must go by value for keys to work
// in sets. Against another type, equality answers False, while ordering raises TypeError.
TEST_F(Opcodes, Keys) {
  run(R"(
op = program.all_opcodes()[1]
a, b = op.key(), op.key()
assert a is not b and a == b and hash(a) == hash(b) and len({a, b}) == 1
assert a.instance_id() == k2.instance_id() and a.attachment_runtime_id() == notes_id
assert not (a != b) and a <= b and a >= b
assert (a == 5) is False and (a != 5) is True
raises(TypeError, lambda: a < 5)
# instance id first, then attachment runtime id, whatever the concept
first, second, third = [o.key() for o in ordered_keys]
assert first < second < third and sorted([third, second, first]) == [first, second, third]
assert second > first and not third < second
)");
}

// A lookup needs both the attachment and the key to match: k1 has an opcode, but under badges_id
// the list is empty. all_opcodes accepts and ignores extra arguments, whereas the other methods
// raise TypeError for a wrong type, swapped arguments or a missing one.
TEST_F(Opcodes, Programs) {
  run(R"(
assert program.document_set_keys(ValueUUId.INVALID) == set()
assert program.document_set_keys(notes_id) == {program.all_opcodes()[0].key()}
assert program.opcodes(notes_id, k3) == []
assert program.opcodes(badges_id, k1) == []
assert len(program.opcodes(notes_id, k2)) == 9
assert not program.has_document_set(program.all_opcodes()[1].key())
assert program.has_document_set(opcode_key=program.all_opcodes()[0].key())
assert [o.type() for o in program.all_opcodes(1, x=2)] == [o.type() for o in program.all_opcodes()]
[badge] = program.opcodes(badges_id, club_key)
assert badge.type() == "Document_Set" and badge.value() == 7
for call in (lambda: program.has_document_set(5), lambda: program.document_set_keys("x"),
             lambda: program.opcodes(notes_id, 5), lambda: program.opcodes(k1, notes_id),
             lambda: program.has_document_set()):
    raises(TypeError, call)
)");
  // Two views, one core opcode.
  Ref a = eval("program.opcodes(notes_id, k1)[0]");
  Ref b = eval("program.all_opcodes()[0]");
  // Stops here if an expression failed, before the null object would be unwrapped below.
  ASSERT_NE(a.get(), nullptr);
  ASSERT_NE(b.get(), nullptr);
  EXPECT_NE(a.get(), b.get());
  // The first recorded opcode is the Document_Set under k1, the only one for that key, so both
  // expressions above lead to it.
  const auto &core = world().state->mutations()->allOpcodes().front();
  EXPECT_EQ(P_TavikShared_Get<Tavik::ValueOpcodeDocumentSet>(a.get()).get(), core.get());
  EXPECT_EQ(P_TavikShared_Get<Tavik::ValueOpcodeDocumentSet>(b.get()).get(), core.get());
  // The same opcode must also come back when the caller doesn't name its kind.
  EXPECT_EQ(P_TavikWrapper::queryUnwrapOpcode(a.get()), core);
}

// Each step pairs an opcode with its exception, None when it succeeded. A failed opcode keeps its
// place in the list, so steps line up with the replayed opcodes by index. The step objects are
// made anew on each opcodes() call.
TEST_F(Opcodes, Traces) {
  run(R"(
assert clean_trace.enabled() and not disabled_trace.enabled()
steps = clean_trace.opcodes()
assert [s.exception() for s in steps] == [None, None]
assert [s.opcode().type() for s in steps] == ["Document_Set", "Document_Update"]
assert steps[0] is not clean_trace.opcodes()[0]
failed = failed_trace.opcodes()
assert [s.exception() is None for s in failed] == [True, False, True]
assert failed[1].exception() == failure_text and "nope" in failure_text
raises(TypeError, clean_trace.opcodes, 1)
raises(TypeError, steps[0].exception, 1)
)");
}

} // namespace test_python_opcodes
