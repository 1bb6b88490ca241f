// The blob records and the blob store interface seen from Python, over core
// records and a small store made here, and the buffers that BlobArray and
// BlobPackRegion export to a consumer that asks for each part of the buffer
// structure. The sanitizer build runs these with Python's allocator off, so
// that an export read after its exporter is gone is caught.

#include "python_test_support.h"

#include "P_TavikBlob.h"
#include "P_TavikTypes.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobGetting.h"
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_BlobStream.h"
#include "Tavik_UUId.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace test_python_blobs {

using namespace PythonTest;

// Fixtures of TEST_F: outside the anonymous namespace, since the tests derive from them.
class BlobRecords : public Fixture {};
class BlobExports : public Fixture {};

namespace {

// Binds object to name in __main__, where run and eval look names up. The reference passes to the
// module, so the caller hands in a new one and does not release it. An ASSERT here returns from
// this function only: the calling test goes on after the failure is recorded.
void publish(const char *name, PyObject *object) {
  ASSERT_NE(object, nullptr) << name;
  PyObject *main = PyImport_AddModule("__main__");
  ASSERT_EQ(PyModule_AddObject(main, name, object), 0) << name;
}

Tavik::Blob bytesOf(const std::string &text) { return Tavik::Blob(text.begin(), text.end()); }

// A store of whole blobs in memory, in id order.
class MemoryBlobStore final : public Tavik::BlobGetting {
public:
  // The id is computed from the layout and the bytes, so adding equal content under the same
  // layout again replaces the entry instead of making a second one.
  void add(const Tavik::BlobLayout &layout, const std::string &text) {
    Tavik::Blob blob = bytesOf(text);
    Tavik::BlobId id(layout, blob);
    // The right side of an assignment is evaluated first since C++17, so the size is read before
    // _infos[id] inserts its key: the first blob gets row id 1 and the second gets 2.
    _infos[id] =
        Tavik::BlobInfo::make(id, layout, blob.size(), false, static_cast<int64_t>(_infos.size() + 1));
    // The move comes last because the id and the size above are taken from blob.
    _blobs[id] = std::move(blob);
  }

  std::shared_ptr<Tavik::BlobStatistics> blobStatistics() const override {
    // The minimum starts at the largest value so that the first blob always lowers it. An empty
    // store starts at 0 instead, since the loop would otherwise leave UINT64_MAX as the smallest
    // size. Blobs of 3 and 4 bytes give total 7, smallest 3 and largest 4.
    uint64_t total = 0, smallest = _blobs.empty() ? 0 : UINT64_MAX, largest = 0;
    for (const auto &[id, blob] : _blobs) {
      total += blob.size();
      smallest = std::min<uint64_t>(smallest, blob.size());
      largest = std::max<uint64_t>(largest, blob.size());
    }
    return Tavik::BlobStatistics::make(_blobs.size(), total, smallest, largest);
  }
  std::set<Tavik::BlobId> blobIds() const override {
    std::set<Tavik::BlobId> ids;
    for (const auto &[id, blob] : _blobs) {
      ids.insert(id);
    }
    return ids;
  }
  std::shared_ptr<Tavik::BlobInfo> blobInfo(const Tavik::BlobId &id) const override {
    auto found = _infos.find(id);
    return found == _infos.end() ? nullptr : found->second;
  }
  // The result follows the order of the set, which is id order, and ids that the store does not
  // hold are left out. It can therefore be shorter than ids, and positions in the two need not
  // match.
  std::vector<std::shared_ptr<Tavik::BlobInfo>> blobInfos(const std::set<Tavik::BlobId> &ids) const override {
    std::vector<std::shared_ptr<Tavik::BlobInfo>> infos;
    for (const auto &id : ids) {
      if (auto info = blobInfo(id)) {
        infos.push_back(info);
      }
    }
    return infos;
  }
  // An unknown id gives nullopt, which stays distinct from a held blob of zero bytes.
  std::optional<Tavik::Blob> blob(const Tavik::BlobId &id) const override {
    auto found = _blobs.find(id);
    if (found == _blobs.end()) {
      return std::nullopt;
    }
    return found->second;
  }
  void blobRead(int64_t, void *, uint64_t) const override {}

private:
  // Both maps have the same keys, because add writes to both and nothing removes entries. Being
  // ordered, they are walked in id order.
  std::map<Tavik::BlobId, std::shared_ptr<Tavik::BlobInfo>> _infos;
  std::map<Tavik::BlobId, Tavik::Blob> _blobs;
};

// What a consumer receives for one request.
struct Export {
  // The request passed to PyObject_GetBuffer. The three flags after it tell whether the matching
  // pointer in the view must be set or null.
  int flags;
  bool format;
  bool shape;
  bool strides;
};

} // namespace

