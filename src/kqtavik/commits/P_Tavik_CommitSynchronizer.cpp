// kqtavik.CommitSynchronizer, CommitSynchronizerInfo and
// CommitSynchronizerInfoTransmit: bringing two commit backends to the same
// commits, and the report of one sync.

#include "P_TavikCommitDatabase.h"
#include "P_TavikRegistry.h"
#include "P_TavikWrapper.h"

#include "Tavik_CommitDatabasing.h"
#include "Tavik_CommitSynchronizer.h"
#include "Tavik_Logging.h"

#include <cstring>

// Exposes the synchronisation of two commit backends to Python, along with the read-only records
// that report its result. The constructor checks the mode name and builds the synchroniser; sync
// then runs it under the mutexes of both backends and wraps the returned Info. That report hands
// out its fetch and push halves as Transmit records, which hold the counters. The mode names are
// one shared table, used to parse the constructor argument, to answer the mode accessor and to
// fill the class constants, so its order must match the numbers of the C++ enum.
P_TAVIK_DEFINE_SHARED(CommitSynchronizer, Tavik::CommitSynchronizer)
P_TAVIK_DEFINE_COPY(CommitSynchronizerInfo, Tavik::CommitSynchronizer::Info)
P_TAVIK_DEFINE_COPY(CommitSynchronizerInfoTransmit, Tavik::CommitSynchronizer::Info::Transmit)

namespace P_Tavik_CommitSynchronizer {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::CommitSynchronizer;
using Info = CommitSynchronizer::Info;
using Transmit = CommitSynchronizer::Info::Transmit;

// The modes by name, in the order of their numbers.
const char *const ModeNames[] = {"Fetch", "Push", "Sync"};

// A synchroniser's two backends are used under both their mutexes, which
// also serialise every sync of the synchroniser itself.
template <class F>
decltype(auto) runSynchronizer(const std::shared_ptr<CommitSynchronizer> &synchronizer, F &&f) {
  // Both mutexes go to run in a single call instead of two nested ones, which leaves the way they
  // are taken together to one place. The callable's result is passed back unchanged through
  // decltype(auto).
  return P_TavikCommitDatabase::run(P_TavikCommitDatabase::mutexOf(synchronizer->source()),
                                    P_TavikCommitDatabase::mutexOf(synchronizer->target()),
                                    std::forward<F>(f));
}

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"source", "target", "mode", "size_of_packed_blobs", nullptr};
  PyObject *source = nullptr;
  PyObject *target = nullptr;
  // Arguments left out do not touch their variables, so these initial values are the defaults and
  // have to agree with the signature in tp_doc.
  const char *mode = "Sync";
  // An int matches the "i" format, so a Python value above 2147483647 raises OverflowError during
  // parsing and never reaches the conversion below.
  int size = 25000000;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!|si", const_cast<Kwargs>(kws),
                                   P_Tavik_CommitDatabasing_Type, &source, P_Tavik_CommitDatabasing_Type,
                                   &target, &mode, &size)) {
    return nullptr;
  }
  // The index of the matching name becomes the mode number: "Push" gives 1. The comparison is
  // exact, so "push" leaves found at -1 and raises ValueError.
  int found = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::strcmp(mode, ModeNames[i]) == 0) {
      found = i;
    }
  }
  if (found < 0) {
    PyErr_SetString(PyExc_ValueError, "mode must be Fetch, Push or Sync.");
    return nullptr;
  }
  return guard([&] {
    // A negative size wraps to a huge one, which the synchroniser refuses.
    const auto packed = static_cast<uint64_t>(static_cast<int64_t>(size));
    // At this point found is between 0 and 2, so the cast yields one of the named modes. As for
    // packed, the default arrives as 25000000, while a size of -1 arrives as 18446744073709551615.
    return P_TavikRegistry::allocate<CommitSynchronizer>(
        type, CommitSynchronizer::make(P_TavikShared_Get<Tavik::CommitDatabasing>(source),
                                       P_TavikShared_Get<Tavik::CommitDatabasing>(target),
                                       static_cast<CommitSynchronizer::Mode>(found), packed));
  });
}

