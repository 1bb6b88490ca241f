#pragma once

// What the module offers host extensions, the programs that build function
// pools whose bodies they implement. Two extension modules share no C
// symbol, so a host reaches these entry points through the table that the
// module publishes as the capsule "kqtavik._host_api". Host and module must
// be built from the same headers with the same compiler.

#include <Python.h>

#include <memory>

namespace Tavik {
class AttachmentFunctionPool;
class FunctionPool;
} // namespace Tavik

struct P_TavikHostApi {
  // A new kqtavik.FunctionPool sharing the pool; a null pool raises
  // ContainerErrors::unexpectedNullValue as kqtavik.TavikError.
  PyObject *(*functionPoolNew)(std::shared_ptr<const Tavik::FunctionPool> pool);
  // The same for a kqtavik.AttachmentFunctionPool.
  PyObject *(*attachmentFunctionPoolNew)(std::shared_ptr<const Tavik::AttachmentFunctionPool> pool);
};

inline constexpr const char *P_TavikHostApi_CapsuleName = "kqtavik._host_api";

// For a host: the module's table (importing kqtavik when needed), or null
// with the Python error set.
inline const P_TavikHostApi *P_TavikHostApi_Import() {
  return static_cast<const P_TavikHostApi *>(PyCapsule_Import(P_TavikHostApi_CapsuleName, 0));
}
