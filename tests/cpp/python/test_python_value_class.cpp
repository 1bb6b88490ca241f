// kqtavik.Value inside the embedded interpreter: the lock that Value.write and
// Value.read keep through the calls of blocking byte sources and sinks.

#include "python_test_support.h"

#include "P_TavikStreamUnlocked.h"

namespace test_python_value_class {

using namespace PythonTest;

class ValueClassLock : public Fixture {};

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
      P_TavikLockHeldScope nested;
      P_TavikUnlockedScope unlocked;
      EXPECT_TRUE(PyGILState_Check());
    }
    P_TavikUnlockedScope unlocked;
    EXPECT_TRUE(PyGILState_Check());
  }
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
  run("del got, sink, source\n");
}

} // namespace test_python_value_class
