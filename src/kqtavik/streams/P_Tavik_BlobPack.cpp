// kqtavik.BlobPack: several named regions in one blob, built from a
// descriptor or read from a packed blob, and looked up by name.

#include "P_TavikBlob.h"
#include "P_TavikWrapper.h"

#include "Tavik_BlobPack.h"
#include "Tavik_BlobPackDescriptor.h"
#include "Tavik_BlobPackRegion.h"
#include "Tavik_ValueBlob.h"

#include <string>

using Tavik::BlobPack;

// Gives Python a mapping-like view of the named regions in one blob. A pack is made from a
// descriptor or over an existing ValueBlob, and after that its regions are reached by name, listed
// in order or iterated as names. Subscripts and the in operator share lookUp, while check and
// query share one template that takes the name as a C string. Each region found is wrapped as a
// BlobPackRegion object, which does the actual reading and writing of bytes.
P_TAVIK_DEFINE_SHARED(BlobPack, Tavik::BlobPack)

namespace P_Tavik_BlobPack {

using P_TavikBlob::field;
using P_TavikBlob::function;
using P_TavikBlob::Kwargs;

const std::shared_ptr<BlobPack> &held(PyObject *self) { return P_TavikShared_Get<BlobPack>(self); }

// The descriptor is handed to the core as its shared pointer. BlobPack::make is overloaded, and
// the argument type picks between laying out a new blob here and reading a packed one in
// from_blob.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"descriptor", nullptr};
  PyObject *descriptor = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws),
                                   P_Tavik_BlobPackDescriptor_Type, &descriptor)) {
    return nullptr;
  }
  try {
    return P_TavikValueScalar::allocate<BlobPack>(
        type, BlobPack::make(P_TavikShared_Get<Tavik::BlobPackDescriptor>(descriptor)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The names of the regions, in order, as a new list.
PyObject *names(const BlobPack &pack) {
  // The list and its items are owned as in blob_infos: the guard holds the list until release, and
  // each SET_ITEM takes over one reference.
  const auto &regions = pack.regions();
  P_TavikSRef list(PyList_New(static_cast<Py_ssize_t>(regions.size())));
  if (!list) {
    return nullptr;
  }
  for (std::size_t i = 0; i < regions.size(); ++i) {
    PyObject *name = P_TavikWrapper::wrapString(regions[i]->name());
    if (name == nullptr) {
      return nullptr;
    }
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), name);
  }
  return list.release();
}

// Every call wraps the regions anew, so compare regions by name and not by Python identity. The
// local variable hides this function's own name inside the body.
PyObject *regions(const BlobPack &pack) {
  const auto &regions = pack.regions();
  P_TavikSRef list(PyList_New(static_cast<Py_ssize_t>(regions.size())));
  if (!list) {
    return nullptr;
  }
  for (std::size_t i = 0; i < regions.size(); ++i) {
    PyObject *region = P_Tavik_BlobPackItem_New(regions[i]);
    if (region == nullptr) {
      return nullptr;
    }
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), region);
  }
  return list.release();
}

// Iteration runs over a list of names made at this moment, so a pack iterates like a dict, giving
// names and not regions. The iterator keeps its own reference to the list, so the guard may let go
// of it on return.
PyObject *tp_iter(PyObject *self) {
  P_TavikSRef list(names(*held(self)));
  return list ? PyObject_GetIter(list.get()) : nullptr;
}

// Python also uses this for truth tests, so a pack with no regions is false.
Py_ssize_t mp_length(PyObject *self) { return static_cast<Py_ssize_t>(held(self)->regions().size()); }

// The region named by a str key, or null; false with the encoding error set
// when the key has no UTF-8 form.
bool lookUp(const BlobPack &pack, PyObject *key, std::shared_ptr<Tavik::BlobPackRegion> &region) {
  // Taking the size along keeps a name with an embedded null character whole. The bytes belong to
  // the str object and are not freed here. A lone surrogate is a case that has no UTF-8 form.
  Py_ssize_t size = 0;
  const char *bytes = PyUnicode_AsUTF8AndSize(key, &size);
  if (bytes == nullptr) {
    return false;
  }
  region = pack.query(std::string(bytes, static_cast<std::size_t>(size)));
  return true;
}

