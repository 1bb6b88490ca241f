// kqtavik.FunctionPoolFunctions: the functions of a pool by name, as
// attributes and as subscripts.

#include "P_TavikRegistry.h"

#include "Tavik_Function.h"
#include "Tavik_FunctionPool.h"
#include "Tavik_FunctionPrototype.h"

#include <algorithm>
#include <string>
#include <vector>

// Lets Python look into a pool without changing it: attribute access and subscripting both take a
// str as UTF-8, pass it to the pool's query and wrap the function found. They differ on a miss,
// where attributes fall back to ordinary lookup and subscripts fail. The wrapper caches nothing,
// so length, names and lookups each ask the pool at the time of the call.
P_TAVIK_DEFINE_SHARED(FunctionPoolFunctions, const Tavik::FunctionPool)

namespace P_Tavik_FunctionPoolFunctions {

using P_TavikRegistry::guard;
using Tavik::FunctionPool;

const FunctionPool &held(PyObject *self) { return *P_TavikShared_Get<const FunctionPool>(self); }

// Catches for itself because a length slot signals failure with -1, where the object-returning
// slots give nullptr.
Py_ssize_t sq_length(PyObject *self) {
  try {
    return static_cast<Py_ssize_t>(held(self).functions().size());
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

// Functions of the pool come before the type's own attributes.
PyObject *tp_getattro(PyObject *self, PyObject *name) {
  if (!PyUnicode_Check(name)) {
    PyErr_Format(PyExc_TypeError, "attrib must be str, not %s", Py_TYPE(name)->tp_name);
    return nullptr;
  }
  // The text is cached in name and owned by it, so it is not freed here; a str with a lone
  // surrogate has no UTF-8 form and gives null with the error set.
  const char *text = PyUnicode_AsUTF8(name);
  if (text == nullptr) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    if (auto function = held(self).query(text)) {
      return P_Tavik_Function_New(std::move(function));
    }
    // If the type lacks the name too, this raises AttributeError, which hasattr and getattr with a
    // default rely on.
    return PyObject_GenericGetAttr(self, name);
  });
}

PyObject *mp_subscript(PyObject *self, PyObject *key) {
  if (!PyUnicode_Check(key)) {
    PyErr_Format(PyExc_TypeError, "key must be str, not %s", Py_TYPE(key)->tp_name);
    return nullptr;
  }
  const char *text = PyUnicode_AsUTF8(key);
  if (text == nullptr) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto function = held(self).query(text);
    if (!function) {
      // A missing name is a ValueError, so an except KeyError around the subscript does not catch
      // it.
      PyErr_Format(PyExc_ValueError, "'%s' is not a registered function", text);
      return nullptr;
    }
    return P_Tavik_Function_New(std::move(function));
  });
}

// Lists the pool's names alone, without the type's own attributes. In byte order "Z" (0x5A) comes
// before "a" (0x61).
PyObject *tp_m_dir(PyObject *self, PyObject *) {
  return guard([&] {
    std::vector<std::string> names;
    for (const auto &function : held(self).functions()) {
      names.push_back(function->prototype->name);
    }
    // Python orders str by code point, which for UTF-8 is byte order.
    std::sort(names.begin(), names.end());
    return P_TavikWrapper::wrapVectorOfString(names);
  });
}

PyMethodDef tp_methods[] = {
    {"__dir__", tp_m_dir, METH_NOARGS, "__dir__($self)\n--\n\nReturn the list of function's names."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent the functions of a pool.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<const FunctionPool>)},
    {Py_tp_getattro, reinterpret_cast<void *>(tp_getattro)},
    {Py_sq_length, reinterpret_cast<void *>(sq_length)},
    {Py_mp_subscript, reinterpret_cast<void *>(mp_subscript)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// Calling the type from Python raises TypeError; instances are made by C++ code that already has a
// pool.
PyType_Spec t_spec = {"kqtavik.FunctionPoolFunctions", sizeof(P_TavikShared<const FunctionPool>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_FunctionPoolFunctions

bool P_Tavik_FunctionPoolFunctions_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_FunctionPoolFunctions::t_spec, &P_Tavik_FunctionPoolFunctions_Type);
}