// The records are built directly from core objects, with no store behind them, so the values can
// be chosen freely: a chunked blob with row id -7 shows that the flag and a negative number come
// through unchanged.
TEST_F(BlobRecords, RecordsReadTheirCoreFields) {
  const Tavik::BlobLayout layout = Tavik::BlobLayout::parse("int-2");
  const Tavik::Blob blob = bytesOf("01234567");
  const Tavik::BlobId id(layout, blob);
  publish("info", P_Tavik_BlobInfo_New(Tavik::BlobInfo::make(id, layout, 8, true, -7)));
  publish("data", P_Tavik_BlobData_New(Tavik::BlobData::make(id, layout, blob)));
  publish("stats", P_Tavik_BlobStatistics_New(Tavik::BlobStatistics::make(3, 30, 1, 20)));
  publish("blob_id", P_TavikWrapper::wrapBlobId(id));
  // The checks with "is not" expect a new wrapper from each call, while == compares contents. In
  // the loop over the classes, the AssertionError is not a TypeError, so it escapes the except
  // clause and fails the run if a class can be instantiated. The names are deleted at the end
  // because __main__ is shared by all tests of the process.
  run("L = kqtavik.BlobLayout('int', 2)\n"
      "assert info.blob_id() == blob_id and info.blob_layout() == L and info.size() == 8\n"
      "assert info.chunked() is True and info.row_id() == -7\n"
      "assert info.blob_layout() is not info.blob_layout()\n"
      "assert data.blob_id() == blob_id and data.blob_layout() == L and data.size() == len(data.blob()) == "
      "8\n"
      "assert bytes(memoryview(data.blob())) == b'01234567' and data.blob() is not data.blob()\n"
      "assert (stats.count(), stats.total_size(), stats.min_size(), stats.max_size()) == (3, 30, 1, 20)\n"
      "assert kqtavik.BlobInfo.blob_id.__doc__ == 'Return the identifier.'\n"
      "assert kqtavik.BlobStatistics.__doc__.endswith('Note: Not directly instantiable.\\n')\n"
      "for cls in (kqtavik.BlobInfo, kqtavik.BlobData, kqtavik.BlobStatistics, kqtavik.BlobStream,\n"
      "            kqtavik.BlobGetting):\n"
      "    try:\n"
      "        cls()\n"
      "        raise AssertionError(cls)\n"
      "    except TypeError:\n"
      "        pass\n"
      "assert info == info and info != data and hash(info) == hash(info)\n"
      "del info, data, stats, blob_id\n");
}

// The C++ side and the Python wrapper work on the same stream object, so each append made here has
// to show in the next Python assertion.
TEST_F(BlobRecords, StreamIsReadAsTheDatabaseChangesIt) {
  const Tavik::BlobLayout layout = Tavik::BlobLayout::parse("uchar-1");
  auto stream = Tavik::BlobStream::make(Tavik::UUId::create(), layout, 6);
  publish("stream", P_Tavik_BlobStream_New(stream));
  run("assert (stream.is_closed(), stream.remaining(), stream.offset()) == (False, 6, 0)\n");
  // Only the bound method is evaluated here. The call itself is made through the C API so that its
  // exception stays pending for takeError; inside eval it would be printed and counted as a test
  // failure.
  Ref refused = eval("stream.blob_id");
  Ref result(PyObject_CallNoArgs(refused.get()));
  EXPECT_EQ(result.get(), nullptr);
  auto raised = takeError();
  EXPECT_EQ(raised.type, "TavikError");
  EXPECT_NE(raised.message.find(":BlobStreamErrors:1:the blob stream is not closed."), std::string::npos)
      << raised.message;
  const Tavik::Blob whole = bytesOf("abcdef");
  // Four of the six announced bytes go in, which leaves 2 remaining and moves the offset to 4.
  stream->append(whole.data(), 4);
  run("assert (stream.remaining(), stream.offset()) == (2, 4)\n");
  // The second part starts at byte 4 and fills the stream to exactly 6 bytes before it is closed;
  // only then does blob_id answer.
  stream->append(whole.data() + 4, 2);
  stream->close();
  // The id computed from the whole text must equal the one the stream gives, so splitting the
  // content over two appends must not change it.
  publish("whole_id", P_TavikWrapper::wrapBlobId(Tavik::BlobId(layout, whole)));
  run("assert stream.is_closed() and stream.remaining() == 0 and stream.offset() == 6\n"
      "assert stream.blob_id() == whole_id\n"
      "del stream, whole_id\n");
}