// Only names are accepted, so pack[0] raises a TypeError and is not read as a position. A name
// that is not in the pack raises a ValueError, not a KeyError.
PyObject *mp_subscript(PyObject *self, PyObject *key) {
  if (!PyUnicode_Check(key)) {
    PyErr_Format(PyExc_TypeError, "key must be str, not %s", Py_TYPE(key)->tp_name);
    return nullptr;
  }
  std::shared_ptr<Tavik::BlobPackRegion> region;
  if (!lookUp(*held(self), key, region)) {
    return nullptr;
  }
  // A null region after a successful lookUp means the name is unknown, and no Python error is set
  // yet, so it is raised here.
  if (!region) {
    PyErr_Format(PyExc_ValueError, "'%U' is not a registered item", key);
    return nullptr;
  }
  return P_Tavik_BlobPackItem_New(std::move(region));
}

// Returns 1, 0 or -1, where -1 tells Python that an error is set. A key that is not a str is
// simply absent and gives 0, unlike in a subscript, which raises.
int sq_contains(PyObject *self, PyObject *key) {
  if (!PyUnicode_Check(key)) {
    return 0;
  }
  std::shared_ptr<Tavik::BlobPackRegion> region;
  if (!lookUp(*held(self), key, region)) {
    return -1;
  }
  return region ? 1 : 0;
}

// check and query: the region of one "name" argument.
template <bool Check> PyObject *byName(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"name", nullptr};
  const char *name = nullptr;
  // The "s" format refuses names with an embedded null character, which a subscript would look up.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &name)) {
    return nullptr;
  }
  try {
    const BlobPack &pack = *held(self);
    // Check is fixed at compile time, so each table row gets its own function. An exception from
    // the core ends in the handler below, while a null region becomes None.
    auto region = Check ? pack.check(name) : pack.query(name);
    if (!region) {
      Py_RETURN_NONE;
    }
    return P_Tavik_BlobPackItem_New(std::move(region));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_from_blob(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob", nullptr};
  PyObject *blob = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_ValueBlob_Type,
                                   &blob)) {
    return nullptr;
  }
  try {
    // The pack is built on the very ValueBlob that was passed in, so its regions refer to that
    // blob and not to one made here.
    return P_Tavik_BlobPack_New(BlobPack::make(P_TavikShared_Get<Tavik::ValueBlob>(blob)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"blob", field<BlobPack, P_TavikBlob::sharedBlob<BlobPack>>, METH_NOARGS,
     "blob($self)\n--\n\nReturn the blob used to encode the blob pack."},
    {"regions", field<BlobPack, regions>, METH_NOARGS,
     "regions($self)\n--\n\nReturn a list of BlobPackItem."},
    {"check", function(byName<true>), METH_VARARGS | METH_KEYWORDS,
     "check($self, name)\n--\n\nReturn the BlobPackItem or raise."},
    {"query", function(byName<false>), METH_VARARGS | METH_KEYWORDS,
     "query($self, name)\n--\n\nReturn the BlobPackItem or None."},
    {"from_blob", function(tp_m_from_blob), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_blob(blob)\n--\n\nReturn a BlobPack from a blob or raise."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "BlobPack(descriptor)\n--\n\nA class used to implements memory regions in one blob.";

// Without Py_sq_contains the in operator would still work by iterating, but it would build the
// list of names and compare them one by one.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<BlobPack>)},
    {Py_tp_methods, tp_methods},
    {Py_tp_iter, reinterpret_cast<void *>(tp_iter)},
    {Py_mp_length, reinterpret_cast<void *>(mp_length)},
    {Py_mp_subscript, reinterpret_cast<void *>(mp_subscript)},
    {Py_sq_contains, reinterpret_cast<void *>(sq_contains)},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.BlobPack", sizeof(P_TavikShared<BlobPack>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_BlobPack

bool P_Tavik_BlobPack_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_BlobPack::t_spec, &P_Tavik_BlobPack_Type);
}
