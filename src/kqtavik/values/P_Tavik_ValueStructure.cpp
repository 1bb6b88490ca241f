// kqtavik.ValueStructure: the value of a structure type, its fields readable
// and writable as attributes. Field values are shared, not copied, both ways.

#include "P_TavikValueContainer.h"

#include "Tavik_TypeStructure.h"
#include "Tavik_ValueStructure.h"

#include <string>

P_TAVIK_DEFINE_SHARED(ValueStructure, Tavik::ValueStructure)

namespace P_Tavik_ValueStructure {

using Structure = Tavik::ValueStructure;
using P_TavikValueContainer::function;

const std::shared_ptr<Structure> &held(PyObject *self) { return P_TavikShared_Get<Structure>(self); }

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikValueContainer::construct<Structure, Tavik::TypeStructure>(
      type, args, kwargs, "type_structure", P_Tavik_TypeStructure_Type, "kqtavik.TypeStructure",
      P_Tavik_ValueStructure_Check, "P_Tavik_ValueStructure.tp_new",
      [](const std::shared_ptr<Tavik::TypeStructure> &t) { return Structure::make(t); },
      [](P_TavikDecoderContext &context, PyObject *object, const std::shared_ptr<Tavik::TypeStructure> &t) {
        return P_TavikDecoder::decodeStructure(context, object, t);
      });
}

// The field an attribute name names, or null with no error set for a name
// that is no field; false with TypeError (no str) or the interpreter's
// UnicodeEncodeError (no UTF-8 form) set: such a name is never looked up.
bool fieldOf(PyObject *self, PyObject *name, const Tavik::TypeStructureField **field) {
  *field = nullptr;
  if (!PyUnicode_Check(name)) {
    PyErr_Format(PyExc_TypeError, "attrib must be str, not %s", Py_TYPE(name)->tp_name);
    return false;
  }
  Py_ssize_t size = 0;
  const char *text = PyUnicode_AsUTF8AndSize(name, &size);
  if (text == nullptr) {
    return false;
  }
  *field = held(self)->typeStructure()->find(std::string(text, static_cast<size_t>(size)));
  return true;
}

// Whether the value of a field of type, wrapped or encoded, can change
// nothing in the structure: a field of such a type is read (it may share its
// stored default), every other is handed out through at(), which gives a
// field that shares its stored default a copy of its own first, so that a
// change reaches neither the registry nor another structure.
bool readOnlyField(const Tavik::TypeStructureField &field) {
  const Tavik::TypeCode code = field.type()->typeCode;
  return code <= Tavik::TypeCode::Blob || code == Tavik::TypeCode::Enumeration ||
         code == Tavik::TypeCode::Key;
}

std::shared_ptr<Tavik::Value> fieldValue(const std::shared_ptr<Structure> &structure,
                                         const Tavik::TypeStructureField &field) {
  // A value of a read-only kind has nothing to change: no wrapper of it can
  // reach the registry's default.
  return readOnlyField(field) ? std::const_pointer_cast<Tavik::Value>(structure->values()[field.index()])
                              : structure->at(field.name());
}

