// Commit states read documents from evaluation actions; mutable states test
// and record changes over them; the blob ids both refer to.
#include "Tavik_BlobIdCollector.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"
#include "Tavik_Path.h"
#include "Tavik_StringHelper.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueProcessorTrace.h"
#include "Tavik_ValueProgram.h"
#include "Tavik_ValueStructure.h"

#include "commit_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace test_commit_state {

using namespace Tavik;
using CommitTest::K1;
using CommitTest::K2;
using TestSupport::expectError;
using TestSupport::expectErrorIn;
using TestSupport::thrown;

namespace {

const UUId P1 = UUId::parse("11111111-1111-4111-8111-111111111111");
const UUId P2 = UUId::parse("22222222-2222-4222-8222-222222222222");

// Folds an absent document and a present one into a single string, so one comparison covers both.
// The nil test must come first, because unwrap is only meant for an optional that holds a value.
std::string text(const std::shared_ptr<ValueOptional> &optional) {
  return optional->isNil() ? "nil" : optional->unwrap()->representation();
}

// Keeps the recorded order and repeats, so comparing the answer with a list checks which opcodes
// were recorded, how many, and in what sequence.
std::vector<std::string> kinds(const ValueOpcodes &opcodes) {
  std::vector<std::string> names;
  for (const auto &opcode : opcodes) {
    names.push_back(StringHelper::str(opcode->type()));
  }
  return names;
}

// Every header made here carries the same invalid ids, so the label is the only thing by which a
// test can tell one commit from another in a trace.
std::shared_ptr<CommitHeader> header(const std::string &label) {
  return CommitHeader::make(CommitId::Invalid(), CommitId::Invalid(), 0, label, CommitType::Mutations,
                            CommitId::Invalid());
}

} // namespace

// Actions nearest the state's commit first, as the evaluation lists them.
class CommitStateTest : public ::testing::Test {
protected:
  // The members below are initialised in declaration order: k1 asks r for a key, and o1 reads
  // both. Moving r or k1 further down would make the later ones read an object that is not yet
  // built.
  CommitTest::Registry r;
  std::shared_ptr<ValueKey> k1 = r.key(K1);
  ValueOpcodeKey o1{r.doc->runtimeId, k1->instanceId, r.item->runtimeId};

  // A set writes the whole document, so it can be the starting point of a replay. The opcode uses
  // o1, which means that every program built by these helpers concerns the one document at k1.
  std::shared_ptr<ValueProgram> setF(int32_t f) {
    return ValueProgram::make({ValueOpcodeDocumentSet::make(o1, r.document(f))});
  }
  // An update changes only field f and needs a document to work on. Without an enabled set beneath
  // it the read answers nil, as the "A disabled" case shows.
  std::shared_ptr<ValueProgram> updateF(int32_t f) {
    return ValueProgram::make(
        {ValueOpcodeDocumentUpdate::make(o1, Path::makeField("f"), ValueInt32::make(f))});
  }
  // A disabled action still takes its place in the list: reads skip its program, while a trace
  // lists it and blob id collection looks into it.
  std::shared_ptr<CommitEvalAction>
  action(const std::string &label, const std::shared_ptr<ValueProgram> &program, bool enabled = true) {
    return CommitEvalAction::make(enabled, header(label), program);
  }
  // The commit id is just a valid one; what the state answers comes from the actions passed in.
  // Their order matters: the first is the newest.
  std::shared_ptr<CommitState> state(CommitState::EvalActions actions) {
    return CommitState::make(CommitId::parse("0123456789abcdef0123456789abcdef01234567"), r.defs,
                             std::move(actions));
  }
};

TEST_F(CommitStateTest, TheEmptyStateHoldsNothing) {
  auto empty = CommitState::make(r.defs);
  EXPECT_FALSE(empty->commitId().isValid());
  EXPECT_TRUE(empty->keys(r.doc)->empty());
  EXPECT_FALSE(empty->has(r.doc, k1));
  // A missing document is answered as a nil optional, not as an error or a null pointer, so
  // callers can ask isNil without checking the pointer first.
  EXPECT_EQ(text(empty->get(r.doc, k1)), "nil");
  EXPECT_EQ(empty->definitions(), r.defs);
}

