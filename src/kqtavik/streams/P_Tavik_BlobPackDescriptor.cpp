// kqtavik.BlobPackDescriptor: the named regions that a new kqtavik.BlobPack
// lays out.

#include "P_TavikBlob.h"

#include "Tavik_BlobPackDescriptor.h"

using Tavik::BlobPackDescriptor;

// Collects region definitions in a shared core object that BlobPack's constructor later takes as
// its argument. Python makes an empty descriptor, calls add_region for each region and then passes
// the descriptor on. Checks on names and counts beyond the argument types are left to the core,
// whose exceptions become Python errors.
P_TAVIK_DEFINE_SHARED(BlobPackDescriptor, Tavik::BlobPackDescriptor)

namespace P_Tavik_BlobPackDescriptor {

using P_TavikBlob::function;
using P_TavikBlob::Kwargs;

// Arguments are not looked at.
PyObject *tp_new(PyTypeObject *type, PyObject *, PyObject *) {
  try {
    return P_TavikValueScalar::allocate<BlobPackDescriptor>(type, BlobPackDescriptor::make());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// "O!" and "O&" each consume two C arguments, a type or converter and then an address, so the list
// after kws must keep this exact order. count has to stay an unsigned long long, the type whose
// address the converter is given.
PyObject *tp_m_add_region(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"name", "blob_layout", "count", nullptr};
  const char *name = nullptr;
  PyObject *layout = nullptr;
  unsigned long long count = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO!O&", const_cast<Kwargs>(kws), &name,
                                   P_Tavik_BlobLayout_Type, &layout, P_TavikUInt64_Argument, &count)) {
    return nullptr;
  }
  try {
    // count is a number of elements of the given layout, not of bytes.
    P_TavikShared_Get<BlobPackDescriptor>(self)->addRegion(name, P_TavikBlob::layoutOf(layout), count);
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"add_region", function(tp_m_add_region), METH_VARARGS | METH_KEYWORDS,
     "add_region($self, name, blob_layout, count)\n--\n\nAdd and named region, where count is the number of "
     "elements defined by\nblob_layout type."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "BlobPackDescriptor()\n--\n\nA class used to describe binary regions.";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<BlobPackDescriptor>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// No Py_TPFLAGS_BASETYPE is set, so Python code cannot subclass the descriptor.
PyType_Spec t_spec = {"kqtavik.BlobPackDescriptor", sizeof(P_TavikShared<BlobPackDescriptor>), 0,
                      Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_BlobPackDescriptor

bool P_Tavik_BlobPackDescriptor_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobPackDescriptor::t_spec, &P_Tavik_BlobPackDescriptor_Type);
}