// Fields first: a field named like a method hides it on the instance.
PyObject *tp_getattro(PyObject *self, PyObject *name) {
  const Tavik::TypeStructureField *field = nullptr;
  if (!fieldOf(self, name, &field)) {
    return nullptr;
  }
  if (field == nullptr) {
    return PyObject_GenericGetAttr(self, name);
  }
  try {
    return P_TavikWrapper::wrapValueOrEncode(fieldValue(held(self), *field));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A field always holds a value: deleting one is refused and changes nothing.
int tp_setattro(PyObject *self, PyObject *name, PyObject *value) {
  const Tavik::TypeStructureField *field = nullptr;
  if (!fieldOf(self, name, &field)) {
    return -1;
  }
  if (field == nullptr) {
    return PyObject_GenericSetAttr(self, name, value);
  }
  const auto &structure = held(self);
  if (value == nullptr) {
    PyErr_Format(PyExc_AttributeError, "the field '%s' of structure '%s' cannot be deleted",
                 field->name().c_str(), structure->typeStructure()->representation().c_str());
    return -1;
  }
  try {
    structure->set(field->name(), P_TavikWrapper::checkValue(value, field->type()));
    return 0;
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

PyObject *tp_m_type_structure(PyObject *self, PyObject *) {
  return P_Tavik_TypeStructure_New(held(self)->typeStructure());
}

PyObject *tp_m_set(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"field_name", "value", nullptr};
  const char *name = nullptr;
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO", const_cast<char **>(kws), &name, &value)) {
    return nullptr;
  }
  try {
    const auto &structure = held(self);
    const auto *field = structure->typeStructure()->find(name);
    if (field == nullptr) {
      PyErr_Format(PyExc_IndexError, "field '%s' is not defined in structure '%s'.", name,
                   structure->typeStructure()->representation().c_str());
      return nullptr;
    }
    structure->set(field->name(), P_TavikWrapper::checkValue(value, field->type()));
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_at(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"field_name", "encoded", nullptr};
  const char *name = nullptr;
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|$p", const_cast<char **>(kws), &name, &encoded)) {
    return nullptr;
  }
  try {
    const auto &structure = held(self);
    const auto *field = structure->typeStructure()->find(name);
    if (field == nullptr) {
      return P_TavikValueContainer::element(structure->at(name), encoded != 0); // raises the type's error
    }
    return P_TavikValueContainer::element(fieldValue(structure, *field), encoded != 0);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The names every structure lists besides its fields.
const char *const DirNames[] = {"type", "representation", "description", "hash", "type_structure",
                                "cast", "copy",           "set",         "at"};

PyObject *tp_m___dir__(PyObject *self, PyObject *) {
  const auto &fields = held(self)->typeStructure()->fields();
  PyObject *list = PyList_New(0);
  if (list == nullptr) {
    return nullptr;
  }
  auto append = [list](const std::string &text) {
    PyObject *item = P_TavikWrapper::wrapString(text);
    if (item == nullptr) {
      return false;
    }
    int failed = PyList_Append(list, item);
    Py_DECREF(item);
    return failed == 0;
  };
  try {
    for (const char *name : DirNames) {
      if (!append(name)) {
        Py_DECREF(list);
        return nullptr;
      }
    }
    for (const auto &field : fields) {
      if (!append(field->name())) {
        Py_DECREF(list);
        return nullptr;
      }
    }
  } catch (...) {
    Py_DECREF(list);
    P_TavikError_Raise();
    return nullptr;
  }
  if (PyList_Sort(list) != 0) {
    Py_DECREF(list);
    return nullptr;
  }
  return list;
}

PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(Structure),
    {"type_structure", tp_m_type_structure, METH_NOARGS,
     "type_structure($self)\n--\n\nReturn the type struct."},
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(Structure, ValueStructure, "Return a struct or raise."),
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(Structure),
    {"set", function(tp_m_set), METH_VARARGS | METH_KEYWORDS,
     "set($self, field_name, value)\n--\n\nSet the value of the field."},
    {"at", function(tp_m_at), METH_VARARGS | METH_KEYWORDS,
     "at($self, field_name, *, encoded=True)\n--\n\nReturn the value of the field."},
    {"__dir__", tp_m___dir__, METH_NOARGS, "__dir__($self)\n--\n\nReturn the list of field's names."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "ValueStructure(type_structure [, initial_value])\n\nA class used to represent a value "
                      "of type struct.\nSeamless with a Python dict[str, object].\n\nOr use "
                      "Value.create(type_structure [, initial_value]).";

PyType_Slot t_slots[] = {
    P_TAVIK_VALUE_SCALAR_SLOTS(Structure, tp_doc),
    {Py_tp_getattro, reinterpret_cast<void *>(tp_getattro)},
    {Py_tp_setattro, reinterpret_cast<void *>(tp_setattro)},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.ValueStructure", sizeof(P_TavikShared<Structure>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_ValueStructure

bool P_Tavik_ValueStructure_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueStructure::t_spec, &P_Tavik_ValueStructure_Type);
}
