// kqtavik.Hashing: the algorithm-neutral view of a hasher, which the digest
// methods of other types take. It shares the hasher, and so its running
// state, with the concrete wrapper that handed it out.

#include "P_TavikHasher.h"

P_TAVIK_DEFINE_SHARED(Hashing, Tavik::Hashing)

namespace P_Tavik_Hashing {

PyMethodDef tp_methods[] = {
    P_TAVIK_HASHER_METHODS(Tavik::Hashing, "Return the digest in hexadecimal."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "An interface to abstract a hasher.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Tavik::Hashing>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.Hashing", sizeof(P_TavikShared<Tavik::Hashing>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_Hashing

bool P_Tavik_Hashing_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_Hashing::t_spec, &P_Tavik_Hashing_Type);
}
