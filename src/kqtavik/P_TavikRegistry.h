#pragma once

// The registry wrappers (Definitions, DefinitionsConst, DefinitionsCollector,
// DefinitionsExtendInfo, DefinitionsInspector, DefinitionsMapper) and the
// local function types (Function, FunctionPool, FunctionPoolFunctions,
// FunctionPrototype): their entry points for other wrappers, and what their
// files share.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Definitions.h"
#include "Tavik_UUId.h"

#include <Python.h>

#include <memory>
#include <set>
#include <type_traits>

namespace Tavik {
class DefinitionsCollector;
class DefinitionsInspector;
class DefinitionsMapper;
class Function;
class FunctionPool;
class FunctionPrototype;
} // namespace Tavik

P_TAVIK_DECLARE_SHARED(Definitions, Tavik::Definitions)
P_TAVIK_DECLARE_SHARED(DefinitionsCollector, Tavik::DefinitionsCollector)
P_TAVIK_DECLARE_SHARED(DefinitionsInspector, Tavik::DefinitionsInspector)
P_TAVIK_DECLARE_SHARED(DefinitionsMapper, Tavik::DefinitionsMapper)
// A copy wrapper of what Tavik::Definitions::extend added.
P_TAVIK_DECLARE_COPY(DefinitionsExtendInfo, Tavik::Definitions::ExtendInfo)
P_TAVIK_DECLARE_SHARED(Function, Tavik::Function)
// The entry point of host extensions, which reach it through the capsule of
// P_TavikHostApi.h.
P_TAVIK_DECLARE_SHARED(FunctionPool, const Tavik::FunctionPool)
P_TAVIK_DECLARE_SHARED(FunctionPoolFunctions, const Tavik::FunctionPool)
P_TAVIK_DECLARE_SHARED(FunctionPrototype, Tavik::FunctionPrototype)

// The instance test of kqtavik.DefinitionsConst under its historical name.
inline int P_TavikDefinitionsConst_Check(PyObject *object) { return P_Tavik_DefinitionsConst_Check(object); }

namespace P_TavikRegistry {

using Kwargs = char **;

template <class F> PyCFunction function(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// Runs body inside the module boundary: a core error becomes its Python exception.
template <class F> PyObject *guard(F &&body) {
  try {
    return body();
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The check of "O!" for a type object that may not be registered yet (null):
// false with TypeError "argument '<argument>' must be <name>, not <type>"
// for anything that is no instance, None included.
bool isArgument(PyObject *object, PyTypeObject *type, const char *name, const char *argument);

// The id set of a runtime-id method: a new Python set of kqtavik.ValueUUId.
inline PyObject *ids(const std::set<Tavik::UUId> &ids) {
  return guard([&] { return P_TavikWrapper::wrapSetOfUUId(ids); });
}

} // namespace P_TavikRegistry

// A method without arguments answering the id set that Expr gives from
// `held`, the core object of self of type Core (shared or copy wrapper: Get).
#define P_TAVIK_REGISTRY_IDS(Name, Get, Core, Expr, Doc)                                                     \
  {                                                                                                          \
    Name,                                                                                                    \
        [](PyObject *self, PyObject *) -> PyObject * {                                                       \
          const auto &held = Get<Core>(self);                                                                \
          return P_TavikRegistry::ids(Expr);                                                                 \
        },                                                                                                   \
        METH_NOARGS, Name "($self)\n--\n\n" Doc                                                              \
  }
