// kqtavik.StreamSizing: the sizer of one codec, the bytes it writes for a
// scalar or an array of numbers.

#include "P_TavikStreamTypes.h"

#include "Tavik_StreamSizing.h"

using Tavik::StreamSizing;

P_TAVIK_DEFINE_SHARED(StreamSizing, Tavik::StreamSizing)

namespace P_Tavik_StreamSizing {

using Size = uint64_t (StreamSizing::*)() const;
using ArraySize = uint64_t (StreamSizing::*)(uint64_t) const;

// The member pointer F is a template argument, so each instantiation is a plain function with the
// PyCFunction signature and needs no lookup at run time: size_of_bool, for one, is bound to
// sizeOfBool.
template <Size F> PyObject *tp_m_size_of(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapUInt64((*P_TavikShared_Get<StreamSizing>(self).*F)());
  } catch (...) {
    // Has to run inside the handler, where the C++ exception is still current; it becomes the
    // Python error that the null return announces. No exception may cross into the interpreter,
    // which is C.
    P_TavikError_Raise();
    return nullptr;
  }
}

// size: any int, taken modulo 2**64.
template <ArraySize F> PyObject *tp_m_size_of_array(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"size", nullptr};
  unsigned long long size = 0;
  // The O& format hands the object to the converter, which fills size. By the modulo rule -1
  // arrives as 18446744073709551615 and 2**64 + 3 as 3, so a negative count is not refused here.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&", const_cast<char **>(kws), P_TavikUInt64_Argument,
                                   &size)) {
    return nullptr;
  }
  try {
    return P_TavikWrapper::wrapUInt64((*P_TavikShared_Get<StreamSizing>(self).*F)(size));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Builds one method table entry. P_TAVIK_SIZE_OF(uint8, UInt8, "an uint8") gives the Python name
// size_of_uint8 bound to StreamSizing::sizeOfUInt8, so a wrong Core still compiles as long as such
// a member exists.
#define P_TAVIK_SIZE_OF(name, Core, text)                                                                    \
  {                                                                                                          \
    "size_of_" #name, tp_m_size_of<&StreamSizing::sizeOf##Core>, METH_NOARGS,                                \
        "size_of_" #name "($self)\n--\n\nReturn the size of " text "."                                       \
  }
// The array form takes size by position or by keyword, hence the two METH flags and the function
// cast: the handler has three parameters where PyCFunction has two.
#define P_TAVIK_SIZE_OF_ARRAY(name, Core, text)                                                              \
  {                                                                                                          \
    "size_of_" #name, P_TavikStreamTypes::function(tp_m_size_of_array<&StreamSizing::sizeOf##Core>),         \
        METH_VARARGS | METH_KEYWORDS,                                                                        \
        "size_of_" #name "($self, size)\n--\n\nReturn the size for an array of " text "."                    \
  }

// The interpreter walks this table until it meets the null name, so new entries go before the last
// one.
PyMethodDef tp_methods[] = {
    P_TAVIK_SIZE_OF(bool, Bool, "a bool"),
    P_TAVIK_SIZE_OF(uint8, UInt8, "an uint8"),
    P_TAVIK_SIZE_OF(uint16, UInt16, "an uint16"),
    P_TAVIK_SIZE_OF(uint32, UInt32, "an uint32"),
    P_TAVIK_SIZE_OF(uint64, UInt64, "an uint64"),
    P_TAVIK_SIZE_OF(int8, Int8, "an int8"),
    P_TAVIK_SIZE_OF(int16, Int16, "an int16"),
    P_TAVIK_SIZE_OF(int32, Int32, "an int32"),
    P_TAVIK_SIZE_OF(int64, Int64, "an int64"),
    P_TAVIK_SIZE_OF(float, Float, "a float"),
    P_TAVIK_SIZE_OF(double, Double, "a double"),
    P_TAVIK_SIZE_OF(blob_id, BlobId, "a blob_id"),
    P_TAVIK_SIZE_OF(commit_id, CommitId, "a commit_id"),
    P_TAVIK_SIZE_OF(uuid, UUId, "an uuid"),
    P_TAVIK_SIZE_OF_ARRAY(uint8s, UInt8s, "uint8"),
    P_TAVIK_SIZE_OF_ARRAY(uint16s, UInt16s, "uint16"),
    P_TAVIK_SIZE_OF_ARRAY(uint32s, UInt32s, "uint32"),
    P_TAVIK_SIZE_OF_ARRAY(uint64s, UInt64s, "uint64"),
    P_TAVIK_SIZE_OF_ARRAY(int8s, Int8s, "int8"),
    P_TAVIK_SIZE_OF_ARRAY(int16s, Int16s, "int16"),
    P_TAVIK_SIZE_OF_ARRAY(int32s, Int32s, "int32"),
    P_TAVIK_SIZE_OF_ARRAY(int64s, Int64s, "uint64"),
    P_TAVIK_SIZE_OF_ARRAY(floats, Floats, "float"),
    P_TAVIK_SIZE_OF_ARRAY(doubles, Doubles, "double"),
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_SIZE_OF
#undef P_TAVIK_SIZE_OF_ARRAY

const char tp_doc[] = "An interface used to get the size of data.\n\nNote: Not directly instantiable.\n";
P_TAVIK_STREAM_INTERFACE_SPEC(StreamSizing, StreamSizing)

} // namespace P_Tavik_StreamSizing

P_TAVIK_STREAM_ADD_OBJECT(StreamSizing)
