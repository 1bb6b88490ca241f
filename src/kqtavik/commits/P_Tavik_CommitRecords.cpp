// kqtavik.CommitHeader, Commit, CommitData, CommitEvalAction and
// CommitSyncData: the read-only commit records.

#include "P_TavikCommit.h"

#include "Tavik_BlobIdCollector.h"
#include "Tavik_Commit.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitSynchronizer.h"
#include "Tavik_CommitType.h"
#include "Tavik_ValueOpcodeDecoder.h"
#include "Tavik_ValueProgram.h"

#include <string>
#include <vector>

// Makes several kinds of core commit record readable from Python. Most methods are accessors that
// fetch the shared core object from its wrapper and convert one value; Commit, CommitData and
// CommitEvalAction lead to a CommitHeader, and CommitSyncData to a list of CommitData. CommitData
// does more: it decodes its blob into opcodes or blob ids with a codec and definitions supplied by
// the caller, and sorts sequences of its own kind. Each type has a method table, a RecordType
// holding its spec, and a function that registers that spec with the module.
P_TAVIK_DEFINE_SHARED(CommitHeader, Tavik::CommitHeader)
P_TAVIK_DEFINE_SHARED(Commit, Tavik::Commit)
P_TAVIK_DEFINE_SHARED(CommitData, Tavik::CommitData)
P_TAVIK_DEFINE_SHARED(CommitEvalAction, Tavik::CommitEvalAction)
P_TAVIK_DEFINE_SHARED(CommitSyncData, Tavik::CommitSyncData)

namespace P_Tavik_CommitRecords {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;

// The program of a record as a kqtavik.ValueProgram, None when it has none.
PyObject *wrapProgram(const std::shared_ptr<Tavik::ValueProgram const> &program) {
  // The program accessors of both Commit and CommitEvalAction come through here, so Python code
  // has to allow for None from either of them.
  if (program == nullptr) {
    Py_RETURN_NONE;
  }
  return P_Tavik_ValueProgram_New(program);
}

// The opcodes of a commit data, decoded with the codec and the registry of
// the arguments; false with the argument error set.
bool parseDecoding(PyObject *args, PyObject *kwargs, std::shared_ptr<Tavik::StreamCodecInstancing> &codec,
                   std::shared_ptr<const Tavik::Definitions> &definitions) {
  static const char *kws[] = {"stream_codec_instancing", "definitions", nullptr};
  PyObject *codecObject = nullptr;
  PyObject *definitionsObject = nullptr;
  // Each O! consumes two pointers: the type to check against, then the place for the borrowed
  // object. The units must stay in the order of the names in kws, or a keyword argument would meet
  // the wrong type check. Both arguments are required.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws),
                                   P_Tavik_StreamCodecInstancing_Type, &codecObject,
                                   P_Tavik_DefinitionsConst_Type, &definitionsObject)) {
    return false;
  }
  // Assigned only after both arguments have passed, so on false the caller's pointers are as it
  // left them. Being shared pointers, they keep codec and definitions alive independently of the
  // Python arguments.
  codec = P_TavikShared_Get<Tavik::StreamCodecInstancing>(codecObject);
  definitions = P_TavikShared_Get<const Tavik::Definitions>(definitionsObject);
  return true;
}

bool isMutations(const Tavik::CommitData &data) {
  // The one test that decides whether a record's data is decoded. opcodes and blob_ids both rely
  // on it, so another commit type that carried opcodes would have to be admitted here. It needs a
  // CommitData that has a header.
  return data.header()->commitType() == Tavik::CommitType::Mutations;
}

PyObject *tp_m_opcodes(PyObject *self, PyObject *args, PyObject *kwargs) {
  std::shared_ptr<Tavik::StreamCodecInstancing> codec;
  std::shared_ptr<const Tavik::Definitions> definitions;
  // Arguments are checked before the commit type, so a wrong codec raises TypeError even on a
  // Disable commit, whose answer would otherwise be an empty list.
  if (!parseDecoding(args, kwargs, codec, definitions)) {
    return nullptr;
  }
  return guard([&] {
    // The reference stays valid for the whole call because self shares ownership of the record and
    // the caller keeps self alive.
    const auto &data = *P_TavikShared_Get<Tavik::CommitData>(self);
    // A Merge commit, for example, gives [] here and its data never reaches the decoder.
    if (!isMutations(data)) {
      return PyList_New(0);
    }
    return P_TavikWrapper::wrapListOfOpcode(
        Tavik::ValueOpcodeDecoder::decode(data.data(), codec, definitions));
  });
}

