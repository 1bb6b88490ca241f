// kqtavik.ValueEnumeration: one case of an enumeration type, immutable.

#include "P_TavikDecoder.h"
#include "P_TavikValueScalar.h"

#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_ValueEnumeration.h"

// Binds one case of an enumeration type to Python. A value holds its type next to the case, so the
// name is read from the case while the index is asked of the type. Construction starts from
// nothing, from another wrapper or from an object to decode, and the three paths meet in one
// allocation; parsing looks a name up in the type instead. The enumeration type's own wrapper must
// be registered first, since both argument parsers check against it.
P_TAVIK_DEFINE_SHARED(ValueEnumeration, Tavik::ValueEnumeration)

namespace P_Tavik_ValueEnumeration {

using Enumeration = Tavik::ValueEnumeration;

// A wrapper of another enumeration type is refused before any decoding.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type_enumeration", "initial_value", nullptr};
  PyObject *typeObject = nullptr;
  PyObject *object = nullptr;
  // The O! format raises TypeError unless the first argument is an enumeration type wrapper, and
  // the unchecked access to its core object below relies on that. The parsed pointers are
  // borrowed.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!|O", const_cast<char **>(kws),
                                   P_Tavik_TypeEnumeration_Type, &typeObject, &object)) {
    return nullptr;
  }
  try {
    const auto &typeEnumeration = P_TavikShared_Get<Tavik::TypeEnumeration>(typeObject);
    std::shared_ptr<Enumeration> value;
    // An explicit None counts as a missing value: both make the value from the type alone, without
    // decoding.
    if (object == nullptr || object == Py_None) {
      value = Enumeration::make(typeEnumeration);
    } else if (P_Tavik_ValueEnumeration_Check(object)) {
      // The new wrapper shares the core object of the one passed in. As the value is immutable,
      // neither can see the other change.
      value = P_TavikShared_Get<Enumeration>(object);
      // The types are compared through sameType and not by pointer, so the test does not depend on
      // both values holding the same type object.
      if (!Tavik::TypeHelper::sameType(*value->typeEnumeration, *typeEnumeration)) {
        PyErr_Format(PyExc_TypeError, "expect type %s for initial_value, got %s",
                     typeEnumeration->representation().c_str(),
                     value->typeEnumeration->representation().c_str());
        return nullptr;
      }
    } else {
      P_TavikDecoderContext context("P_Tavik_ValueEnumeration.tp_new");
      value = P_TavikDecoder::decodeEnumeration(context, object, typeEnumeration);
    }
    return P_TavikValueScalar::allocate<Enumeration>(type, std::move(value));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_type_enumeration(PyObject *self, PyObject *) {
  return P_Tavik_TypeEnumeration_New(P_TavikValueScalar::held<Enumeration>(self)->typeEnumeration);
}

// The bare case name only; an unknown name gives None.
PyObject *tp_m_try_parse(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"string", "type_enumeration", nullptr};
  const char *text = nullptr;
  PyObject *typeObject = nullptr;
  // The s format takes a str and raises for None or for text with an embedded null character, so
  // those are errors and not a None result. The text pointer belongs to the argument.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO!", const_cast<char **>(kws), &text,
                                   P_Tavik_TypeEnumeration_Type, &typeObject)) {
    return nullptr;
  }
  try {
    const auto &typeEnumeration = P_TavikShared_Get<Tavik::TypeEnumeration>(typeObject);
    // The text is looked up as written: for a case a, 'a' is found, while '.a', a form the
    // constructor takes, is searched for with its dot.
    auto found = typeEnumeration->query(text);
    if (!found) {
      Py_RETURN_NONE;
    }
    return P_Tavik_ValueEnumeration_New(Enumeration::make(typeEnumeration, found));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_name(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikValueScalar::held<Enumeration>(self)->enumerationCase->name());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_index(PyObject *self, PyObject *) {
  try {
    const auto &value = P_TavikValueScalar::held<Enumeration>(self);
    // The case does not give its own position, so the type is asked for it. The uint8 wrapping
    // means an index lies between 0 and 255.
    return P_TavikWrapper::wrapUInt8(value->typeEnumeration->index(value->enumerationCase));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Entries with METH_KEYWORDS point to functions of three arguments, which the table's two-argument
// pointer type cannot hold directly; function adapts them. The flags must match each signature,
// because the interpreter picks its call by them.
PyMethodDef tp_methods[] = {
    {"type_code", P_TavikValueScalar::tp_m_type_code<Enumeration>, METH_NOARGS,
     "type_code($self)\n--\n\nReturn the type code."},
    {"type", P_TavikValueScalar::tp_m_type<Enumeration>, METH_NOARGS, "type($self)\n--\n\nReturn the type."},
    {"representation", P_TavikValueScalar::tp_m_representation<Enumeration>, METH_NOARGS,
     "representation($self)\n--\n\nReturn the representation."},
    {"description", P_TavikValueScalar::function(P_TavikValueScalar::tp_m_description<Enumeration>),
     METH_VARARGS | METH_KEYWORDS, "description($self, *, namespace=None)\n--\n\nReturn the description."},
    {"type_enumeration", tp_m_type_enumeration, METH_NOARGS,
     "type_enumeration($self)\n--\n\nReturn the type enum."},
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(Enumeration, ValueEnumeration, "Return an enum or raise."),
    {"try_parse", P_TavikValueScalar::function(tp_m_try_parse), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "try_parse(string, type_enumeration)\n--\n\nReturn an enum or None."},
    {"name", tp_m_name, METH_NOARGS, "name($self)\n--\n\nReturn the name of the enumeration case."},
    {"index", tp_m_index, METH_NOARGS, "index($self)\n--\n\nReturn the index."},
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(Enumeration),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "ValueEnumeration(type_enumeration [, initial_value])\n\nA class used to represent a value of type "
    "enum.\nSeamless with a Python str.\n\nOr use Value.create(type_enumeration [, initial_value]).\nIf the "
    "initial_value is not specified, the first enum case is used.\n\nThe string representation of an enum "
    "case "
    "start with a '.'.\nex: Value.create(type_enum_E, '.a') or Value.create(type_enum_E, 'E.a').";

PyType_Slot t_slots[] = {P_TAVIK_VALUE_SCALAR_SLOTS(Enumeration, tp_doc), {0, nullptr}};
PyType_Spec t_spec = {"kqtavik.ValueEnumeration", sizeof(P_TavikShared<Enumeration>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_ValueEnumeration

bool P_Tavik_ValueEnumeration_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueEnumeration::t_spec, &P_Tavik_ValueEnumeration_Type);
}
