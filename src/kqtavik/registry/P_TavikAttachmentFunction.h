#pragma once

// The attachment functions and their pools (AttachmentGettingFunction,
// AttachmentMutatingFunction, AttachmentFunctionPool,
// AttachmentFunctionPoolFunctions): their entry points for other wrappers,
// and what the two function kinds share.

#include "P_TavikRegistry.h"

#include <Python.h>

#include <memory>
#include <string>

namespace Tavik {
class AttachmentFunction;
class AttachmentFunctionPool;
} // namespace Tavik

// The entry point of host extensions, which reach it through the capsule of
// P_TavikHostApi.h.
P_TAVIK_DECLARE_SHARED(AttachmentFunctionPool, const Tavik::AttachmentFunctionPool)
P_TAVIK_DECLARE_SHARED(AttachmentFunctionPoolFunctions, const Tavik::AttachmentFunctionPool)

namespace P_TavikAttachmentFunction {

// The representation, then a line break and the documentation when it is
// not empty.
std::string text(const Tavik::AttachmentFunction &function);

// The checks of a call before its first argument is looked at: false with
// TypeError "<representation>: takes <n + 1> argument(s) but <m> were given"
// when args does not hold the store and one item per parameter.
bool checkCount(const Tavik::AttachmentFunction &function, PyObject *args);

// The items after the first, converted against the prototype under
// "call.<name>.argument.<parameter>"; throws the decoder's error.
std::vector<std::shared_ptr<Tavik::Value>> arguments(const Tavik::AttachmentFunction &function,
                                                     PyObject *args);

} // namespace P_TavikAttachmentFunction

// The members the two kinds share: prototype() and documentation(), over
// the core function of self as P_TavikShared_Get<Core> gives it.
#define P_TAVIK_ATTACHMENT_FUNCTION_METHODS(Core)                                                            \
  P_TAVIK_REGISTRY_ACCESSOR("prototype", P_TavikShared_Get, Core, "Return the prototype.",                   \
                            P_Tavik_FunctionPrototype_New(held->prototype)),                                 \
      P_TAVIK_REGISTRY_ACCESSOR("documentation", P_TavikShared_Get, Core, "Return the documentation.",       \
                                P_TavikWrapper::wrapString(held->documentation)),                            \
  {                                                                                                          \
    nullptr, nullptr, 0, nullptr                                                                             \
  }
