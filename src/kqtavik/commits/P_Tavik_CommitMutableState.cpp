// kqtavik.CommitMutableState: the changes a program records over a commit
// state, for a later commit.

#include "P_TavikCommit.h"

#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitState.h"
#include "Tavik_ValueProgram.h"

// Gives Python a constructor and a set of argument-free accessors around one shared core object.
// tp_new builds that core state from a CommitState argument; the accessors then wrap either
// something the state returns or, for the three interfaces, the held state itself. Those
// interfaces are therefore all made from the same shared pointer. The slots gather constructor,
// deallocator and methods into a spec, which P_Tavik_CommitMutableState_AddObject registers with
// the module.
P_TAVIK_DEFINE_SHARED(CommitMutableState, Tavik::CommitMutableState)

namespace P_Tavik_CommitMutableState {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::CommitMutableState;

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"commit_state", nullptr};
  PyObject *state = nullptr;
  // O! accepts only an instance of the type behind P_Tavik_CommitState_Type and raises TypeError
  // for anything else, None included. That pointer is read at call time, so CommitState has to be
  // registered before the first construction. The object stored in state is a borrowed reference
  // and needs no Py_DECREF.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_CommitState_Type,
                                   &state)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikRegistry::allocate<CommitMutableState>(
        type, CommitMutableState::make(P_TavikShared_Get<Tavik::CommitState>(state)));
  });
}

PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("commit_state", P_TavikShared_Get, CommitMutableState,
                              "Return the CommitState.", P_Tavik_CommitState_New(held->commitState())),
    P_TAVIK_REGISTRY_ACCESSOR("mutations", P_TavikShared_Get, CommitMutableState,
                              "Return the program for the current mutations.",
                              P_Tavik_ValueProgram_New(held->mutations())),
    P_TAVIK_REGISTRY_ACCESSOR("attachment_mutating", P_TavikShared_Get, CommitMutableState,
                              "Return the attachmentMutating interface.",
                              P_Tavik_AttachmentMutating_New(held)),
    P_TAVIK_REGISTRY_ACCESSOR("attachment_getting", P_TavikShared_Get, CommitMutableState,
                              "Return the AttachmentGetting interface.", P_Tavik_AttachmentGetting_New(held)),
    P_TAVIK_REGISTRY_ACCESSOR("commit_state_tracing", P_TavikShared_Get, CommitMutableState,
                              "Return the CommitStateTracing interface.",
                              P_Tavik_CommitStateTracing_New(held)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "CommitMutableState(commit_state)\n--\n\n"
                      "A class used to register the mutations of a value executed through the\n"
                      "attachmentMutating interface.";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<CommitMutableState>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The instance size must be that of the wrapper struct which tp_new allocates and
// P_TavikShared_Dealloc releases, so the template argument changes in all three places together.
// Without Py_TPFLAGS_BASETYPE, Python code cannot subclass the type.
PyType_Spec t_spec = {"kqtavik.CommitMutableState", sizeof(P_TavikShared<CommitMutableState>), 0,
                      Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_CommitMutableState

bool P_Tavik_CommitMutableState_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitMutableState::t_spec, &P_Tavik_CommitMutableState_Type);
}
