// kqtavik.AttachmentMutatingFunction: a function of a host that may change a
// document store, called with the store's mutating interface and its typed
// arguments.

#include "P_TavikAttachmentFunction.h"
#include "P_TavikCommit.h"

#include "Tavik_AttachmentFunction.h"
#include "Tavik_AttachmentMutating.h"
#include "Tavik_Value.h"

// Makes a host function that may change a document store callable from Python. A call checks the
// argument count, then that the first argument is a mutating interface, then converts the
// arguments, and only then runs the function and wraps its result. Python cannot create such an
// object itself; it receives one from C++.
P_TAVIK_DEFINE_SHARED(AttachmentMutatingFunction, Tavik::AttachmentMutatingFunction)

namespace P_Tavik_AttachmentMutatingFunction {

using P_TavikRegistry::guard;
using Tavik::AttachmentMutatingFunction;

const AttachmentMutatingFunction &held(PyObject *self) {
  return *P_TavikShared_Get<AttachmentMutatingFunction>(self);
}

PyObject *tp_repr(PyObject *self) {
  return guard([&] { return P_TavikWrapper::wrapString(P_TavikAttachmentFunction::text(held(self))); });
}

// Keyword arguments are not looked at.
PyObject *tp_call(PyObject *self, PyObject *args, PyObject *) {
  return guard([&]() -> PyObject * {
    const AttachmentMutatingFunction &function = held(self);
    // Has to come first: PyTuple_GET_ITEM below checks no bounds. The Python error is expected to
    // be set when this fails, as null is returned directly.
    if (!P_TavikAttachmentFunction::checkCount(function, args)) {
      return nullptr;
    }
    PyObject *first = PyTuple_GET_ITEM(args, 0);
    // Tested by hand so that the message can name the function by its representation.
    if (!P_Tavik_AttachmentMutating_Check(first)) {
      PyErr_Format(PyExc_TypeError, "%s: arg one must be attachmentMutating",
                   function.representation().c_str());
      return nullptr;
    }
    auto arguments = P_TavikAttachmentFunction::arguments(function, args);
    // Passes the store the wrapper holds at this moment. For a wrapper whose dispatch has ended,
    // that is the Ended store, so the function can read but its changes are refused.
    return P_TavikWrapper::wrapValueOrEncode(
        function.call(P_TavikShared_Get<Tavik::AttachmentMutating>(first), arguments));
  });
}

PyMethodDef tp_methods[] = {P_TAVIK_ATTACHMENT_FUNCTION_METHODS(AttachmentMutatingFunction)};

const char tp_doc[] = "A class used to call a mutable function.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<AttachmentMutatingFunction>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_call, reinterpret_cast<void *>(tp_call)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size must be that of the shared holder, which the dealloc slot releases. Disallowing
// instantiation leaves the type without a constructor, so no object with an unset holder can come
// from Python.
PyType_Spec t_spec = {"kqtavik.AttachmentMutatingFunction", sizeof(P_TavikShared<AttachmentMutatingFunction>),
                      0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_AttachmentMutatingFunction

bool P_Tavik_AttachmentMutatingFunction_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_AttachmentMutatingFunction::t_spec,
                         &P_Tavik_AttachmentMutatingFunction_Type);
}