// Reading looks down the list from the newest action for the first enabled set, then applies the
// enabled updates above it in commit order. With {update 2, set 1} the set at index 1 gives f=1
// and the update then makes it f=2. With {set 3, update 2, set 1} the search ends at index 0, so
// f=3 and the two older actions play no part.
TEST_F(CommitStateTest, ADocumentStartsAtTheNewestEnabledSetAndReplaysDownward) {
  // B updates what A set; C sets anew.
  struct Case {
    const char *name;
    // Each pair holds a builder for the program and the enabled flag of its action, newest first.
    // The programs are built only when the loop calls the builder.
    std::vector<std::pair<std::function<std::shared_ptr<ValueProgram>()>, bool>> actions;
    const char *document;
  };
  const std::vector<Case> cases = {
      {"A then B",
       {{[&] { return updateF(2); }, true}, {[&] { return setF(1); }, true}},
       "{f=2, tags={}, counts={}, xa=[]}"},
      {"B disabled",
       {{[&] { return updateF(2); }, false}, {[&] { return setF(1); }, true}},
       "{f=1, tags={}, counts={}, xa=[]}"},
      {"A disabled", {{[&] { return updateF(2); }, true}, {[&] { return setF(1); }, false}}, "nil"},
      {"C sets anew",
       {{[&] { return setF(3); }, true}, {[&] { return updateF(2); }, true}, {[&] { return setF(1); }, true}},
       "{f=3, tags={}, counts={}, xa=[]}"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CommitState::EvalActions actions;
    for (const auto &[program, enabled] : c.actions) {
      actions.push_back(action("x", program(), enabled));
    }
    auto s = state(actions);
    EXPECT_EQ(text(s->get(r.doc, k1)), c.document);
    // Presence is derived from the expected text, which ties has, keys and get together: a
    // document that reads as nil must be neither reported nor listed.
    const bool present = std::string(c.document) != "nil";
    EXPECT_EQ(s->has(r.doc, k1), present);
    // In the "C sets anew" case two enabled actions set the same key, and the size of 1 shows that
    // it is listed once.
    EXPECT_EQ(s->keys(r.doc)->size(), present ? 1u : 0u);
  }
}

TEST_F(CommitStateTest, GetsAreCachedAndCountedAndAnswerCopies) {
  auto s = state({action("A", setF(1))});
  // Before the first request the rate is defined as 0, although hits divided by requests would be
  // 0/0.
  EXPECT_EQ(s->cacheHitRate(), 0.0f);
  auto first = s->get(r.doc, k1);
  // Writes into the answered structure on purpose. If get handed out the cached object itself, the
  // next read would be a cache hit showing f=9 instead of f=1.
  ValueStructure::cast(first->unwrap())->set("f", ValueInt32::make(9));
  EXPECT_EQ(text(s->get(r.doc, k1)), "{f=1, tags={}, counts={}, xa=[]}");
  EXPECT_EQ(s->cacheRequests(), 2u);
  EXPECT_EQ(s->cacheHits(), 1u);
  // The first get missed and the second hit, which gives 1 / 2 = 0.5.
  EXPECT_EQ(s->cacheHitRate(), 0.5f);

  // A key made from its type alone has no valid instance id, so it names no document.
  const auto nilKey = ValueKey::make(r.doc->typeKey);
  const Error error = thrown([&] { s->get(r.doc, nilKey); });
  // Joins all parts of the error into one string, so a change to the component, the domain, the
  // code or the wording makes this fail.
  EXPECT_EQ(error.component + ":" + error.domain + ":" + std::to_string(error.code) + ":" + error.message,
            "Tavik.CommitState:KeyErrors:10:the instanceId of the key is invalid [get].");
  // Neither has nor trace goes through the counters, and the refused get above was not counted
  // either, so the numbers stay at 2 and 1.
  s->has(r.doc, k1);
  s->trace(r.doc, k1);
  EXPECT_EQ(s->cacheRequests(), 2u);
  EXPECT_EQ(s->cacheHits(), 1u);
}

TEST_F(CommitStateTest, RefusalsNameTheOperation) {
  auto s = state({action("A", setF(1))});
  auto stranger = CommitTest::stranger();
  const std::string C = CommitState::Component;
  for (const std::string operation : {"has", "get", "trace"}) {
    SCOPED_TRACE(operation);
    // The inner lambda captures by copy because it is called after run has returned, when
    // references to run's parameters could no longer be relied on.
    auto run = [&](const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey> &key) {
      return [=] {
        if (operation == "has")
          s->has(attachment, key);
        else if (operation == "get")
          s->get(attachment, key);
        else
          s->trace(attachment, key);
      };
    };
    // The three refusals are distinct: a null key pointer, a key without an instance id, and a
    // valid key with an attachment that the definitions do not know. Each must name the public
    // operation that was called, not a shared helper beneath it.
    expectErrorIn(run(r.doc, nullptr), "ContainerErrors", 0, operation, C);
    expectErrorIn(run(r.doc, ValueKey::make(r.doc->typeKey)), "KeyErrors", 10, operation, C);
    expectErrorIn(run(stranger, k1), "TypeErrors", 85, operation, C);
  }
  // Three of the calls above were gets, and all were refused before the cache was asked, so
  // refused calls do not distort the hit rate.
  EXPECT_EQ(s->cacheRequests(), 0u);
  expectErrorIn([&] { s->keys(stranger); }, "TypeErrors", 85, "keys", C);
}

TEST_F(CommitStateTest, TraceListsEveryContributingCommitOldestFirst) {
  // Building an update for a field the document lacks succeeds; the path is only found not to fit
  // when the update is replayed on a document.
  auto bad =
      ValueProgram::make({ValueOpcodeDocumentUpdate::make(o1, Path::makeField("nope"), ValueInt32::make(1))});
  // Newest first this reads C, B (disabled), A, bad. The trace reverses it and begins at the set,
  // which leaves A, B, C.
  auto s = state(
      {action("C", updateF(3)), action("B", updateF(2), false), action("A", setF(1)), action("bad", bad)});
  // "bad" comes before A's set, so it is not replayed for this document.
  auto trace = s->trace(r.doc, k1);
  ASSERT_EQ(trace->programs().size(), 3u);
  EXPECT_EQ(trace->programs()[0]->header()->label(), "A");
  EXPECT_EQ(trace->programs()[1]->header()->label(), "B");
  // A disabled commit stays in the trace, marked as such, so a reader can see what was skipped.
  // The value below goes from f=1 to f=3 without passing through B's 2.
  EXPECT_FALSE(trace->programs()[1]->trace()->enabled());
  EXPECT_TRUE(trace->programs()[2]->trace()->enabled());
  // The trace replays separately from get, so the two must be compared: a trace that ended in
  // another value would explain a document nobody reads.
  EXPECT_EQ(text(trace->value()), text(s->get(r.doc, k1)));
  EXPECT_EQ(text(trace->value()), "{f=3, tags={}, counts={}, xa=[]}");

  // Here the misfitting update lies above the set and is therefore replayed.
  auto failing = state({action("bad", bad), action("A", setF(1))});
  auto failed = failing->trace(r.doc, k1);
  ASSERT_EQ(failed->programs().size(), 2u);
  const auto &steps = failed->programs()[1]->trace()->opcodes();
  ASSERT_EQ(steps.size(), 1u);
  // A failing opcode is kept as an exception on its own step instead of ending the trace. The read
  // takes the same view: the step has no effect and f stays 1.
  EXPECT_TRUE(steps[0]->exception().has_value());
  EXPECT_EQ(text(failing->get(r.doc, k1)), "{f=1, tags={}, counts={}, xa=[]}");
}

// ---- mutable states ---------------------------------------------------------------

class CommitMutableStateTest : public CommitStateTest {
protected:
  // The base holds one document, at k1 with f=1. Nothing exists at k2, which the tests use for
  // documents that are absent from the base.
  std::shared_ptr<CommitState> base = state({action("A", setF(1))});
  std::shared_ptr<CommitMutableState> m = CommitMutableState::make(base);
  std::shared_ptr<ValueKey> k2 = r.key(K2);

  // Flattens all the recorded opcodes into their type names. It reads m when called, so it stays
  // right after a test has put a new mutable state there.
  std::vector<std::string> recorded() const { return kinds(m->mutations()->allOpcodes()); }
};

// Each case checks two things at once: the exact opcodes written to the record, and that a read
// replays them over the base without a commit in between.
TEST_F(CommitMutableStateTest, EachOperationRecordsItsOpcodesAndReadsSeeThem) {
  auto field = [](const char *name) { return Path::makeField(name); };
  struct Case {
    const char *name;
    std::function<void()> run;
    std::vector<std::string> opcodes;
    const char *document;
  };
  // Some cases record an opcode yet leave the document as it was. Subtracting from the empty tags,
  // updating the absent map key 'a', and updating or removing the absent element P1 are all
  // recorded, and their replay changes nothing. Only unionInMap adds a missing key. insertInXArray
  // writes two opcodes, one for the place and one for the value.
  const std::vector<Case> cases = {
      {"set",
       [&] { m->set(r.doc, k1, r.document(5)); },
       {"Document_Set"},
       "{f=5, tags={}, counts={}, xa=[]}"},
      {"diff",
       [&] { m->diff(r.doc, k1, r.document(6), false); },
       {"Document_Update"},
       "{f=6, tags={}, counts={}, xa=[]}"},
      {"update",
       [&] { m->update(r.doc, k1, field("f"), ValueInt32::make(7)); },
       {"Document_Update"},
       "{f=7, tags={}, counts={}, xa=[]}"},
      {"unionInSet",
       [&] {
         m->unionInSet(r.doc, k1, field("tags"), r.tags({1, 2}));
       },
       {"Set_Union"},
       "{f=1, tags={1, 2}, counts={}, xa=[]}"},
      {"subtractInSet",
       [&] { m->subtractInSet(r.doc, k1, field("tags"), r.tags({1})); },
       {"Set_Subtract"},
       "{f=1, tags={}, counts={}, xa=[]}"},
      {"unionInMap",
       [&] {
         m->unionInMap(r.doc, k1, field("counts"), r.counts({{"a", 1}}));
       },
       {"Map_Union"},
       "{f=1, tags={}, counts={'a': 1}, xa=[]}"},
      {"subtractInMap",
       [&] { m->subtractInMap(r.doc, k1, field("counts"), r.countKeys({"a"})); },
       {"Map_Subtract"},
       "{f=1, tags={}, counts={}, xa=[]}"},
      {"updateInMap",
       [&] {
         m->updateInMap(r.doc, k1, field("counts"), r.counts({{"a", 2}}));
       },
       {"Map_Update"},
       "{f=1, tags={}, counts={}, xa=[]}"},
      {"insertInXArray",
       [&] { m->insertInXArray(r.doc, k1, field("xa"), UUId(), P1, ValueInt32::make(4)); },
       {"XArray_Insert", "XArray_Update"},
       "{f=1, tags={}, counts={}, xa=[4]}"},
      {"updateInXArray",
       [&] { m->updateInXArray(r.doc, k1, field("xa"), P1, ValueInt32::make(4)); },
       {"XArray_Update"},
       "{f=1, tags={}, counts={}, xa=[]}"},
      {"removeInXArray",
       [&] { m->removeInXArray(r.doc, k1, field("xa"), P1); },
       {"XArray_Remove"},
       "{f=1, tags={}, counts={}, xa=[]}"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The case lambdas reach m through the fixture, so replacing it here gives each case an empty
    // record over the same base. Otherwise opcodes from earlier cases would pile up.
    m = CommitMutableState::make(base);
    c.run();
    EXPECT_EQ(recorded(), c.opcodes);
    EXPECT_EQ(text(m->get(r.doc, k1)), c.document);
    // The base is shared by all cases, so changes made through a mutable state must stay out of
    // it.
    EXPECT_EQ(text(base->get(r.doc, k1)), "{f=1, tags={}, counts={}, xa=[]}");
  }
}

TEST_F(CommitMutableStateTest, KeysAndHasSeeOnlyWholeDocuments) {
  // The update is accepted and recorded although k2 has no document. A lone update does not create
  // one, so has, get and keys go on as if nothing were there.
  m->update(r.doc, k2, Path::makeField("f"), ValueInt32::make(1));
  EXPECT_FALSE(m->has(r.doc, k2));
  EXPECT_EQ(text(m->get(r.doc, k2)), "nil");
  EXPECT_EQ(m->keys(r.doc)->size(), 1u);
  m->set(r.doc, k2, r.document(2));
  EXPECT_TRUE(m->has(r.doc, k2));
  EXPECT_EQ(m->keys(r.doc)->size(), 2u);
  // The pending update came before the set, so it is not replayed onto it.
  EXPECT_EQ(text(m->get(r.doc, k2)), "{f=2, tags={}, counts={}, xa=[]}");
  auto answered = m->get(r.doc, k2);
  // The pending document is handed out as a copy too; writing 9 into it must not alter what was
  // recorded.
  ValueStructure::cast(answered->unwrap())->set("f", ValueInt32::make(9));
  EXPECT_EQ(text(m->get(r.doc, k2)), "{f=2, tags={}, counts={}, xa=[]}");
  EXPECT_EQ(m->definitions(), r.defs);
}

// A value handed over is recorded as it is only when nothing else can change
// it afterwards: a structure that no one else holds, of fields that never
// change. Everything else is copied, as set copies.
TEST_F(CommitMutableStateTest, SetTakingKeepsOnlyASoleStructureOfPlainFields) {
  auto descriptor = TypeStructureDescriptor::make("Plain", "");
  descriptor->addField("f", TypeInt32::Instance(), "");
  descriptor->addField("s", TypeString::Instance(), "");
  auto plainType = r.defs->createStructure(CommitTest::Ledger, descriptor);
  // Builds a new structure on each call, so no two cases share one and the reference counts stay
  // independent.
  auto plain = [&] {
    auto value = ValueStructure::make(plainType);
    value->set("f", ValueInt32::make(1));
    return value;
  };
  const ValueOpcodeKey key(r.doc->runtimeId, P1, r.item->runtimeId);
  struct Case {
    const char *name;
    std::shared_ptr<ValueStructure> value;
    bool kept; // a second reference is kept while the value is handed over
    bool same; // recorded as it is
  };
  // The vector copies its elements from the initializer list, whose temporaries are gone after
  // this statement. From then on c.value is the only holder, which the first case depends on. The
  // vector is not const because the loop moves the values out.
  std::vector<Case> cases = {
      {"sole structure of plain fields", plain(), false, true},
      {"structure also held elsewhere", plain(), true, false},
      {"structure with container fields", r.document(1), false, false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    // This second reference has to exist before the value is moved, since sole ownership is judged
    // while the value is being handed over.
    std::shared_ptr<ValueStructure> kept = c.kept ? c.value : nullptr;
    // A raw pointer remembers the address without adding a holder. A shared pointer here would
    // turn the sole structure into a shared one and force a copy.
    const Value *handed = c.value.get();
    // Taken now because c.value is empty after the move below.
    const std::string before = c.value->representation();
    auto opcode = ValueOpcodeDocumentSet::makeTaking(key, std::move(c.value));
    EXPECT_EQ(opcode->value().get() == handed, c.same);
    EXPECT_EQ(opcode->value()->representation(), before);
    if (kept) {
      // A change through the remaining reference must not reach the recorded value, which is the
      // reason why a shared structure is copied.
      kept->set("f", ValueInt32::make(9));
      EXPECT_EQ(opcode->value()->representation(), before);
    }
  }
  expectErrorIn([&] { ValueOpcodeDocumentSet::makeTaking(key, nullptr); }, "ContainerErrors", 0, "make");

  // Through the mutable state: the same record and reads as set.
  m->setTaking(r.doc, k2, r.document(4));
  m->set(r.doc, k1, r.document(4));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"Document_Set", "Document_Set"}));
  EXPECT_EQ(text(m->get(r.doc, k2)), text(m->get(r.doc, k1)));
}

