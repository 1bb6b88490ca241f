// Commit records and a state at a commit seen from Python, made here by the
// core record classes: a registry (built from Python) with concept Item and
// attachment "doc" (Item -> Doc {n: int32, b: blob_id}); commit 1 sets the
// document of one key (n 1, b a fixed blob id), commit 2 updates n to 2,
// commit 3 disables commit 1, and a header stores the unknown type 7. The
// state stands at commit 2 with both Mutations commits enabled.

#include "python_test_support.h"

#include "P_TavikCommit.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Commit.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_ValueProgram.h"

#include <memory>
#include <string>

namespace test_python_commit_records {

using namespace PythonTest;

// Checks what Python sees of commits, their encoded data, sync data and a state, all built from
// core objects. The suite's set-up records two programs in Python, turns them into linked commits
// in C++ and puts the wrappers into __main__ under short names, which the tests then use from
// their scripts. Those names are shared by all the tests, so a script must not change the objects
// behind them in a way another test would notice; StateAtACommit, for one, counts the cache
// requests of state from 0.
class CommitRecords : public Fixture {
protected:
  static void SetUpTestSuite();
};

namespace {

void share(const char *name, PyObject *object) {
  // An ASSERT returns from share alone, so the set-up goes on after a failure. On success
  // PyModule_AddObject takes over the caller's reference, which is why object is not wrapped in a
  // Ref.
  ASSERT_NE(object, nullptr) << name;
  ASSERT_EQ(PyModule_AddObject(PyImport_AddModule("__main__"), name, object), 0) << name;
}

// The recorded program of the Python mutable state named name.
std::shared_ptr<Tavik::ValueProgram> programOf(const char *name) {
  Ref state = eval(name);
  // The result owns a share of the program, so it stays usable after state is released here.
  return P_TavikShared_Get<Tavik::CommitMutableState>(state.get())->mutations();
}

bool &prepared() {
  static bool done = false;
  return done;
}

} // namespace

void CommitRecords::SetUpTestSuite() {
  Fixture::SetUpTestSuite();
  // GoogleTest can run a suite's set-up again in one process, for instance when tests are
  // repeated; the objects of the first run are still in __main__ then.
  if (prepared()) {
    return;
  }
  // Set before the work, so a set-up that failed half way is not run a second time.
  prepared() = true;
  Tavik::BlobId::Bytes bytes{};
  bytes.fill(0xab);
  share("BLOB", P_TavikWrapper::wrapBlobId(Tavik::BlobId(bytes)));
  // second starts from an empty state and not from first, so its update of n is recorded without a
  // document to apply it to. The two programs meet only in the CommitState made below from both
  // actions. BLOB must already be shared, since the first document refers to it.
  run(R"py(
import uuid
import kqtavik as k
from kqtavik import Type, TavikError
d = k.Definitions()
m = k.NameSpace(k.ValueUUId(str(uuid.uuid4())), "Records")
item = d.create_concept(m, "Item")
s = k.TypeStructureDescriptor("Doc")
s.add_field("n", Type.INT32)
s.add_field("b", Type.BLOB_ID)
att = d.create_attachment(m, "doc", item, d.create_structure(m, s))
defs = d.const()
key = att.create_key()
first = k.CommitMutableState(k.CommitState(defs))
first.attachment_mutating().set(att, key, {"n": 1, "b": BLOB})
second = k.CommitMutableState(k.CommitState(defs))
second.attachment_mutating().update(att, key, k.Path.from_field("n").const(), 2)
TOKEN = k.Codec.STREAM_TOKEN_BINARY
)py");
  auto codec = Tavik::StreamTokenBinaryCodec::Instance();
  auto p1 = programOf("first");
  auto p2 = programOf("second");
  Tavik::Blob b1, b2;
  // makeMutations fills b1 with the encoded program, which CommitData needs beside the header. The
  // id of c1 then serves as the parent of c2 and as the target of c3, so the commits have to be
  // made in this order.
  auto c1 = Tavik::Commit::makeMutations(Tavik::CommitId::Invalid(), "first", p1, codec, b1);
  auto c2 = Tavik::Commit::makeMutations(c1->header()->commitId(), "second", p2, codec, b2);
  auto c3 = Tavik::Commit::makeDisable(c2->header()->commitId(), "off", c1->header()->commitId(), codec);
  auto d1 = Tavik::CommitData::make(c1->header(), b1);
  auto d2 = Tavik::CommitData::make(c2->header(), b2);
  auto d3 = Tavik::CommitData::make(c3->header(), Tavik::Blob());
  auto odd = Tavik::CommitHeader::make(c1->header()->commitId(), Tavik::CommitId::Invalid(), 0.25, "odd",
                                       static_cast<Tavik::CommitType>(7), Tavik::CommitId::Invalid());
  // This header names c3 as its parent. Sorted in a list of its own, it has a parent that the list
  // does not hold, and sort must refuse it.
  auto orphan = Tavik::CommitHeader::make(c2->header()->commitId(), c3->header()->commitId(), 0.5, "orphan",
                                          Tavik::CommitType::Mutations, Tavik::CommitId::Invalid());
  Ref defs = eval("defs");
  auto definitions = P_TavikShared_Get<const Tavik::Definitions>(defs.get());
  auto a1 = Tavik::CommitEvalAction::make(true, c1->header(), p1);
  auto a2 = Tavik::CommitEvalAction::make(true, c2->header(), p2);
  share("c1", P_Tavik_Commit_New(c1));
  share("c3", P_Tavik_Commit_New(c3));
  share("d1", P_Tavik_CommitData_New(d1));
  share("d2", P_Tavik_CommitData_New(d2));
  share("d3", P_Tavik_CommitData_New(d3));
  share("orphan", P_Tavik_CommitData_New(Tavik::CommitData::make(orphan, Tavik::Blob())));
  share("odd", P_Tavik_CommitHeader_New(odd));
  share("a1", P_Tavik_CommitEvalAction_New(a1));
  // The later commit comes first on purpose: commit_datas() has to keep the given order and not
  // sort it.
  share("sync",
        P_Tavik_CommitSyncData_New(Tavik::CommitSyncData::make("StreamTokenBinary", "abc", {d2, d1})));
  // The actions go from newest to oldest. eval_actions() returns them in that order, while
  // traced_opcodes() lists the Set of a1 before the Update of a2, the order in which they take
  // effect.
  share("state",
        P_Tavik_CommitState_New(Tavik::CommitState::make(c2->header()->commitId(), definitions, {a2, a1})));
}

TEST_F(CommitRecords, HeadersAndCommits) {
  // An invalid commit id reads as forty zeros, both for the missing parent and for the missing
  // target. Two calls of c1.header() give wrappers that do not compare equal, so headers are
  // matched by commit_id().
  run(R"py(
h1 = c1.header()
assert isinstance(h1, k.CommitHeader) and h1.commit_type() == "Mutations" and h1.label() == "first"
assert h1.parent_commit_id() == k.ValueCommitId("0" * 40) == h1.target_commit_id()
assert type(h1.timestamp()) is float and h1.timestamp() > 1e9
assert isinstance(c1.program(), k.ValueProgram) and len(c1.program().all_opcodes()) == 1
h3 = c3.header()
assert h3.commit_type() == "Disable" and h3.target_commit_id() == h1.commit_id()
assert c3.program() is None
assert odd.commit_type() == "???"
assert d1.header().commit_id() == h1.commit_id() and c1.header() != c1.header()
assert a1.enabled() is True and a1.header().label() == "first" and isinstance(a1.program(), k.ValueProgram)
assert (sync.codec_name(), sync.definitions_hexdigest()) == ("StreamTokenBinary", "abc")
assert [c.header().label() for c in sync.commit_datas()] == ["second", "first"]
assert k.CommitHeader.commit_type.__doc__ == "Return the type ('Mutations', 'Disable', 'Enable' or 'Merge')."
assert k.CommitSyncData.codec_name.__text_signature__ == "($self)"
assert k.CommitData.sort.__doc__ == "Return the list of CommitDatas topologically sorted."
)py");
}

TEST_F(CommitRecords, DataDecodesOnlyMutations) {
  // The update in d2 writes only n, so d2 names no blob although the document it changes does. The
  // refused calls swap the arguments, pass the mutable d where the constant definitions belong, or
  // leave the definitions out.
  run(R"py(
ops = d1.opcodes(TOKEN, defs)
assert [type(op) for op in ops] == [k.ValueOpcodeDocumentSet]
assert d1.blob_ids(stream_codec_instancing=TOKEN, definitions=defs) == {BLOB}
assert d2.blob_ids(TOKEN, defs) == set()
assert d3.opcodes(TOKEN, defs) == [] and d3.blob_ids(TOKEN, defs) == set()
assert d3.data() == k.ValueBlob(b"") and len(d1.data()) > 0
for bad in [lambda: d1.opcodes(defs, TOKEN), lambda: d1.blob_ids(TOKEN, d), lambda: d1.opcodes(TOKEN)]:
    try:
        bad()
        raise AssertionError("accepted")
    except TypeError:
        pass
)py");
}

TEST_F(CommitRecords, SortOrdersParentsAndTargets) {
  // The list [d1, d1, "x"] is refused for index 2, so the repeated d1 before it passes the element
  // check. In the full sort "off" comes last, because it has "second" as parent and "first" as
  // target.
  run(R"py(
def refused(value, text):
    try:
        k.CommitData.sort(value)
    except TypeError as e:
        assert str(e) == text, str(e)
    else:
        raise AssertionError("accepted")
assert k.CommitData.sort([]) == []
assert [c.header().label() for c in k.CommitData.sort([d3, d2, d1])] == ["first", "second", "off"]
assert [c.header().label() for c in d1.sort(commit_datas=(d2, d1))] == ["first", "second"]
refused(5, "commit_datas must be a sequence, not int")
refused({}, "commit_datas must be a sequence, not dict")
refused([d1, d1, "x"], "element at index 2 must be CommitData, not str")
try:
    k.CommitData.sort([orphan])
    raise AssertionError("accepted")
except TavikError as e:
    assert "exception " in str(e) or "missing" in str(e).lower(), str(e)
)py");
}

TEST_F(CommitRecords, StateAtACommit) {
  // Three equal reads give one miss and two hits; the rate 2/3 is held in single precision, hence
  // 0.6666666865348816. The mutable state made from state reports the same counts. The get
  // compared with trace.value() is the fourth request, so the traces, the update and the preload
  // add just one more, also a hit, for (5, 4). A program not yet committed has no header, which
  // gives the None label.
  run(R"py(
assert state.commit_id() == d2.header().commit_id()
assert [a.header().label() for a in state.eval_actions()] == ["second", "first"]
assert [type(op).__name__ for op in state.traced_opcodes()] == ["ValueOpcodeDocumentSet", "ValueOpcodeDocumentUpdate"]
assert state.cache_requests() == 0
g = state.attachment_getting()
for _ in range(3):
    assert g.get(att, key).unwrap().at("n") == 2
mutable = k.CommitMutableState(state)
for view in (state, mutable.commit_state()):
    assert (view.cache_requests(), view.cache_hits()) == (3, 2)
    assert view.cache_hit_rate() == 0.6666666865348816
trace = state.commit_state_tracing().trace(att, key)
assert [p.header().label() for p in trace.programs()] == ["first", "second"]
assert trace.value() == g.get(att, key)
mutable.attachment_mutating().update(att, key, k.Path.from_field("n").const(), 3)
programs = mutable.commit_state_tracing().trace(att, key).programs()
assert [p.header() and p.header().label() for p in programs] == ["first", "second", None]
assert type(state.cache_preload()) is float
assert (state.cache_requests(), state.cache_hits()) == (5, 4), (state.cache_requests(), state.cache_hits())
)py");
}

} // namespace test_python_commit_records
