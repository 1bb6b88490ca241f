#pragma once

// The constants that DefinitionsConst.inject publishes into the main module,
// one per definition, and that discard deletes again.

#include <Python.h>

#include <memory>

namespace Tavik {
class Definitions;
} // namespace Tavik

// Each answers None, or null with a Python error set (the main module could
// not be had, a constant could not be built; those set before stay).
PyObject *P_TavikDefinitionsConstants_Inject(const std::shared_ptr<const Tavik::Definitions> &definitions);
PyObject *P_TavikDefinitionsConstants_Discard(const std::shared_ptr<const Tavik::Definitions> &definitions);
