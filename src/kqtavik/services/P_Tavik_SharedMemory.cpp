// kqtavik.SharedMemory: a named POSIX shared memory region, mapped in this
// process, made by the static methods create and open. The shared-memory
// sources and sinks share its core region.

#include "P_TavikServerTypes.h"

#include "Tavik_SharedMemory.h"

using Tavik::SharedMemory;

// The core type given here has to match the one held() asks for below, since the wrapper's pointer
// is read back as that type without a conversion.
P_TAVIK_DEFINE_SHARED(SharedMemory, Tavik::SharedMemory)

namespace P_Tavik_SharedMemory {

// name and size ("sK"), then make(name, size) as a new wrapper.
template <std::shared_ptr<SharedMemory> (*Make)(const std::string &, uint64_t)>
PyObject *m_region(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"name", "size", nullptr};
  const char *name = nullptr;
  unsigned long long size = 0;
  // The "s" format refuses None and any string with an embedded NUL, and yields a pointer into the
  // Python string that is valid only while the arguments live. "O&" hands the second argument and
  // &size to the converter.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO&", const_cast<char **>(kws), &name,
                                   P_TavikUInt64_Argument, &size)) {
    return nullptr;
  }
  try {
    return P_Tavik_SharedMemory_New(Make(name, size));
  } catch (...) {
    // A C++ exception must not unwind through the interpreter's C frames, so it becomes a Python
    // error here and null reports it.
    P_TavikError_Raise();
    return nullptr;
  }
}

// Returns a reference into the wrapper, without taking a share of the region. It is valid only
// while self lives, which the running method call ensures.
const std::shared_ptr<SharedMemory> &held(PyObject *self) { return P_TavikShared_Get<SharedMemory>(self); }

PyObject *tp_m_name(PyObject *self, PyObject *) { return P_TavikWrapper::wrapString(held(self)->name()); }
// The length of the mapping, which open keeps within the region's own.
PyObject *tp_m_size(PyObject *self, PyObject *) { return P_TavikWrapper::wrapUInt64(held(self)->size()); }
PyObject *tp_m_fd(PyObject *self, PyObject *) { return PyLong_FromLong(held(self)->fd()); }
PyObject *tp_m_address(PyObject *self, PyObject *) {
  // The address leaves as a plain integer, which keeps nothing alive: Python code has to hold on
  // to the region for as long as it uses the number.
  return PyLong_FromUnsignedLongLong(reinterpret_cast<uintptr_t>(held(self)->address()));
}

// METH_STATIC makes Python pass null as the first argument, which is why m_region leaves it
// unnamed and must not use it. The all-null row ends the table.
PyMethodDef tp_methods[] = {
    {"create", P_TavikStreamTypes::function(m_region<SharedMemory::create>),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC, "create(name, size)\n--\n\nCreate a shared memory segment."},
    {"open", P_TavikStreamTypes::function(m_region<SharedMemory::open>),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "open(name, size)\n--\n\nOpen an exising shared memory segment."},
    {"exists", P_TavikFunction(P_TavikServerTypes::m_name_test<SharedMemory::exists>),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC, "exists(name)\n--\n\nReturn True is the name exist."},
    {"unlink", P_TavikFunction(P_TavikServerTypes::m_name_test<SharedMemory::unlink>),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC, "unlink(name)\n--\n\nUnlink the shared memory object."},
    {"name", tp_m_name, METH_NOARGS, "name($self)\n--\n\nReturn the name."},
    {"size", tp_m_size, METH_NOARGS, "size($self)\n--\n\nReturn the size."},
    {"fd", tp_m_fd, METH_NOARGS, "fd($self)\n--\n\nReturn the file descriptor."},
    {"address", tp_m_address, METH_NOARGS, "address($self)\n--\n\nReturn the address."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent a shared memory region.\n\nNote: Not directly instantiable.\n";
P_TAVIK_STREAM_INTERFACE_SPEC(SharedMemory, SharedMemory)

} // namespace P_Tavik_SharedMemory

P_TAVIK_STREAM_ADD_OBJECT(SharedMemory)