TEST_F(CommitMutableStateTest, EmptyOperandsAndEqualDiffsRecordNothing) {
  // An element path is refused for a non-empty change, as the refusal table shows. That these
  // calls pass proves that an empty operand ends the operation before its path is examined.
  auto irregular = Path::makeElement(0);
  m->unionInSet(r.doc, k1, irregular, r.tags({}));
  m->subtractInSet(r.doc, k1, irregular, r.tags({}));
  m->unionInMap(r.doc, k1, irregular, r.counts({}));
  m->subtractInMap(r.doc, k1, irregular, r.countKeys({}));
  m->updateInMap(r.doc, k1, irregular, r.counts({}));
  // The document equals the one in the base, so the diff finds no difference and leaves the record
  // empty.
  m->diff(r.doc, k1, r.document(1), true);
  EXPECT_TRUE(recorded().empty());
  // There is nothing at k2 to compare with, so the diff falls back to recording the whole
  // document.
  m->diff(r.doc, k2, r.document(1), true);
  EXPECT_EQ(recorded(), std::vector<std::string>{"Document_Set"});
  // A removal through a path that fits nothing is left to the replay.
  m->removeInXArray(r.doc, k1, Path::makeField("f"), P1);
  // The count is the earlier Document_Set plus the removal, which was recorded even though field f
  // is not an array.
  EXPECT_EQ(recorded().size(), 2u);
}

