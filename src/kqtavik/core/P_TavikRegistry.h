#pragma once

// The registry wrappers (Definitions, DefinitionsConst, DefinitionsCollector,
// DefinitionsExtendInfo, DefinitionsInspector, DefinitionsMapper) and the
// local function types (Function, FunctionPool, FunctionPoolFunctions,
// FunctionPrototype): their entry points for other wrappers, and what their
// files share.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikValueScalar.h"
#include "P_TavikWrapper.h"

#include "Tavik_Definitions.h"
#include "Tavik_UUId.h"

#include <Python.h>

#include <memory>
#include <set>
#include <type_traits>

namespace Tavik {
class StreamCodecInstancing;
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

// The codec of a keyword-only "stream_codec_instancing": the process-wide
// "StreamTokenBinary" codec when absent (null object); false with TypeError
// set for anything but a kqtavik.StreamCodecInstancing.
bool codecArgument(PyObject *object, std::shared_ptr<Tavik::StreamCodecInstancing> &codec);

// A new instance of type over the core object (a constructor's allocation).
using P_TavikValueScalar::allocate;

// The six comparisons of a value type with < and ==, as a Python bool.
template <class T> PyObject *compare(const T &a, const T &b, int op) {
  bool result = false;
  switch (op) {
  case Py_LT: result = a < b; break;
  case Py_LE: result = a < b || a == b; break;
  case Py_EQ: result = a == b; break;
  case Py_NE: result = !(a == b); break;
  case Py_GT: result = b < a; break;
  case Py_GE: result = b < a || a == b; break;
  }
  return PyBool_FromLong(result);
}

} // namespace P_TavikRegistry

// A method without arguments answering its last arguments, an expression of `held`, the
// core object of self as Get<Core> gives it (P_TavikShared_Get: the shared
// pointer; P_TavikCopy_Get: the copy). Core errors are translated.
#define P_TAVIK_REGISTRY_ACCESSOR(Name, Get, Core, Doc, ...)                                                 \
  {                                                                                                          \
    Name,                                                                                                    \
        [](PyObject *self, PyObject *) -> PyObject * {                                                       \
          return P_TavikRegistry::guard([&]() -> PyObject * {                                                \
            const auto &held = Get<Core>(self);                                                              \
            return __VA_ARGS__;                                                                              \
          });                                                                                                \
        },                                                                                                   \
        METH_NOARGS, Name "($self)\n--\n\n" Doc                                                              \
  }

// The same for a set of runtime ids: a new Python set of kqtavik.ValueUUId.
#define P_TAVIK_REGISTRY_IDS(Name, Get, Core, Doc, Ids)                                                      \
  P_TAVIK_REGISTRY_ACCESSOR(Name, Get, Core, Doc, P_TavikWrapper::wrapSetOfUUId(Ids))
