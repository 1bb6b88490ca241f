// kqtavik.BlobEncoderLayout: which typed value stands for one element of a
// blob layout; read-only, handed out by encoders and views.

#include "P_TavikBlob.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobEncoderLayout.h"

using Tavik::BlobEncoderLayout;

// Shows Python how the elements of a blob map to typed values, through getters that wrap the
// layout and the two types of a held core object. There is no setter, and the repr is the only
// slot this code adds to the common record spec.
P_TAVIK_DEFINE_SHARED(BlobEncoderLayout, Tavik::BlobEncoderLayout)

namespace P_Tavik_BlobEncoderLayout {

using P_TavikBlob::field;

// A representation of float-3 is shown as 'float-3', quotes included. The string building can
// throw, so it stays inside the try.
PyObject *tp_repr(PyObject *self) {
  try {
    return P_TavikWrapper::wrapString(
        "'" + P_TavikShared_Get<BlobEncoderLayout>(self)->blobLayout().representation() + "'");
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// type is the one that BlobEncoder's write converts values against; element_type is a separate
// query of the core.
PyMethodDef tp_methods[] = {
    {"blob_layout", field<BlobEncoderLayout, P_TavikBlob::layoutCopy<BlobEncoderLayout>>, METH_NOARGS,
     "blob_layout($self)\n--\n\nReturn the layout."},
    {"element_type",
     field<BlobEncoderLayout,
           [](const BlobEncoderLayout &l) { return P_TavikWrapper::wrapType(l.elementType()); }>,
     METH_NOARGS, "element_type($self)\n--\n\nReturn the type of the element."},
    {"type",
     field<BlobEncoderLayout, [](const BlobEncoderLayout &l) { return P_TavikWrapper::wrapType(l.type()); }>,
     METH_NOARGS, "type($self)\n--\n\nReturn the type of the value for an element."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent the layout of one element. The blob is interpreted as\nan immutable "
    "vector<blob_layout>.\n\nNote: Not directly instantiable.\n";

// The repr slot travels as an extra argument of the macro, together with the comma that follows
// it.
P_TAVIK_BLOB_RECORD_SPEC(BlobEncoderLayout, BlobEncoderLayout, tp_doc,
                         {Py_tp_repr, reinterpret_cast<void *>(tp_repr)}, )

} // namespace P_Tavik_BlobEncoderLayout

bool P_Tavik_BlobEncoderLayout_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobEncoderLayout::t_spec, &P_Tavik_BlobEncoderLayout_Type);
}
