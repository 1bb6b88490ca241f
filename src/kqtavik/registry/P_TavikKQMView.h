#pragma once

// The read-only views of the KQM tools (the builder's parts, the parse report
// and its errors, the model's elements, literals and type nodes): each a
// shared wrapper over one immutable core object, not instantiable, with a
// docstring, a deallocator, an optional repr and a table of accessors. A view
// type file defines its accessor table `tp_methods` in namespace
// P_Tavik_<X> and then states the type with P_TAVIK_KQM_VIEW.

#include "P_TavikObject.h"
#include "P_TavikRegistry.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_KQMType.h"

#include <Python.h>

#include <memory>
#include <vector>

namespace Tavik {
class KQMBuilder;
class KQMBuilderPart;
class KQMDefinitionsInspector;
class KQMParseError;
class KQMParseReport;
} // namespace Tavik

P_TAVIK_DECLARE_SHARED(KQMBuilder, Tavik::KQMBuilder)
P_TAVIK_DECLARE_SHARED(KQMBuilderPart, Tavik::KQMBuilderPart)
P_TAVIK_DECLARE_SHARED(KQMParseReport, Tavik::KQMParseReport)
P_TAVIK_DECLARE_SHARED(KQMParseError, Tavik::KQMParseError)
P_TAVIK_DECLARE_SHARED(KQMDefinitions, const Tavik::KQMDefinitions)
P_TAVIK_DECLARE_SHARED(KQMDefinitionsInspector, Tavik::KQMDefinitionsInspector)

P_TAVIK_DECLARE_SHARED(KQMConcept, Tavik::KQMConcept)
P_TAVIK_DECLARE_SHARED(KQMClub, Tavik::KQMClub)
P_TAVIK_DECLARE_SHARED(KQMEnumeration, Tavik::KQMEnumeration)
P_TAVIK_DECLARE_SHARED(KQMEnumerationCase, Tavik::KQMEnumerationCase)
P_TAVIK_DECLARE_SHARED(KQMStructure, Tavik::KQMStructure)
P_TAVIK_DECLARE_SHARED(KQMStructureField, Tavik::KQMStructureField)
P_TAVIK_DECLARE_SHARED(KQMAttachment, Tavik::KQMAttachment)
P_TAVIK_DECLARE_SHARED(KQMFunctionPool, Tavik::KQMFunctionPool)
P_TAVIK_DECLARE_SHARED(KQMFunction, Tavik::KQMFunction)
P_TAVIK_DECLARE_SHARED(KQMAttachmentFunctionPool, Tavik::KQMAttachmentFunctionPool)
P_TAVIK_DECLARE_SHARED(KQMAttachmentFunction, Tavik::KQMAttachmentFunction)
P_TAVIK_DECLARE_SHARED(KQMFunctionPrototype, Tavik::KQMFunctionPrototype)
P_TAVIK_DECLARE_SHARED(KQMLiteralList, Tavik::KQMLiteralList)
P_TAVIK_DECLARE_SHARED(KQMLiteralValue, Tavik::KQMLiteralValue)

P_TAVIK_DECLARE_SHARED(KQMTypeKey, Tavik::KQMTypeKey)
P_TAVIK_DECLARE_SHARED(KQMTypeMap, Tavik::KQMTypeMap)
P_TAVIK_DECLARE_SHARED(KQMTypeMat, Tavik::KQMTypeMat)
P_TAVIK_DECLARE_SHARED(KQMTypeOptional, Tavik::KQMTypeOptional)
P_TAVIK_DECLARE_SHARED(KQMTypeReference, Tavik::KQMTypeReference)
P_TAVIK_DECLARE_SHARED(KQMTypeSet, Tavik::KQMTypeSet)
P_TAVIK_DECLARE_SHARED(KQMTypeTuple, Tavik::KQMTypeTuple)
P_TAVIK_DECLARE_SHARED(KQMTypeVariant, Tavik::KQMTypeVariant)
P_TAVIK_DECLARE_SHARED(KQMTypeVec, Tavik::KQMTypeVec)
P_TAVIK_DECLARE_SHARED(KQMTypeVector, Tavik::KQMTypeVector)
P_TAVIK_DECLARE_SHARED(KQMTypeXArray, Tavik::KQMTypeXArray)