// Drives the Python interface over the in-memory store, first empty and then with two blobs whose
// sizes and layouts differ.
TEST_F(BlobRecords, BlobGettingAnswersFromItsStore) {
  auto store = std::make_shared<MemoryBlobStore>();
  publish("empty", P_Tavik_BlobGetting_New(std::make_shared<MemoryBlobStore>()));
  run("assert empty.blob_ids() == set() and empty.blob_statistics().count() == 0\n");
  store->add(Tavik::BlobLayout::parse("uchar-1"), "abc");
  store->add(Tavik::BlobLayout::parse("short-1"), "wxyz");
  publish("store", P_Tavik_BlobGetting_New(store));
  // The Python helper rebuilds each id independently: SHA-1 over the data type and component count
  // as two little-endian 64-bit integers, followed by the bytes. The absent id is that of empty
  // content, which was never added. The statistics follow from 3 and 4 bytes: total 7, minimum 3,
  // maximum 4. Whatever container carries the ids, the infos must come back in sorted order. An
  // accepted bad argument raises AssertionError, which the except clause does not catch.
  run("import hashlib, struct\n"
      "def blob_id(layout, data):\n"
      "    digest = hashlib.sha1(struct.pack('<qq', layout.data_type(), layout.components()) + data)\n"
      "    return kqtavik.ValueBlobId.try_parse(digest.hexdigest())\n"
      "a = blob_id(kqtavik.BlobLayout(), b'abc')\n"
      "b = blob_id(kqtavik.BlobLayout('short'), b'wxyz')\n"
      "absent = blob_id(kqtavik.BlobLayout(), b'')\n"
      "assert store.blob_ids() == {a, b} and all(type(i) is kqtavik.ValueBlobId for i in store.blob_ids())\n"
      "s = store.blob_statistics()\n"
      "assert (s.count(), s.total_size(), s.min_size(), s.max_size()) == (2, 7, 3, 4)\n"
      "assert store.blob_info(a).size() == 3 and store.blob_info(blob_id=b).blob_layout() == "
      "kqtavik.BlobLayout('short')\n"
      "assert store.blob_info(absent) is None and store.blob(absent) is None\n"
      "assert bytes(memoryview(store.blob(b))) == b'wxyz'\n"
      "T = kqtavik.TypeSet(kqtavik.Type.BLOB_ID)\n"
      "for ids in ([a, b], {a, b}, (b, a), kqtavik.ValueSet(T, [a, b])):\n"
      "    assert [i.blob_id() for i in store.blob_infos(ids)] == sorted([a, b]), ids\n"
      "assert store.blob_infos([absent]) == []\n"
      "for call in (lambda: store.blob('0123'), lambda: store.blob_info(str(a)), lambda: "
      "store.blob_infos(3)):\n"
      "    try:\n"
      "        call()\n"
      "        raise AssertionError('accepted')\n"
      "    except (TypeError, kqtavik.TavikError):\n"
      "        pass\n"
      "try:\n"
      "    store.blob('0123')\n"
      "except TypeError:\n"
      "    pass\n"
      "assert kqtavik.BlobGetting.blob.__doc__ == 'Return a blob or None.'\n"
      "del store, empty, a, b, absent, s, T, ids\n");
}