TEST_F(CommitMutableStateTest, RefusalsRecordNothing) {
  const std::string C = CommitMutableState::Component;
  auto field = [](const char *name) { return Path::makeField(name); };
  struct Case {
    const char *name;
    std::function<void()> run;
    const char *domain;
    int64_t code;
    // The name in the error's brackets. It is usually the operation called, but a subtraction from
    // a non-set is refused by the cast, and setTaking reports itself as set.
    const char *context;
  };
  const std::vector<Case> cases = {
      {"null key", [&] { m->set(r.doc, nullptr, r.document(1)); }, "ContainerErrors", 0, "set"},
      {"nil key", [&] { m->set(r.doc, ValueKey::make(r.doc->typeKey), r.document(1)); }, "KeyErrors", 10,
       "set"},
      {"set of another type", [&] { m->set(r.doc, k1, ValueString::make("x")); }, "TypeErrors", 110, "set"},
      {"diff of another type", [&] { m->diff(r.name, k1, ValueInt32::make(1), false); }, "TypeErrors", 110,
       "diff"},
      {"key of another type", [&] { m->set(r.doc, ValueKey::make(r.note->typeKey, P1), r.document(1)); },
       "TypeErrors", 110, "set"},
      {"update irregular", [&] { m->update(r.doc, k1, Path::makeElement(0), ValueInt32::make(1)); },
       "PathErrors", 20, "update"},
      {"update of another type", [&] { m->update(r.doc, k1, field("f"), ValueString::make("x")); },
       "TypeErrors", 110, "update"},
      {"union into a non-set", [&] { m->unionInSet(r.doc, k1, field("f"), r.tags({1})); }, "TypeErrors", 110,
       "unionInSet"},
      {"subtract from a non-set", [&] { m->subtractInSet(r.doc, k1, field("f"), r.tags({1})); }, "TypeErrors",
       110, "cast"},
      {"map keys of another type", [&] { m->subtractInMap(r.doc, k1, field("counts"), r.tags({1})); },
       "TypeErrors", 110, "subtractInMap"},
      {"xarray element",
       [&] { m->insertInXArray(r.doc, k1, field("xa"), UUId(), P1, ValueString::make("x")); }, "TypeErrors",
       110, "insertInXArray"},
      {"remove irregular", [&] { m->removeInXArray(r.doc, k1, Path::makeElement(0), P1); }, "PathErrors", 20,
       "removeInXArray"},
      {"unregistered attachment", [&] { m->set(CommitTest::stranger(), k1, r.document(1)); }, "TypeErrors",
       85, "set"},
      {"set taking a nil key", [&] { m->setTaking(r.doc, ValueKey::make(r.doc->typeKey), r.document(1)); },
       "KeyErrors", 10, "set"},
      {"set taking a null value", [&] { m->setTaking(r.doc, k1, nullptr); }, "ContainerErrors", 0, "set"},
      {"set taking another type", [&] { m->setTaking(r.doc, k1, ValueString::make("x")); }, "TypeErrors", 110,
       "set"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    expectErrorIn(c.run, c.domain, c.code, c.context);
    // The same mutable state serves all cases, so this also shows that no earlier refusal left a
    // partial record behind.
    EXPECT_TRUE(recorded().empty());
  }
  expectErrorIn([&] { m->set(r.doc, nullptr, r.document(1)); }, "ContainerErrors", 0, "set", C);
}

TEST_F(CommitMutableStateTest, TraceEndsWithThePendingStep) {
  m->update(r.doc, k1, Path::makeField("f"), ValueInt32::make(2));
  auto trace = m->trace(r.doc, k1);
  ASSERT_EQ(trace->programs().size(), 2u);
  EXPECT_EQ(trace->programs()[0]->header()->label(), "A");
  // Pending changes belong to no commit yet, so their program has no header. Code that prints a
  // trace must expect null here.
  EXPECT_EQ(trace->programs()[1]->header(), nullptr);
  EXPECT_EQ(text(trace->value()), "{f=2, tags={}, counts={}, xa=[]}");

  // A pending set becomes the new starting point, so the base's commit A drops out of the trace
  // and one program remains instead of two.
  auto fresh = CommitMutableState::make(base);
  fresh->set(r.doc, k1, r.document(3));
  auto replaced = fresh->trace(r.doc, k1);
  ASSERT_EQ(replaced->programs().size(), 1u);
  EXPECT_EQ(replaced->programs()[0]->header(), nullptr);
}

TEST_F(CommitMutableStateTest, BlobIdsOfStatesIncludeDisabledActionsOnce) {
  const BlobId a = BlobId::parse("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  const BlobId b = BlobId::parse("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
  // Same instance and key type as o1 but another attachment, so these sets hold blob ids instead
  // of documents.
  const ValueOpcodeKey file{r.file->runtimeId, k1->instanceId, r.item->runtimeId};
  auto blob = [&](const BlobId &id) {
    return ValueProgram::make({ValueOpcodeDocumentSet::make(file, ValueBlobId::make(id))});
  };
  // Four actions give two ids: B counts although it is disabled, a is named twice but collected
  // once, and the invalid id is left out. Disabled actions must count because enabling them again
  // would need their blobs.
  auto s = state({action("B", blob(b), false), action("A", blob(a)), action("A2", blob(a)),
                  action("none", blob(BlobId::Invalid()))});
  EXPECT_EQ(BlobIdCollector::collect(std::shared_ptr<CommitState const>(s)), (std::set<BlobId>{a, b}));
  EXPECT_TRUE(
      BlobIdCollector::collect(std::shared_ptr<CommitState const>(CommitState::make(r.defs))).empty());
  EXPECT_TRUE(BlobIdCollector::collect(std::shared_ptr<CommitMutableState const>(m)).empty());
  m->set(r.file, k1, ValueBlobId::make(b));
  // A blob id that is only pending already counts, before any commit has stored it.
  EXPECT_EQ(BlobIdCollector::collect(std::shared_ptr<CommitMutableState const>(m)), std::set<BlobId>{b});
}

} // namespace test_commit_state
