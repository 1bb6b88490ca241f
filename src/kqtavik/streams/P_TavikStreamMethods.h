/*
 * Gives a Python stream type its read or write methods without a hand-written function for each. A
 * method table entry points at a small template function fixed at compile time for one core class
 * and one value kind. That function fetches the core object from the Python object and hands it,
 * with the kind as a plain argument, to one of four shared functions: scalar or array, read or
 * write. Conversion therefore lives in one place per group, and a new stream type costs only thin
 * forwarding functions. The list macros expand to entries joined by commas, without a trailing
 * comma or the null entry, so the table that uses them must add both.
 */
#pragma once

// The read set and the write set of the stream types: the 16 scalar and 10
// array methods that the three readers, StreamReading and StreamDecoding
// share, and those that the three writers, StreamWriting and StreamEncoding
// share. A type lists them with P_TAVIK_STREAM_READ_METHODS or
// P_TAVIK_STREAM_WRITE_METHODS, naming the core class its holder keeps; the
// calls go through the core reading or writing interface.

#include "P_TavikObject.h"
#include "P_TavikValueScalar.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

#include <Python.h>

#include <memory>

namespace P_TavikStreamMethods {

using P_TavikValueScalar::function;

// The value kinds in method order; the array methods use UInt8 to Double.
enum class Kind {
  // Values count up from 0: Bool is 0, UInt8 to Double are 1 to 10 and BlobId to Blob are 11 to
  // 15. The ten kinds with array methods thus form one unbroken run, which a new kind placed
  // inside it would join.
  Bool,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Int8,
  Int16,
  Int32,
  Int64,
  Float,
  Double,
  // From here on the kinds have scalar methods only; the method lists hold no array entry for
  // them, nor for Bool.
  BlobId,
  CommitId,
  UUId,
  String,
  Blob
};

// One read of the kind, converted to its Python object.
PyObject *read(Tavik::StreamReading &stream, Kind kind);
// read_<kind>s(size): a new ValueVec of vec<kind, size> filled by one array read.
PyObject *readArray(const std::shared_ptr<Tavik::StreamReading> &stream, Kind kind, PyObject *args,
                    PyObject *kwargs);
// write_<kind>(value): the value converted first, then written.
PyObject *write(Tavik::StreamWriting &stream, Kind kind, PyObject *args, PyObject *kwargs);
// write_<kind>s(value, size): the whole sequence converted, then one array write.
PyObject *writeArray(const std::shared_ptr<Tavik::StreamWriting> &stream, Kind kind, PyObject *args,
                     PyObject *kwargs);

// T has to be the class the holder of self keeps, because it is chosen by the method table and not
// looked up from the object. It must also convert to Tavik::StreamReading, or the call below does
// not compile. The unnamed parameter is the argument slot that METH_NOARGS leaves null.
template <class T, Kind K> PyObject *tp_m_read(PyObject *self, PyObject *) {
  // The result goes straight back to the interpreter, and no exception is caught here. The shared
  // function therefore has to report a failure in the Python way, as null with an error set.
  return read(*P_TavikShared_Get<T>(self), K);
}
// K should lie between UInt8 and Double. The template accepts any Kind, so the compiler does not
// enforce this.
template <class T, Kind K> PyObject *tp_m_read_array(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The shared pointer is passed, not a reference to the stream. Where T is a class derived from
  // StreamReading, the conversion makes a temporary share that lasts until the call returns.
  return readArray(P_TavikShared_Get<T>(self), K, args, kwargs);
}
// Both call forms are forwarded unparsed: write_uint8(7) arrives as the tuple (7,) with null
// kwargs, write_uint8(value=7) as an empty tuple with a dict. Code that reads kwargs must accept
// null.
template <class T, Kind K> PyObject *tp_m_write(PyObject *self, PyObject *args, PyObject *kwargs) {
  // Since conversion comes before the write, a value that cannot be converted leaves the stream as
  // it was.
  return write(*P_TavikShared_Get<T>(self), K, args, kwargs);
}
// The same range of K applies as for array reads, UInt8 to Double.
template <class T, Kind K> PyObject *tp_m_write_array(PyObject *self, PyObject *args, PyObject *kwargs) {
  return writeArray(P_TavikShared_Get<T>(self), K, args, kwargs);
}

} // namespace P_TavikStreamMethods