// Asks two kinds of exporter for the same list of requests and checks that a view carries the
// format, shape and strides exactly when the request names them. The other fields must be the same
// for every request.
TEST_F(BlobExports, EachPartOfTheBufferIsGivenWhenAskedFor) {
  run("d = kqtavik.BlobPackDescriptor()\n"
      "d.add_region('r', kqtavik.BlobLayout('int', 1), 2)\n"
      "exporters = [kqtavik.BlobArray(kqtavik.BlobLayout('float', 3), 4), kqtavik.BlobPack(d)['r']]\n");
  Ref exporters = eval("exporters");
  // The PyBUF constants are bit sets. PyBUF_STRIDES contains PyBUF_ND, so the shape is expected
  // along with the strides, and PyBUF_CONTIG_RO is PyBUF_ND alone. PyBUF_WRITABLE adds no pointer;
  // it only demands a buffer that can be written.
  const std::vector<Export> cases = {
      {PyBUF_SIMPLE, false, false, false},   {PyBUF_WRITABLE, false, false, false},
      {PyBUF_FORMAT, true, false, false},    {PyBUF_ND, false, true, false},
      {PyBUF_STRIDES, false, true, true},    {PyBUF_C_CONTIGUOUS, false, true, true},
      {PyBUF_RECORDS, true, true, true},     {PyBUF_FULL_RO, true, true, true},
      {PyBUF_CONTIG_RO, false, true, false},
  };
  // Item count, item size and format for each exporter. Components are flattened into one
  // dimension: 4 elements of 3 floats make 12 items of 4 bytes, so len is 48; the region of 2 ints
  // has len 8.
  const std::vector<std::tuple<Py_ssize_t, Py_ssize_t, std::string>> shapes = {{12, 4, "f"}, {2, 4, "i"}};
  for (Py_ssize_t e = 0; e < 2; ++e) {
    // A borrowed reference, valid as long as the list in exporters is alive.
    PyObject *exporter = PyList_GET_ITEM(exporters.get(), e);
    const auto &[count, itemSize, format] = shapes[static_cast<std::size_t>(e)];
    for (const Export &c : cases) {
      Py_buffer view;
      ASSERT_EQ(PyObject_GetBuffer(exporter, &view, c.flags), 0) << c.flags;
      EXPECT_EQ(view.obj, exporter);
      EXPECT_EQ(view.len, count * itemSize);
      EXPECT_EQ(view.itemsize, itemSize);
      EXPECT_EQ(view.readonly, 0);
      EXPECT_EQ(view.ndim, 1);
      EXPECT_EQ(view.suboffsets, nullptr);
      EXPECT_EQ(view.format != nullptr, c.format) << c.flags;
      if (view.format) {
        EXPECT_EQ(std::string(view.format), format);
      }
      EXPECT_EQ(view.shape != nullptr, c.shape) << c.flags;
      if (view.shape) {
        EXPECT_EQ(view.shape[0], count);
      }
      EXPECT_EQ(view.strides != nullptr, c.strides) << c.flags;
      if (view.strides) {
        EXPECT_EQ(view.strides[0], itemSize);
      }
      EXPECT_TRUE(PyBuffer_IsContiguous(&view, 'C'));
      PyBuffer_Release(&view);
    }
    // The slot is called directly so that the null view reaches the exporter's own check.
    EXPECT_EQ(Py_TYPE(exporter)->tp_as_buffer->bf_getbuffer(exporter, nullptr, PyBUF_SIMPLE), -1);
    auto raised = takeError();
    EXPECT_EQ(raised.type, "ValueError");
    EXPECT_EQ(raised.message, "NULL view in getbuffer");
  }
  run("del d, exporters\n");
}

