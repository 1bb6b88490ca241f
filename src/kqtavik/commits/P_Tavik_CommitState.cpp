// kqtavik.CommitState: the documents of a commit database at one commit.

#include "P_TavikCommit.h"

#include "Tavik_Attachment.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"
#include "Tavik_Definitions.h"
#include "Tavik_Type.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueProcessorTrace.h"
#include "Tavik_ValueSet.h"

#include <algorithm>
#include <chrono>
#include <vector>

// Gives Python access to the documents of one commit: a wrapper shares ownership of a core
// CommitState and offers its id, definitions, interfaces, traces and cache counters. tp_new builds
// a state from definitions alone, while code that already has one wraps it with
// P_Tavik_CommitState_New. tracedOpcodes and cachePreload both walk the state attachment by
// attachment and key by key, one asking for traces and the other for documents. The method table,
// slots and spec tie these functions to the Python type that P_Tavik_CommitState_AddObject
// registers.
P_TAVIK_DEFINE_SHARED(CommitState, Tavik::CommitState)

namespace P_Tavik_CommitState {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::CommitState;

// Argument parsing stays outside guard because it fails with a Python error already set and a null
// return. The core calls run inside guard, since a C++ exception must not travel through the
// interpreter's C frames.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"definitions", nullptr};
  PyObject *definitions = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_DefinitionsConst_Type,
                                   &definitions)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikRegistry::allocate<CommitState>(
        type, CommitState::make(P_TavikShared_Get<const Tavik::Definitions>(definitions)));
  });
}

// Every opcode that the traces of all documents replayed, attachments taken
// in the order of their key types' runtime ids.
PyObject *tracedOpcodes(const std::shared_ptr<CommitState> &state) {
  // Sorting needs a list of its own: auto makes a copy here, so the order kept by the definitions
  // is untouched.
  auto attachments = state->definitions()->attachments();
  std::sort(attachments.begin(), attachments.end(),
            [](const auto &a, const auto &b) { return a->keyType->runtimeId < b->keyType->runtimeId; });
  // Opcodes are grouped by attachment, then key, then program, and nothing removes repeats. With
  // one attachment and two keys, a trace of one program with 3 opcodes followed by a trace of two
  // programs with 1 opcode each gives a list of 5.
  std::vector<std::shared_ptr<Tavik::ValueOpcode>> opcodes;
  for (const auto &attachment : attachments) {
    auto keys = state->keys(attachment);
    for (const auto &element : keys->elements()) {
      // The key is cast from a copy, so the element that belongs to the key set is not the object
      // handed to trace.
      auto key = Tavik::ValueKey::cast(Tavik::Value::copy(element));
      auto trace = state->trace(attachment, key);
      for (const auto &program : trace->programs()) {
        for (const auto &traced : program->trace()->opcodes()) {
          opcodes.push_back(traced->opcode());
        }
      }
    }
  }
  return P_TavikWrapper::wrapListOfOpcode(opcodes);
}

// Seconds, at microsecond resolution, to read every document once.
PyObject *cachePreload(const std::shared_ptr<CommitState> &state) {
  // A monotonic clock, so a change of the system time during the loop cannot distort the result.
  // The measured span takes in listing and copying the keys as well as reading the documents.
  auto start = std::chrono::steady_clock::now();
  for (const auto &attachment : state->definitions()->attachments()) {
    auto keys = state->keys(attachment);
    for (const auto &element : keys->elements()) {
      state->get(attachment, Tavik::ValueKey::cast(Tavik::Value::copy(element)));
    }
  }
  auto elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  // Integer division drops what is below a microsecond before the change to seconds: 1234567 ns
  // become 1234 microseconds and then 0.001234 s, and a run shorter than 1000 ns gives 0.0.
  auto microseconds = static_cast<int64_t>(elapsed.count()) / 1000;
  return P_TavikWrapper::wrapDouble(static_cast<double>(microseconds) / 1000000.0);
}

// The last argument of an accessor is an expression over held, the CommitState behind self,
// evaluated when Python calls the method. attachment_getting and commit_state_tracing pass held
// itself on, so the same state object stands behind both interfaces. The null entry ends the table
// and must stay last.
PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("commit_id", P_TavikShared_Get, CommitState,
                              "Return the identifier of the commit.",
                              P_TavikWrapper::wrapCommitId(held->commitId())),
    P_TAVIK_REGISTRY_ACCESSOR("definitions", P_TavikShared_Get, CommitState, "Return the definitions.",
                              P_Tavik_DefinitionsConst_New(held->definitions())),
    P_TAVIK_REGISTRY_ACCESSOR("eval_actions", P_TavikShared_Get, CommitState,
                              "Return a list of CommitEvalAction.",
                              P_TavikCommit::wrapList(held->evalActions(), P_Tavik_CommitEvalAction_New)),
    P_TAVIK_REGISTRY_ACCESSOR("attachment_getting", P_TavikShared_Get, CommitState,
                              "Return the AttachmentGetting interface.", P_Tavik_AttachmentGetting_New(held)),
    P_TAVIK_REGISTRY_ACCESSOR("commit_state_tracing", P_TavikShared_Get, CommitState,
                              "Return the CommitStateTracing interface.",
                              P_Tavik_CommitStateTracing_New(held)),
    P_TAVIK_REGISTRY_ACCESSOR("traced_opcodes", P_TavikShared_Get, CommitState,
                              "Return the list of opcodes from the commit trace.", tracedOpcodes(held)),
    P_TAVIK_REGISTRY_ACCESSOR("cache_requests", P_TavikShared_Get, CommitState,
                              "Return the count of value requested.",
                              PyLong_FromUnsignedLongLong(held->cacheRequests())),
    P_TAVIK_REGISTRY_ACCESSOR("cache_hits", P_TavikShared_Get, CommitState,
                              "Return the count of value return from the cache.",
                              PyLong_FromUnsignedLongLong(held->cacheHits())),
    P_TAVIK_REGISTRY_ACCESSOR("cache_hit_rate", P_TavikShared_Get, CommitState, "Return the cache hit rate.",
                              P_TavikWrapper::wrapFloat(held->cacheHitRate())),
    P_TAVIK_REGISTRY_ACCESSOR("cache_preload", P_TavikShared_Get, CommitState,
                              "Return the tuple time to get all documents.", cachePreload(held)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent data at a specific commit. Use the attachmentGetting\n"
    "interface to retrieve value by key from attachments.\n\nNote: Not directly instantiable.\n";

// Slot values are untyped pointers, hence the casts. The dealloc instance must name the same held
// type as tp_new and the size in t_spec, or the shared pointer inside the object would be
// destroyed as the wrong type.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<CommitState>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size covers the Python object header together with the shared pointer. Without
// Py_TPFLAGS_BASETYPE in the flags, Python code cannot subclass the type.
PyType_Spec t_spec = {"kqtavik.CommitState", sizeof(P_TavikShared<CommitState>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_CommitState

// The address of the type pointer goes along with the spec; argument parsing elsewhere, such as in
// the set_state method of CommitStore, checks against that pointer, so registration has to come
// before such calls.
bool P_Tavik_CommitState_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitState::t_spec, &P_Tavik_CommitState_Type);
}