// The text must be a string literal, since it is joined to the signature at compile time:
// read_bool gives "read_bool($self)\n--\n\nRead and return a Python bool." Python splits this at
// the "--" line into the text signature and the docstring, and recognises the signature only if it
// starts with the method's name.
#define P_TAVIK_STREAM_READ(T, name, K, text)                                                                \
  {                                                                                                          \
#name, P_TavikStreamMethods::tp_m_read < T, P_TavikStreamMethods::Kind::K>, METH_NOARGS,                 \
        #name "($self)\n--\n\n" text                                                                         \
  }
// The table field is typed for a two-argument function, hence the cast. The flags tell the
// interpreter to pass three arguments, so they and the function's shape must change together.
#define P_TAVIK_STREAM_READ_ARRAY(T, name, K, text)                                                          \
  {                                                                                                          \
#name,                                                                                                   \
        P_TavikStreamMethods::function(                                                                      \
            P_TavikStreamMethods::tp_m_read_array <T, P_TavikStreamMethods::Kind::K>),                       \
        METH_VARARGS | METH_KEYWORDS, #name "($self, size)\n--\n\n" text                                     \
  }
// The element name is documentation only and K selects the type actually read, so the two must
// agree. For "uint8" the text becomes "Read an array of uint8 and return a vec<uint8, size>."
#define P_TAVIK_STREAM_READ_ELEMENTS(T, name, K, element)                                                    \
  P_TAVIK_STREAM_READ_ARRAY(T, name, K, "Read an array of " element " and return a vec<" element ", size>.")

// The 26 read methods; the four texts that differ between the types are given.
#define P_TAVIK_STREAM_READ_METHODS(T, floatText, uuidText, stringText, doublesText)                         \
  P_TAVIK_STREAM_READ(T, read_bool, Bool, "Read and return a Python bool."),                                 \
      P_TAVIK_STREAM_READ(T, read_uint8, UInt8, "Read and return a Python int."),                            \
      P_TAVIK_STREAM_READ(T, read_uint16, UInt16, "Read and return a Python int."),                          \
      P_TAVIK_STREAM_READ(T, read_uint32, UInt32, "Read and return a Python int."),                          \
      P_TAVIK_STREAM_READ(T, read_uint64, UInt64, "Read and return a Python int."),                          \
      P_TAVIK_STREAM_READ(T, read_int8, Int8, "Read and return a Python int."),                              \
      P_TAVIK_STREAM_READ(T, read_int16, Int16, "Read and return a Python int."),                            \
      P_TAVIK_STREAM_READ(T, read_int32, Int32, "Read and return a Python int."),                            \
      P_TAVIK_STREAM_READ(T, read_int64, Int64, "Read and return a Python int."),                            \
      P_TAVIK_STREAM_READ(T, read_float, Float, floatText),                                                  \
      P_TAVIK_STREAM_READ(T, read_double, Double, "Read and return a Python float."),                        \
      P_TAVIK_STREAM_READ(T, read_blob_id, BlobId, "Read and return a blob_id."),                            \
      P_TAVIK_STREAM_READ(T, read_commit_id, CommitId, "Read and return a commit_id."),                      \
      P_TAVIK_STREAM_READ(T, read_uuid, UUId, uuidText),                                                     \
      P_TAVIK_STREAM_READ(T, read_string, String, stringText),                                               \
      P_TAVIK_STREAM_READ(T, read_blob, Blob, "Read and return a blob."),                                    \
      P_TAVIK_STREAM_READ_ELEMENTS(T, read_uint8s, UInt8, "uint8"),                                          \
      P_TAVIK_STREAM_READ_ELEMENTS(T, read_uint16s, UInt16, "uint16"),                                       \
      P_TAVIK_STREAM_READ_ELEMENTS(T, read_uint32s, UInt32, "uint32"),                                       \
      P_TAVIK_STREAM_READ_ELEMENTS(T, read_uint64s, UInt64, "uint64"),                                       \
      P_TAVIK_STREAM_READ_ELEMENTS(T, read_int8s, Int8, "int8"),                                             \
      P_TAVIK_STREAM_READ_ELEMENTS(T, read_int16s, Int16, "int16"),                                          \
      P_TAVIK_STREAM_READ_ELEMENTS(T, read_int32s, Int32, "int32"),                                          \
      P_TAVIK_STREAM_READ_ELEMENTS(T, read_int64s, Int64, "int64"),                                          \
      P_TAVIK_STREAM_READ_ELEMENTS(T, read_floats, Float, "float"),                                          \
      P_TAVIK_STREAM_READ_ARRAY(T, read_doubles, Double, doublesText)