// The shape and stride live in the exporter, which the buffer holds: they and
// the bytes stay readable after every other reference has gone.
TEST_F(BlobExports, ABufferOutlivesItsExporter) {
  for (const char *make : {"kqtavik.BlobArray(kqtavik.BlobLayout('double', 1), 3)",
                           "kqtavik.BlobPack.from_blob(pack_blob)['r']"}) {
    // Made anew in each pass, since the names are deleted below before the buffer is used.
    run("d = kqtavik.BlobPackDescriptor()\n"
        "d.add_region('r', kqtavik.BlobLayout('double', 1), 3)\n"
        "pack_blob = kqtavik.BlobPack(d).blob()\n");
    Ref exporter = eval(make);
    Py_buffer view;
    ASSERT_EQ(PyObject_GetBuffer(exporter.get(), &view, PyBUF_FULL), 0);
    run("del d, pack_blob\n");
    // Ref's move assignment swaps, so the old reference lands in the temporary and is released at
    // the end of this statement. From here on the buffer is what keeps the exporter alive.
    exporter = Ref();
    // Collects reference cycles too, so that an exporter kept alive only by a cycle would not hide
    // a missing reference.
    eval("__import__('gc').collect()");
    ASSERT_EQ(view.shape[0], 3);
    ASSERT_EQ(view.strides[0], 8);
    double value = 4.5;
    // Writes the third double, at byte offset 16, through the raw pointer. The list read back must
    // then be [0.0, 0.0, 4.5].
    std::memcpy(static_cast<char *>(view.buf) + 2 * sizeof(double), &value, sizeof value);
    // A memoryview made from a Py_buffer structure does not take over its release, so view still
    // has to be released by this test.
    Ref copy(PyMemoryView_FromBuffer(&view));
    Ref listed(PyObject_CallMethod(copy.get(), "tolist", nullptr));
    EXPECT_EQ(str(listed.get()), "[0.0, 0.0, 4.5]");
    // The memoryview points into the same memory, so it is dropped before the buffer is released.
    copy = Ref();
    PyBuffer_Release(&view);
  }
}

// Over a blob that a store holds, both exporters give the same bytes
// read-only: every request that does not ask for a writable buffer is
// served, readonly set, and one that does raises BufferError saying why.
TEST_F(BlobExports, AViewOfAHeldBlobExportsItsBytesReadOnly) {
  // Commits a packed blob to an in-memory database and reads it back from the committed state,
  // which yields a blob that the store holds. Two exporters are then laid over it: an array of
  // bytes and the pack's region.
  run("import uuid\n"
      "d = kqtavik.Definitions()\n"
      "ns = kqtavik.NameSpace(kqtavik.ValueUUId(str(uuid.uuid4())), 'E')\n"
      "d.create_attachment(ns, 'payload', d.create_concept(ns, 'Thing'), kqtavik.Type.BLOB)\n"
      "db = kqtavik.CommitDatabase.create_in_memory()\n"
      "db.extend_definitions(d.const())\n"
      "(att,) = db.definitions().attachments()\n"
      "key = att.create_key()\n"
      "pd = kqtavik.BlobPackDescriptor()\n"
      "pd.add_region('r', kqtavik.BlobLayout('int', 1), 2)\n"
      "st = kqtavik.CommitMutableState(db.initial_state())\n"
      "st.attachment_mutating().set(att, key, kqtavik.BlobPack(pd).blob())\n"
      "held = db.state(db.commit_mutations('c', st)).attachment_getting().get(att, key).unwrap()\n"
      "exporters = [kqtavik.BlobArray.from_blob(kqtavik.BlobLayout('uchar', 1), held),\n"
      "             kqtavik.BlobPack.from_blob(held)['r']]\n");
  Ref exporters = eval("exporters");
  Ref held = eval("held");
  Py_buffer whole;
  // The address of this buffer is the base against which both exporters are compared. It stays
  // open through the loop so that the address remains valid.
  ASSERT_EQ(PyObject_GetBuffer(held.get(), &whole, PyBUF_SIMPLE), 0);
  // Index 0 is the array, which starts at the blob's first byte. Index 1 is the pack region, whose
  // data is expected 80 bytes further on.
  for (Py_ssize_t e = 0; e < 2; ++e) {
    PyObject *exporter = PyList_GET_ITEM(exporters.get(), e);
    for (int flags : {PyBUF_SIMPLE, PyBUF_FORMAT, PyBUF_ND, PyBUF_STRIDES, PyBUF_FULL_RO, PyBUF_CONTIG_RO}) {
      Py_buffer view;
      ASSERT_EQ(PyObject_GetBuffer(exporter, &view, flags), 0) << flags;
      EXPECT_EQ(view.readonly, 1) << flags;
      // The very bytes of the held blob, not a copy.
      EXPECT_EQ(static_cast<const char *>(view.buf),
                static_cast<const char *>(whole.buf) + (e == 0 ? 0 : 80));
      PyBuffer_Release(&view);
    }
    // Each of these constants includes the PyBUF_WRITABLE bit. A refused request fills no view, so
    // there is nothing to release in this loop.
    for (int flags : {PyBUF_WRITABLE, PyBUF_FULL, PyBUF_CONTIG, PyBUF_RECORDS}) {
      Py_buffer view;
      EXPECT_EQ(PyObject_GetBuffer(exporter, &view, flags), -1) << flags;
      auto raised = takeError();
      EXPECT_EQ(raised.type, "BufferError") << flags;
      EXPECT_NE(raised.message.find("held by a store"), std::string::npos) << raised.message;
    }
  }
  PyBuffer_Release(&whole);
  exporters = Ref();
  held = Ref();
  run("del d, ns, db, att, key, pd, st, held, exporters\n");
}