// Only a Mutations commit carries opcodes: the others answer an empty set
// without reading their (empty) data.
PyObject *tp_m_blob_ids(PyObject *self, PyObject *args, PyObject *kwargs) {
  std::shared_ptr<Tavik::StreamCodecInstancing> codec;
  std::shared_ptr<const Tavik::Definitions> definitions;
  if (!parseDecoding(args, kwargs, codec, definitions)) {
    return nullptr;
  }
  return guard([&] {
    const auto &data = *P_TavikShared_Get<Tavik::CommitData>(self);
    if (!isMutations(data)) {
      return P_TavikWrapper::wrapSetOfBlobId({});
    }
    // The decoding is the same as in opcodes and is done again on each call, since neither method
    // stores its result; the collector then gathers the ids from the decoded list.
    return P_TavikWrapper::wrapSetOfBlobId(
        Tavik::BlobIdCollector::collect(Tavik::ValueOpcodeDecoder::decode(data.data(), codec, definitions)));
  });
}

PyObject *tp_m_sort(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"commit_datas", nullptr};
  PyObject *sequence = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &sequence)) {
    return nullptr;
  }
  // A list or tuple passes, while a set, a dict or a generator is refused with TypeError. A str
  // counts as a sequence too, so it gets as far as the element check below.
  if (!PySequence_Check(sequence)) {
    PyErr_Format(PyExc_TypeError, "commit_datas must be a sequence, not %s", Py_TYPE(sequence)->tp_name);
    return nullptr;
  }
  std::vector<std::shared_ptr<Tavik::CommitData>> datas;
  // The %d and %s in the message take the index and the type name of the offending element, so a
  // new text has to keep both, in this order. One wrong element ends the call before anything is
  // sorted.
  if (!P_TavikCommit::unwrapSequence(sequence, P_Tavik_CommitData_Check,
                                     "element at index %d must be CommitData, not %s", datas)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikCommit::wrapList(Tavik::CommitSynchronizerHelper::sort(datas), P_Tavik_CommitData_New);
  });
}

PyObject *copyBlob(const Tavik::Blob &blob) {
  // The record's blob arrives as const, so wrapBlob is given a local, non-const Blob; nothing it
  // does to that object can replace or reset the one in the record.
  Tavik::Blob copy = blob;
  return P_TavikWrapper::wrapBlob(copy);
}

using Tavik::Commit;
using Tavik::CommitData;
using Tavik::CommitEvalAction;
using Tavik::CommitHeader;
using Tavik::CommitSyncData;

// commit_type is handed out as text, whereas isMutations compares the enum. Python code that tests
// the type therefore depends on the spelling StringHelper::str produces.
PyMethodDef headerMethods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("commit_id", P_TavikShared_Get, CommitHeader, "Return the commit identifier.",
                              P_TavikWrapper::wrapCommitId(held->commitId())),
    P_TAVIK_REGISTRY_ACCESSOR("parent_commit_id", P_TavikShared_Get, CommitHeader,
                              "Return the parent commit identifier.",
                              P_TavikWrapper::wrapCommitId(held->parentCommitId())),
    P_TAVIK_REGISTRY_ACCESSOR("timestamp", P_TavikShared_Get, CommitHeader, "Return the timestamp.",
                              P_TavikWrapper::wrapDouble(held->timestamp())),
    P_TAVIK_REGISTRY_ACCESSOR("label", P_TavikShared_Get, CommitHeader, "Return the label.",
                              P_TavikWrapper::wrapString(held->label())),
    P_TAVIK_REGISTRY_ACCESSOR("commit_type", P_TavikShared_Get, CommitHeader,
                              "Return the type ('Mutations', 'Disable', 'Enable' or 'Merge').",
                              P_TavikWrapper::wrapString(Tavik::StringHelper::str(held->commitType()))),
    P_TAVIK_REGISTRY_ACCESSOR("target_commit_id", P_TavikShared_Get, CommitHeader,
                              "Return the target commit identifier.",
                              P_TavikWrapper::wrapCommitId(held->targetCommitId())),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef commitMethods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("header", P_TavikShared_Get, Commit, "Return the header.",
                              P_Tavik_CommitHeader_New(held->header())),
    P_TAVIK_REGISTRY_ACCESSOR("program", P_TavikShared_Get, Commit, "Return the program or None",
                              wrapProgram(held->program())),
    {nullptr, nullptr, 0, nullptr},
};