// The instance test of kqtavik.KQMEnumeration under its historical name.
inline int P_TavikKQMEnumeration_Check(PyObject *object) { return P_Tavik_KQMEnumeration_Check(object); }

namespace P_TavikKQMView {

// tp_repr of a view: the core object's representation() as a str.
template <class Core> PyObject *repr(PyObject *self) {
  return P_TavikRegistry::guard(
      [&]() { return P_TavikWrapper::wrapString(P_TavikShared_Get<Core>(self)->representation()); });
}

// A new list with one element made by wrap per item, in order.
template <class T, class F> PyObject *list(const std::vector<T> &items, F wrap) {
  PyObject *result = PyList_New(static_cast<Py_ssize_t>(items.size()));
  if (result == nullptr) {
    return nullptr;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    PyObject *item = wrap(items[i]);
    if (item == nullptr) {
      Py_DECREF(result);
      return nullptr;
    }
    PyList_SET_ITEM(result, static_cast<Py_ssize_t>(i), item);
  }
  return result;
}

// A new kqtavik.KQMTypeReference over the reference, or None for a null one.
PyObject *reference(const std::shared_ptr<Tavik::KQMTypeReference> &reference);
// A field's default: the literal's view, or None when the field has none (a
// None literal).
PyObject *defaultValue(const std::shared_ptr<Tavik::KQMLiteral> &literal);
// A prototype's parameters: a list of (name, type view) tuples.
PyObject *parameters(const std::vector<Tavik::KQMFunctionPrototype::Parameter> &parameters);

// The repr slot of a view type: none for nullptr.
inline int reprSlot(std::nullptr_t) { return 0; }
inline int reprSlot(reprfunc) { return Py_tp_repr; }
inline void *reprFunction(std::nullptr_t) { return nullptr; }
inline void *reprFunction(reprfunc f) { return reinterpret_cast<void *>(f); }

// The registrar's common part for a view type.
bool add(PyObject *module, PyType_Spec *spec, PyTypeObject **type);

} // namespace P_TavikKQMView

// A view accessor without arguments: `held` is the shared core object.
#define P_TAVIK_KQM_ACCESSOR(Name, Core, Doc, ...)                                                           \
  P_TAVIK_REGISTRY_ACCESSOR(Name, P_TavikShared_Get, Core, Doc, __VA_ARGS__)

// The view type kqtavik.X over Core: defines P_Tavik_X_Type, _New, _Check and
// _AddObject from the accessor table P_Tavik_X::tp_methods; Repr is the tp_repr
// function or nullptr.
#define P_TAVIK_KQM_VIEW(X, Core, Doc, Repr)                                                                 \
  P_TAVIK_DEFINE_SHARED(X, Core)                                                                             \
  namespace P_Tavik_##X {                                                                                    \
    PyType_Slot t_slots[] = {                                                                                \
        {Py_tp_doc, const_cast<char *>(Doc)},                                                                \
        {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Core>)},                              \
        {Py_tp_methods, tp_methods},                                                                         \
        {P_TavikKQMView::reprSlot(Repr), P_TavikKQMView::reprFunction(Repr)},                                \
        {0, nullptr},                                                                                        \
    };                                                                                                       \
    PyType_Spec t_spec = {"kqtavik." #X, sizeof(P_TavikShared<Core>), 0,                                     \
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};                  \
  }                                                                                                          \
  bool P_Tavik_##X##_AddObject(PyObject *module) {                                                           \
    return P_TavikKQMView::add(module, &P_Tavik_##X::t_spec, &P_Tavik_##X##_Type);                           \
  }

#define P_TAVIK_KQM_NOTE "\n\nNote: Not directly instantiable.\n"
