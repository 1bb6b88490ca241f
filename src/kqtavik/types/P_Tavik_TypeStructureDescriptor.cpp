// kqtavik.TypeStructureDescriptor: the fields of a structure as Python code
// declares them, from which a registry makes the structure type.

#include "P_TavikCommit.h"
#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeStructure.h"
#include "Tavik_Value.h"

P_TAVIK_DEFINE_SHARED(TypeStructureDescriptor, Tavik::TypeStructureDescriptor)

namespace P_Tavik_TypeStructureDescriptor {

using Descriptor = Tavik::TypeStructureDescriptor;

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"name", "documentation", nullptr};
  const char *name = nullptr;
  const char *documentation = "";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|$s", const_cast<char **>(kws), &name, &documentation)) {
    return nullptr;
  }
  return P_TavikTypeConstructed::construct<Descriptor>(type,
                                                       [&] { return Descriptor::make(name, documentation); });
}

PyObject *tp_m_description(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikShared_Get<Descriptor>(self)->description());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_repr(PyObject *self) { return tp_m_description(self, nullptr); }

PyObject *tp_m_name(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikShared_Get<Descriptor>(self)->name());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_documentation(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikShared_Get<Descriptor>(self)->documentation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A value wrapper gives a field typed by its value with a copy of it as the
// default; a type wrapper a field without default; native objects are refused.
PyObject *tp_m_add_field(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"field_name", "type_or_value", "documentation", nullptr};
  const char *name = nullptr;
  PyObject *object = nullptr;
  const char *documentation = "";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO|s", const_cast<char **>(kws), &name, &object,
                                   &documentation)) {
    return nullptr;
  }
  try {
    const auto &descriptor = P_TavikShared_Get<Descriptor>(self);
    if (auto value = P_TavikWrapper::queryUnwrapValue(object)) {
      // The registry seals the blobs of the default it keeps; one that a
      // writable view still reaches goes in with bytes of its own, as into a
      // store, so that the view goes on writing into the caller's blob only.
      std::shared_ptr<const Tavik::Value> given = value;
      if (auto own = P_TavikCommit::takeIn(given)) {
        given = std::move(own);
      }
      descriptor->addField(name, given, documentation);
      Py_RETURN_NONE;
    }
    auto type = P_TavikWrapper::unwrapTypeOrPyErr(object);
    if (!type) {
      return nullptr;
    }
    descriptor->addField(name, std::move(type), documentation);
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_fields(PyObject *self, PyObject *) {
  return P_TavikTypeConstructed::listOf(P_TavikShared_Get<Descriptor>(self)->fields(),
                                        [](const auto &f) { return P_Tavik_TypeStructureField_New(f); });
}

PyMethodDef tp_methods[] = {
    {"name", tp_m_name, METH_NOARGS, "name($self)\n--\n\nReturn the name."},
    {"documentation", tp_m_documentation, METH_NOARGS,
     "documentation($self)\n--\n\nReturn the documentation."},
    {"add_field", P_TavikTypeConstructed::function(tp_m_add_field), METH_VARARGS | METH_KEYWORDS,
     "add_field($self, field_name, type_or_value, documentation=None)\n--\n\nAdd a field where the type is "
     "specified or deducted from the value."},
    {"fields", tp_m_fields, METH_NOARGS, "fields($self)\n--\n\nReturn the list of fields."},
    {"description", tp_m_description, METH_NOARGS, "description($self)\n--\n\nReturn the description."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "TypeStructureDescriptor(name, *, documentation=None)\n--\n\nA class used to describe the "
    "fields of a struct.";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Descriptor>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.TypeStructureDescriptor", sizeof(P_TavikShared<Descriptor>), 0,
                      Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_TypeStructureDescriptor

bool P_Tavik_TypeStructureDescriptor_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_TypeStructureDescriptor::t_spec,
                         &P_Tavik_TypeStructureDescriptor_Type);
}
