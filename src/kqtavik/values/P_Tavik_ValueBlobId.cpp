// kqtavik.ValueBlobId: an immutable blob id value, the content id of a blob
// and its layout.

#include "P_TavikValueScalar.h"

#include "Tavik_BlobLayout.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueIdentifier.h"

using Tavik::ValueBlobId;

// Builds blob ids from a layout and a blob, or parses them from text, and exposes them to Python
// as immutable values. Both routes end in ValueBlobId::make, and the methods then read the id
// through held. Registration also attaches the INVALID constant, which needs the finished type.
P_TAVIK_DEFINE_SHARED(ValueBlobId, Tavik::ValueBlobId)

namespace P_Tavik_ValueBlobId {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob_layout", "blob", nullptr};
  PyObject *layout = nullptr, *blob = nullptr;
  // The order matters: parsing fills layout and blob, and only then can their types be checked.
  // The || stops at the first failure, so the checks never see null pointers.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<char **>(kws), &layout, &blob) ||
      !P_TavikType_Argument(layout, P_Tavik_BlobLayout_Type, "kqtavik.BlobLayout", "blob_layout") ||
      !P_TavikType_Argument(blob, P_Tavik_ValueBlob_Type, "kqtavik.ValueBlob", "blob")) {
    return nullptr;
  }
  try {
    // The two getters differ because the wrappers do: the layout is read from a P_TavikCopy holder
    // and the blob from a P_TavikShared one. Both read the object as that holder, so the type
    // checks above must come first.
    Tavik::BlobId id(P_TavikCopy_Get<Tavik::BlobLayout>(layout),
                     P_TavikShared_Get<Tavik::ValueBlob>(blob)->value);
    return P_TavikValueScalar::allocate<ValueBlobId>(type, ValueBlobId::make(id));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_try_parse(PyObject *, PyObject *args, PyObject *kwargs) {
  return P_TavikValueScalar::tryParse<ValueBlobId, P_Tavik_ValueBlobId_New>(
      args, kwargs, [](const std::string &text) -> std::shared_ptr<ValueBlobId> {
        auto id = Tavik::BlobId::tryParse(text);
        // A null pointer reports text that is not an id, which Python sees as None rather than as
        // an exception.
        return id ? ValueBlobId::make(*id) : nullptr;
      });
}

PyObject *tp_m_is_valid(PyObject *self, PyObject *) {
  return PyBool_FromLong(P_TavikValueScalar::held<ValueBlobId>(self)->value.isValid());
}

PyObject *tp_m_encoded(PyObject *self, PyObject *) {
  try {
    // Wraps the bare id taken out of the value, not the value object itself.
    return P_TavikWrapper::wrapBlobId(P_TavikValueScalar::held<ValueBlobId>(self)->value);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueBlobId),
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueBlobId, ValueBlobId, "Return a blob_id or raise."),
    {"try_parse", P_TavikValueScalar::function(tp_m_try_parse), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "try_parse(string)\n--\n\nReturn a blob_id or None."},
    {"is_valid", tp_m_is_valid, METH_NOARGS,
     "is_valid($self)\n--\n\nReturn True if the value is not INVALID."},
    {"encoded", tp_m_encoded, METH_NOARGS, "encoded($self)\n--\n\nReturn a blob_id."},
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueBlobId),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "ValueBlobId(blob_layout, blob)\n--\n\nA class used to represent a value of type blob_id.\nThe "
    "uniq identifier is computed from the immutable content of the blob\nand the layout.";

// This type needs nothing beyond the shared scalar slots, so only the terminating entry follows
// them.
PyType_Slot t_slots[] = {P_TAVIK_VALUE_SCALAR_SLOTS(ValueBlobId, tp_doc), {0, nullptr}};
PyType_Spec t_spec = {"kqtavik.ValueBlobId", sizeof(P_TavikShared<ValueBlobId>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_ValueBlobId

bool P_Tavik_BlobId_AddObject(PyObject *module) {
  // The type must exist before the constant is made, since INVALID is both an instance of it and
  // an attribute on it. If adding the type fails, nothing more is attempted.
  if (!P_TavikType_Add(module, &P_Tavik_ValueBlobId::t_spec, &P_Tavik_ValueBlobId_Type)) {
    return false;
  }
  P_TavikValueScalar::setConstant(P_Tavik_ValueBlobId_Type, "INVALID",
                                  P_Tavik_ValueBlobId_New(ValueBlobId::Invalid()));
  return true;
}