// data returns the encoded blob for any commit type and needs no codec. opcodes and blob_ids take
// arguments, so they are entered with METH_KEYWORDS, which must match their three-parameter
// signature. sort is static, so its first parameter carries no instance and is ignored.
PyMethodDef dataMethods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("header", P_TavikShared_Get, CommitData, "Return the header.",
                              P_Tavik_CommitHeader_New(held->header())),
    P_TAVIK_REGISTRY_ACCESSOR("data", P_TavikShared_Get, CommitData,
                              "Return the blob of the encoded opcodes.", copyBlob(held->data())),
    {"opcodes", P_TavikRegistry::function(tp_m_opcodes), METH_VARARGS | METH_KEYWORDS,
     "opcodes($self, stream_codec_instancing, definitions)\n--\n\nReturn the list of opcodes."},
    {"blob_ids", P_TavikRegistry::function(tp_m_blob_ids), METH_VARARGS | METH_KEYWORDS,
     "blob_ids($self, stream_codec_instancing, definitions)\n--\n\nReturn the set of blob identifiers."},
    {"sort", P_TavikRegistry::function(tp_m_sort), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "sort(commit_datas)\n--\n\nReturn the list of CommitDatas topologically sorted."},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef evalActionMethods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("enabled", P_TavikShared_Get, CommitEvalAction,
                              "Return True if the action is enabled.", PyBool_FromLong(held->enabled())),
    P_TAVIK_REGISTRY_ACCESSOR("header", P_TavikShared_Get, CommitEvalAction, "Return the header.",
                              P_Tavik_CommitHeader_New(held->header())),
    P_TAVIK_REGISTRY_ACCESSOR("program", P_TavikShared_Get, CommitEvalAction, "Return the program.",
                              wrapProgram(held->program())),
    {nullptr, nullptr, 0, nullptr},
};

// Builds one method table entry for CommitSyncData. The outer lambda captures nothing, which lets
// it convert to the plain function pointer the table needs; the expression passed last runs inside
// guard and can use held. Name and Doc must be string literals, because they are joined at compile
// time: "codec_name" gives "codec_name($self)\n--\n\nReturn the codec name.", which CPython splits
// at the "--" line into signature and docstring.
#define P_TAVIK_COMMIT_SYNC_ACCESSOR(Name, Doc, ...)                                                         \
  {                                                                                                          \
    Name,                                                                                                    \
        [](PyObject *self, PyObject *) -> PyObject * {                                                       \
          return guard([&]() -> PyObject * {                                                                 \
            const auto &held = P_TavikShared_Get<CommitSyncData>(self);                                      \
            return __VA_ARGS__;                                                                              \
          });                                                                                                \
        },                                                                                                   \
        METH_NOARGS, Name "($self)\n--\n\n" Doc                                                              \
  }

PyMethodDef syncDataMethods[] = {
    P_TAVIK_COMMIT_SYNC_ACCESSOR("codec_name", "Return the codec name.",
                                 P_TavikWrapper::wrapString(held->codecName())),
    P_TAVIK_COMMIT_SYNC_ACCESSOR("definitions_hexdigest", "Return the definitions hex digest.",
                                 P_TavikWrapper::wrapString(held->definitionsHexDigest())),
    P_TAVIK_COMMIT_SYNC_ACCESSOR("commit_datas", "Return the list of CommitData.",
                                 P_TavikCommit::wrapList(held->commitDatas(), P_Tavik_CommitData_New)),
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_COMMIT_SYNC_ACCESSOR

using P_TavikCommit::RecordType;

// The method tables are passed by address, and CPython's method descriptors go on pointing at
// their entries, so the tables must live as long as the types. Namespace scope gives them that
// lifetime.
RecordType<CommitHeader> headerType("kqtavik.CommitHeader",
                                    "A class used to represent the header of a commit.\n\n"
                                    "Note: Not directly instantiable.\n",
                                    headerMethods);
RecordType<Commit> commitType("kqtavik.Commit",
                              "A class used to represent a commit.\n\nNote: Not directly instantiable.\n",
                              commitMethods);
RecordType<CommitData> dataType("kqtavik.CommitData",
                                "A class used to represent data associated with a commit during the\n"
                                "synchronization of two databases.\n\nNote: Not directly instantiable.\n",
                                dataMethods);
RecordType<CommitEvalAction>
    evalActionType("kqtavik.CommitEvalAction",
                   "A class used by the evaluator to reconstruct a value by executing mutation\n"
                   "opcodes.\n\nNote: Not directly instantiable.\n",
                   evalActionMethods);
RecordType<CommitSyncData> syncDataType("kqtavik.CommitSyncData",
                                        "A class used to represent data exchanged during the synchronization "
                                        "of two\ndatabases.\n\nNote: Not directly instantiable.\n",
                                        syncDataMethods);

} // namespace P_Tavik_CommitRecords

// Commit, CommitData and CommitEvalAction hand out CommitHeader objects, so a module that adds one
// of them has to add this type as well. CommitSyncData needs it too, by way of the CommitData
// objects in its list.
bool P_Tavik_CommitHeader_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitRecords::headerType.spec, &P_Tavik_CommitHeader_Type);
}
bool P_Tavik_Commit_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitRecords::commitType.spec, &P_Tavik_Commit_Type);
}
bool P_Tavik_CommitData_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitRecords::dataType.spec, &P_Tavik_CommitData_Type);
}
bool P_Tavik_CommitEvalAction_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitRecords::evalActionType.spec, &P_Tavik_CommitEvalAction_Type);
}
bool P_Tavik_CommitSyncData_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitRecords::syncDataType.spec, &P_Tavik_CommitSyncData_Type);
}