// A buffer that outlives its writable array keeps it a writer: a store given
// the blob meanwhile takes its own bytes; once the buffer is released, the
// very blob goes in and is held from then on.
TEST_F(BlobExports, AWriterCountsUntilItsLastBufferIsReleased) {
  // The Python function stored commits a blob under a new key on top of the initial state and
  // returns what the database gives back. Its calls therefore do not depend on each other, and the
  // two results can be compared.
  run("import uuid\n"
      "d = kqtavik.Definitions()\n"
      "ns = kqtavik.NameSpace(kqtavik.ValueUUId(str(uuid.uuid4())), 'W')\n"
      "d.create_attachment(ns, 'payload', d.create_concept(ns, 'Thing'), kqtavik.Type.BLOB)\n"
      "db = kqtavik.CommitDatabase.create_in_memory()\n"
      "db.extend_definitions(d.const())\n"
      "(att,) = db.definitions().attachments()\n"
      "arr = kqtavik.BlobArray(kqtavik.BlobLayout('uchar', 1), 4)\n"
      "blob = arr.blob()\n"
      "def stored(b):\n"
      "    st = kqtavik.CommitMutableState(db.initial_state())\n"
      "    key = att.create_key()\n"
      "    st.attachment_mutating().set(att, key, b)\n"
      "    return db.state(db.commit_mutations('c', st)).attachment_getting().get(att, key).unwrap()\n");
  Ref exporter = eval("arr");
  Py_buffer view;
  // The full request includes write access, so this view counts as a writer of the blob for as
  // long as it is held.
  ASSERT_EQ(PyObject_GetBuffer(exporter.get(), &view, PyBUF_FULL), 0);
  EXPECT_EQ(view.readonly, 0);
  run("del arr\n");
  exporter = Ref();
  eval("__import__('gc').collect()");
  // Byte 0 is written before the first commit and byte 1 after it. The stored value must keep
  // 07000000 while the live blob moves on to 07080000, which shows that the store took its own
  // bytes.
  static_cast<unsigned char *>(view.buf)[0] = 7;
  run("first = stored(blob)\n");
  static_cast<unsigned char *>(view.buf)[1] = 8;
  EXPECT_EQ(str(eval("bytes(first).hex()").get()), "07000000");
  EXPECT_EQ(str(eval("bytes(blob).hex()").get()), "07080000");
  PyBuffer_Release(&view);
  // With the last writer gone, the same blob is committed again. Item assignment through a new
  // array over it must now fail with TypeError, because the store holds these very bytes.
  run("second = stored(blob)\n"
      "try:\n"
      "    kqtavik.BlobArray.from_blob(kqtavik.BlobLayout('uchar', 1), blob)[0] = 1\n"
      "    refused = False\n"
      "except TypeError:\n"
      "    refused = True\n");
  EXPECT_EQ(str(eval("bytes(second).hex()").get()), "07080000");
  EXPECT_EQ(str(eval("refused").get()), "True");
  run("del d, ns, db, att, blob, stored, first, second, refused\n");
}

} // namespace test_python_blobs
