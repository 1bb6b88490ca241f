// kqtavik.ValueCommitId: an immutable commit id value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueIdentifier.h"

using Tavik::ValueCommitId;

// Binds the commit id value to Python on top of the scalar helpers that do the shared work.
// Construction and parsing hand those helpers small lambdas, while the validity test and the hex
// text read the wrapped value directly. The tables at the end tie the functions to a type object,
// which P_Tavik_ValueCommitId_AddObject creates and stores; it has to run before a wrapper can be
// made.
P_TAVIK_DEFINE_SHARED(ValueCommitId, Tavik::ValueCommitId)

namespace P_Tavik_ValueCommitId {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikValueScalar::construct<ValueCommitId>(
      type, args, kwargs, "initial_value", "P_Tavik_ValueCommitId.tp_new", true,
      [](P_TavikDecoderContext &context, PyObject *object) {
        return P_TavikDecoderHelper::decodeCommitId(context, object);
      },
      [] { return ValueCommitId::Invalid(); });
}

PyObject *tp_m_try_parse(PyObject *, PyObject *args, PyObject *kwargs) {
  return P_TavikValueScalar::tryParse<ValueCommitId, P_Tavik_ValueCommitId_New>(
      args, kwargs, [](const std::string &text) -> std::shared_ptr<ValueCommitId> {
        auto id = Tavik::CommitId::tryParse(text);
        // An empty parse result becomes a null pointer, the sign for no value, so bad text ends as
        // None instead of an exception.
        return id ? ValueCommitId::make(*id) : nullptr;
      });
}

PyObject *tp_m_is_valid(PyObject *self, PyObject *) {
  return PyBool_FromLong(P_TavikValueScalar::held<ValueCommitId>(self)->value.isValid());
}

PyObject *tp_m_encoded(PyObject *self, PyObject *) {
  try {
    // Building the text allocates and may throw, and a C++ exception must not unwind into the
    // interpreter's C frames.
    return P_TavikWrapper::wrapString(P_TavikValueScalar::held<ValueCommitId>(self)->value.hexString());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueCommitId),
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueCommitId, ValueCommitId, "Return a commit_id or raise."),
    {"try_parse", P_TavikValueScalar::function(tp_m_try_parse), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "try_parse(string)\n--\n\nReturn a commit_id or None."},
    {"is_valid", tp_m_is_valid, METH_NOARGS,
     "is_valid($self)\n--\n\nReturn True if the CommitId is not INVALID."},
    {"encoded", tp_m_encoded, METH_NOARGS, "encoded($self)\n--\n\nReturn a Python str."},
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueCommitId),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "ValueCommitId(initial_value=None)\n--\n\nA class used to represent a value of type "
                      "commit_id.\n\nUse the static factory method try_parse(...).\n\nOr use "
                      "Value.create(Type.COMMIT_ID [, initial_value]).";

PyType_Slot t_slots[] = {P_TAVIK_VALUE_SCALAR_SLOTS(ValueCommitId, tp_doc), {0, nullptr}};
PyType_Spec t_spec = {"kqtavik.ValueCommitId", sizeof(P_TavikShared<ValueCommitId>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_ValueCommitId

bool P_Tavik_ValueCommitId_AddObject(PyObject *module) {
  if (!P_TavikType_Add(module, &P_Tavik_ValueCommitId::t_spec, &P_Tavik_ValueCommitId_Type)) {
    return false;
  }
  // The constant is itself an instance of the type, so it can be made only after the type has been
  // added.
  P_TavikValueScalar::setConstant(P_Tavik_ValueCommitId_Type, "INVALID",
                                  P_Tavik_ValueCommitId_New(ValueCommitId::Invalid()));
  return true;
}