// One argument could use METH_O, but that form takes no keywords, and value=... would be refused.
#define P_TAVIK_STREAM_WRITE(T, name, K, text)                                                               \
  {                                                                                                          \
#name,                                                                                                   \
        P_TavikStreamMethods::function(P_TavikStreamMethods::tp_m_write <T, P_TavikStreamMethods::Kind::K>), \
        METH_VARARGS | METH_KEYWORDS, #name "($self, value)\n--\n\n" text                                    \
  }
// The signature here only informs help and introspection. The accepted keywords are those the
// shared function parses, so a renamed argument has to change in both places.
#define P_TAVIK_STREAM_WRITE_ARRAY(T, name, K, element)                                                      \
  {                                                                                                          \
#name,                                                                                                   \
        P_TavikStreamMethods::function(                                                                      \
            P_TavikStreamMethods::tp_m_write_array <T, P_TavikStreamMethods::Kind::K>),                      \
        METH_VARARGS | METH_KEYWORDS, #name "($self, value, size)\n--\n\nWrite an array of " element "."     \
  }

// The 26 write methods, the same texts for every type.
#define P_TAVIK_STREAM_WRITE_METHODS(T)                                                                      \
  P_TAVIK_STREAM_WRITE(T, write_bool, Bool, "Write a bool."),                                                \
      P_TAVIK_STREAM_WRITE(T, write_uint8, UInt8, "Write an uint8."),                                        \
      P_TAVIK_STREAM_WRITE(T, write_uint16, UInt16, "Write an uint16."),                                     \
      P_TAVIK_STREAM_WRITE(T, write_uint32, UInt32, "Write an uint32."),                                     \
      P_TAVIK_STREAM_WRITE(T, write_uint64, UInt64, "Write an uint64."),                                     \
      P_TAVIK_STREAM_WRITE(T, write_int8, Int8, "Write an int8."),                                           \
      P_TAVIK_STREAM_WRITE(T, write_int16, Int16, "Write an int16."),                                        \
      P_TAVIK_STREAM_WRITE(T, write_int32, Int32, "Write an int32."),                                        \
      P_TAVIK_STREAM_WRITE(T, write_int64, Int64, "Write an int64."),                                        \
      P_TAVIK_STREAM_WRITE(T, write_float, Float, "Write a float."),                                         \
      P_TAVIK_STREAM_WRITE(T, write_double, Double, "Write a double."),                                      \
      P_TAVIK_STREAM_WRITE(T, write_blob_id, BlobId, "Write a blob_id."),                                    \
      P_TAVIK_STREAM_WRITE(T, write_commit_id, CommitId, "Write a commit_id."),                              \
      P_TAVIK_STREAM_WRITE(T, write_uuid, UUId, "Write an uuid."),                                           \
      P_TAVIK_STREAM_WRITE(T, write_string, String, "Write a string."),                                      \
      P_TAVIK_STREAM_WRITE(T, write_blob, Blob, "Write a blob."),                                            \
      P_TAVIK_STREAM_WRITE_ARRAY(T, write_uint8s, UInt8, "uint8"),                                           \
      P_TAVIK_STREAM_WRITE_ARRAY(T, write_uint16s, UInt16, "uint16"),                                        \
      P_TAVIK_STREAM_WRITE_ARRAY(T, write_uint32s, UInt32, "uint32"),                                        \
      P_TAVIK_STREAM_WRITE_ARRAY(T, write_uint64s, UInt64, "uint64"),                                        \
      P_TAVIK_STREAM_WRITE_ARRAY(T, write_int8s, Int8, "int8"),                                              \
      P_TAVIK_STREAM_WRITE_ARRAY(T, write_int16s, Int16, "int16"),                                           \
      P_TAVIK_STREAM_WRITE_ARRAY(T, write_int32s, Int32, "int32"),                                           \
      P_TAVIK_STREAM_WRITE_ARRAY(T, write_int64s, Int64, "int64"),                                           \
      P_TAVIK_STREAM_WRITE_ARRAY(T, write_floats, Float, "float"),                                           \
      P_TAVIK_STREAM_WRITE_ARRAY(T, write_doubles, Double, "double")
