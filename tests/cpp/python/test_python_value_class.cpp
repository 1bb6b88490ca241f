// kqtavik.Value inside the embedded interpreter: the lock that Value.write and
// Value.read keep through the calls of blocking byte sources and sinks.

#include "python_test_support.h"

#include "P_TavikStreamUnlocked.h"

namespace test_python_value_class {

using namespace PythonTest;

// Drives the kqtavik bindings from C++ by running Python source in the embedded interpreter and
// then reading script variables back with eval. One suite sends values through Value.dumps and
// Value.loads and counts successes and refusals. The other nests the scope objects that release or
// keep the interpreter lock, then sends one value through a file. The scripts leave their results
// in variables such as ok, refused and got, so each run must come before the checks that read
// them.
class ValueClassLock : public Fixture {};
class ValueClassProjection : public Fixture {};

// The projection both ways over every shape and every refusal, under the
// sanitizers: each failure midway must release what it had made.
TEST_F(ValueClassProjection, RoundTripsAndRefusalsReleaseWhatTheyMade) {
  // Each value is dumped with json off and on, and a TypeError from dumps skips that mode. Several
  // refused inputs are partly valid, such as {'a': [1, 'x']}, so the failure comes after some
  // elements were converted. The 3000 nested boxes must end in RecursionError rather than exhaust
  // the native stack.
  run("import kqtavik as k, gc\n"
      "from kqtavik import Type, Value\n"
      "defs = k.Definitions().const()\n"
      "NIL = '00000000-0000-0000-0000-000000000000'\n"
      "P1 = '00000000-0000-0001-0000-000000000000'\n"
      "kinds = [\n"
      "  (k.TypeMap(Type.STRING, k.TypeVector(Type.DOUBLE)), {'a': [1.5, 2], 'b': []}),\n"
      "  (k.TypeSet(k.TypeTuple([Type.INT8, Type.BLOB])), [(1, b'x'), (2, b'')]),\n"
      "  (k.TypeMap(k.TypeVector(Type.INT32), Type.ANY), {(1, 2): 3}),\n"
      "  (k.TypeXArray(k.TypeOptional(Type.STRING)), ['a', None]),\n"
      "  (k.TypeMat(Type.FLOAT, 2, 2), [[1, 2], [3, 4]]),\n"
      "  (k.TypeVariant([Type.INT64, Type.STRING]), 'x'),\n"
      "]\n"
      "ok = 0\n"
      "for t, initial in kinds:\n"
      "    v = Value.create(t, initial)\n"
      "    for mode in (False, True):\n"
      "        try:\n"
      "            plain = Value.dumps(v, json=mode)\n"
      "        except TypeError:\n"
      "            continue\n"
      "        ok += Value.loads(plain, t, defs) == v\n"
      "bad = [\n"
      "  ([('a', 1), ('b', 'x')], k.TypeMap(Type.STRING, Type.INT64)),\n"
      "  ([('a',)], k.TypeMap(Type.STRING, Type.INT64)),\n"
      "  (([P1], [], {}), k.TypeXArray(Type.INT8)),\n"
      "  (([P1, P1, NIL], [], {}), k.TypeXArray(Type.INT8)),\n"
      "  (([P1, NIL], [], {P1: 'x'}), k.TypeXArray(Type.INT8)),\n"
      "  ([[1, 2], [3]], k.TypeMat(Type.FLOAT, 2, 2)),\n"
      "  ([1, [2, [3, frozenset()]]], Type.ANY),\n"
      "  ({'a': [1, 'x']}, k.TypeMap(Type.STRING, k.TypeVector(Type.INT8))),\n"
      "]\n"
      "refused = 0\n"
      "for obj, t in bad:\n"
      "    try:\n"
      "        Value.loads(obj, t, defs)\n"
      "    except (k.TavikError, IndexError, TypeError):\n"
      "        refused += 1\n"
      "unhashable = Value.create(k.TypeSet(k.TypeSet(Type.INT8)), [[1], [2]])\n"
      "try:\n"
      "    Value.dumps(unhashable)\n"
      "except TypeError:\n"
      "    refused += 1\n"
      "box = k.ValueAny(1)\n"
      "for _ in range(3000):\n"
      "    outer = k.ValueAny()\n"
      "    outer.wrap(box)\n"
      "    box = outer\n"
      "try:\n"
      "    Value.dumps(box)\n"
      "except RecursionError:\n"
      "    refused += 1\n"
      "del box, outer, unhashable, v\n"
      "gc.collect()\n");
  // Six kinds in two modes give twelve tries, so 11 means exactly one was skipped or came back
  // unequal.
  EXPECT_EQ(str(eval("ok").get()), "11");
  // Eight from the bad list, one from the set of sets and one from the nested boxes.
  EXPECT_EQ(str(eval("refused").get()), "10");
}

TEST_F(ValueClassLock, UnlockedScopesKeepTheLockInsideALockHeldScope) {
  ASSERT_TRUE(PyGILState_Check());
  {
    P_TavikUnlockedScope unlocked;
    EXPECT_FALSE(PyGILState_Check());
  }
  EXPECT_TRUE(PyGILState_Check());
  {
    P_TavikLockHeldScope held;
    {
      // The inner held scope ends before the outer one, so the check after this block fails if
      // leaving it forgets that the outer scope still holds.
      P_TavikLockHeldScope nested;
      P_TavikUnlockedScope unlocked;
      EXPECT_TRUE(PyGILState_Check());
    }
    P_TavikUnlockedScope unlocked;
    EXPECT_TRUE(PyGILState_Check());
  }
  // With both held scopes gone, an unlocked scope releases the lock again.
  P_TavikUnlockedScope unlocked;
  EXPECT_FALSE(PyGILState_Check());
}

TEST_F(ValueClassLock, WriteAndReadRunOverBlockingSinksAndSources) {
  run("import kqtavik as k, tempfile, os\n"
      "folder = tempfile.mkdtemp()\n"
      "path = os.path.join(folder, 'v.bin')\n"
      "sink = k.StreamWriterFile(path)\n"
      "k.Value.write(k.ValueInt32(7), k.StreamBinaryWriter(sink.stream_raw_writing()).stream_writing())\n"
      "sink.close()\n"
      "source = k.StreamReaderFile(path)\n"
      "got = k.Value.read(k.Type.INT32, k.StreamBinaryReader(source.stream_raw_reading()).stream_reading(),\n"
      "                   k.Definitions().const())\n"
      "source.close()\n"
      "os.remove(path)\n"
      "os.rmdir(folder)\n");
  EXPECT_EQ(str(eval("repr(got)").get()), "7");
  EXPECT_TRUE(PyGILState_Check());
  // Drops the script's references while the interpreter is still running and the lock is held.
  run("del got, sink, source\n");
}

} // namespace test_python_value_class