PyObject *tp_m_sync(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"logging", nullptr};
  PyObject *logging = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O!", const_cast<Kwargs>(kws), P_Tavik_Logging_Type,
                                   &logging)) {
    return nullptr;
  }
  // Stays an empty pointer when no logging argument is given, and is passed to sync like that.
  std::shared_ptr<Tavik::Logging> logger;
  if (logging != nullptr) {
    logger = P_TavikShared_Get<Tavik::Logging>(logging);
  }
  // This local shared_ptr holds the synchroniser until the sync has ended. The lambdas below may
  // capture it and the logger by reference because they finish before this method returns.
  std::shared_ptr<CommitSynchronizer> synchronizer = P_TavikShared_Get<CommitSynchronizer>(self);
  return guard([&] {
    // Only the sync itself runs inside runSynchronizer. Its Info is returned by value, so the
    // Python report is created after the backends are no longer in use.
    Info info = runSynchronizer(synchronizer, [&] { return synchronizer->sync(logger); });
    return P_Tavik_CommitSynchronizerInfo_New(info);
  });
}

// In each accessor entry, held is the shared pointer to the synchroniser. The mode entry indexes
// ModeNames with the enum value, so a mode added to the enum needs a name in that table too. The
// entry of null pointers ends the table for CPython.
PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("source", P_TavikShared_Get, CommitSynchronizer,
                              "Return the source CommitDatabasing.",
                              P_Tavik_CommitDatabasing_New(held->source())),
    P_TAVIK_REGISTRY_ACCESSOR("target", P_TavikShared_Get, CommitSynchronizer,
                              "Return the target CommitDatabasing.",
                              P_Tavik_CommitDatabasing_New(held->target())),
    P_TAVIK_REGISTRY_ACCESSOR("mode", P_TavikShared_Get, CommitSynchronizer, "Return the mode.",
                              PyUnicode_FromString(ModeNames[static_cast<int>(held->mode())])),
    P_TAVIK_REGISTRY_ACCESSOR("size_of_packed_blobs", P_TavikShared_Get, CommitSynchronizer,
                              "Return the size of packed blobs.",
                              P_TavikWrapper::wrapUInt64(held->sizeOfPackedBlobs())),
    {"sync", P_TavikFunction(tp_m_sync), METH_VARARGS | METH_KEYWORDS,
     "sync($self, logging=None)\n--\n\nSynchronize the databases and return a CommitSynchronizerInfo."},
    {nullptr, nullptr, 0, nullptr},
};

// CPython takes the text before the "--" line as the signature shown by inspect and help, and only
// the rest as the docstring. The defaults written here are text alone; the working ones are in
// tp_new.
const char tp_doc[] =
    "CommitSynchronizer(source, target, mode='Sync',\nsize_of_packed_blobs=25_000_000)\n--\n\n"
    "A class used to synchronize two concrete databases through the\n"
    "CommitDatabasing interface (low-level driver interface).";

// The presence of Py_tp_new lets Python construct this type, unlike the two report types below.
// The deallocator must be the one for the same wrapper template whose size is given in the spec.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<CommitSynchronizer>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The basic size covers the whole wrapper, so each instance has room for the shared pointer next
// to the Python object header. The item size is 0 because instances do not vary in length.
PyType_Spec t_spec = {"kqtavik.CommitSynchronizer", sizeof(P_TavikShared<CommitSynchronizer>), 0,
                      Py_TPFLAGS_DEFAULT, t_slots};

// ---- the report -----------------------------------------------------------------------

PyMethodDef info_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("need_transmit", P_TavikCopy_Get, Info,
                              "Return True if the synchronization requires exchanging data.",
                              P_TavikWrapper::wrapBool(held.needTransmit)),
    P_TAVIK_REGISTRY_ACCESSOR("fetch", P_TavikCopy_Get, Info, "Return the statistics of the fetch.",
                              P_Tavik_CommitSynchronizerInfoTransmit_New(held.fetch)),
    P_TAVIK_REGISTRY_ACCESSOR("push", P_TavikCopy_Get, Info, "Return the statistics of the push.",
                              P_Tavik_CommitSynchronizerInfoTransmit_New(held.push)),
    P_TAVIK_REGISTRY_ACCESSOR(
        "updated_definitions", P_TavikCopy_Get, Info, "Return True if the definitions were updated.",
        P_TavikWrapper::wrapBool(held.fetch.extendInfo.count() != 0 || held.push.extendInfo.count() != 0)),
    {nullptr, nullptr, 0, nullptr},
};

// One table serves both halves of a report, since fetch and push are wrapped as the same type. The
// extend_info given here is also what the report's updated_definitions looks at: it is True as
// soon as the count of either half is not 0.
PyMethodDef transmit_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("extend_info", P_TavikCopy_Get, Transmit, "Return the DefinitionsExtendInfo.",
                              P_Tavik_DefinitionsExtendInfo_New(held.extendInfo)),
    P_TAVIK_REGISTRY_ACCESSOR("commits", P_TavikCopy_Get, Transmit, "Return the number of commits.",
                              P_TavikWrapper::wrapUInt64(held.commits)),
    P_TAVIK_REGISTRY_ACCESSOR("commit_bytes", P_TavikCopy_Get, Transmit, "Return the number of commit bytes.",
                              P_TavikWrapper::wrapUInt64(held.commitBytes)),
    P_TAVIK_REGISTRY_ACCESSOR("blobs", P_TavikCopy_Get, Transmit, "Return the number of blobs.",
                              P_TavikWrapper::wrapUInt64(held.blobs)),
    P_TAVIK_REGISTRY_ACCESSOR("blob_bytes", P_TavikCopy_Get, Transmit, "Return the number of blob bytes.",
                              P_TavikWrapper::wrapUInt64(held.blobBytes)),
    {nullptr, nullptr, 0, nullptr},
};

// The type description of a report record: a copy wrapper Python cannot instantiate.
template <class Record> struct ReportType {
  // Three slots and the terminating zero entry; another slot needs a larger array. The spec points
  // into this very object, so a copy would still refer to the slots of the original. Use it as a
  // named object that stays in place, as the two below do.
  PyType_Slot slots[4];
  PyType_Spec spec;
  // The deallocator is chosen by Record and must fit the P_TavikCopy<Record> whose size is given
  // in the spec. DISALLOW_INSTANTIATION makes a call of the type from Python raise TypeError, so
  // instances come from C++ code such as sync.
  ReportType(const char *name, const char *doc, PyMethodDef *methods)
      : slots{{Py_tp_doc, const_cast<char *>(doc)},
              {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikCopy_Dealloc<Record>)},
              {Py_tp_methods, methods},
              {0, nullptr}},
        spec{name, sizeof(P_TavikCopy<Record>), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
             slots} {}
};

ReportType<Info> info_type("kqtavik.CommitSynchronizerInfo",
                           "A class used to represent data exchanged during the synchronization of two\n"
                           "databases.\n\nNote: Not directly instantiable.\n",
                           info_methods);
ReportType<Transmit> transmit_type("kqtavik.CommitSynchronizerInfoTransmit",
                                   "A class used to represent statistics of data exchanged during the\n"
                                   "synchronization of two databases.\n\nNote: Not directly instantiable.\n",
                                   transmit_methods);

} // namespace P_Tavik_CommitSynchronizer

bool P_Tavik_CommitSynchronizer_AddObject(PyObject *module) {
  // The type has to be added first, because the constants are set on the type object. On failure
  // the function stops here and sets none.
  if (!P_TavikType_Add(module, &P_Tavik_CommitSynchronizer::t_spec, &P_Tavik_CommitSynchronizer_Type)) {
    return false;
  }
  // Runs parallel to ModeNames: MODE_PUSH is the string "Push", not a number, so a constant can be
  // passed straight back as the mode argument of the constructor.
  const char *const names[] = {"MODE_FETCH", "MODE_PUSH", "MODE_SYNC"};
  for (int i = 0; i < 3; ++i) {
    P_TavikValueScalar::setConstant(P_Tavik_CommitSynchronizer_Type, names[i],
                                    PyUnicode_FromString(P_Tavik_CommitSynchronizer::ModeNames[i]));
  }
  return true;
}

bool P_Tavik_CommitSynchronizerInfo_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitSynchronizer::info_type.spec,
                         &P_Tavik_CommitSynchronizerInfo_Type);
}

// The fetch and push accessors of a report create objects of this type, so it has to be registered
// along with the report type for a report to be fully readable.
bool P_Tavik_CommitSynchronizerInfoTransmit_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitSynchronizer::transmit_type.spec,
                         &P_Tavik_CommitSynchronizerInfoTransmit_Type);
}
