#pragma once

// The stream, codec and byte source and sink types beyond those the module
// core dispatches to (P_TavikTypes.h): their type objects, constructors and
// instance tests, and the shapes their files share.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikStreamMethods.h"
#include "P_TavikStreamUnlocked.h"
#include "P_TavikTypes.h"

#include <Python.h>

#include <memory>

namespace Tavik {
class Blob;
class Cancelation;
class SharedMemory;
class StreamBinaryReader;
class StreamBinaryWriter;
class StreamDecoding;
class StreamEncoding;
class StreamRawReader;
class StreamRawReading;
class StreamRawWriter;
class StreamRawWriting;
class StreamReaderBlob;
class StreamReaderFile;
class StreamReaderSharedMemory;
class StreamTokenBinaryReader;
class StreamTokenBinaryWriter;
class StreamWriterBlob;
class StreamWriterFile;
class StreamWriterSharedMemory;
} // namespace Tavik

// What the file and shared-memory sources and sinks hold.
using P_TavikStreamReaderFile = P_TavikStreamReadingUnlocked<Tavik::StreamReaderFile>;
using P_TavikStreamReaderSharedMemory = P_TavikStreamReadingUnlocked<Tavik::StreamReaderSharedMemory>;
using P_TavikStreamWriterFile = P_TavikStreamWritingUnlocked<Tavik::StreamWriterFile>;
using P_TavikStreamWriterSharedMemory = P_TavikStreamWritingUnlocked<Tavik::StreamWriterSharedMemory>;

P_TAVIK_DECLARE_SHARED(StreamRawReading, Tavik::StreamRawReading)
P_TAVIK_DECLARE_SHARED(StreamRawWriting, Tavik::StreamRawWriting)
P_TAVIK_DECLARE_SHARED(StreamWriterBlob, Tavik::StreamWriterBlob)
P_TAVIK_DECLARE_SHARED(StreamWriterFile, Tavik::StreamWriterFile)
P_TAVIK_DECLARE_SHARED(StreamWriterSharedMemory, Tavik::StreamWriterSharedMemory)
P_TAVIK_DECLARE_SHARED(StreamBinaryReader, Tavik::StreamBinaryReader)
P_TAVIK_DECLARE_SHARED(StreamRawReader, Tavik::StreamRawReader)
P_TAVIK_DECLARE_SHARED(StreamTokenBinaryReader, Tavik::StreamTokenBinaryReader)
P_TAVIK_DECLARE_SHARED(StreamBinaryWriter, Tavik::StreamBinaryWriter)
P_TAVIK_DECLARE_SHARED(StreamRawWriter, Tavik::StreamRawWriter)
P_TAVIK_DECLARE_SHARED(StreamTokenBinaryWriter, Tavik::StreamTokenBinaryWriter)
P_TAVIK_DECLARE_SHARED(StreamEncoding, Tavik::StreamEncoding)
P_TAVIK_DECLARE_SHARED(SharedMemory, Tavik::SharedMemory)
P_TAVIK_DECLARE_SHARED(Cancelation, Tavik::Cancelation)
P_TAVIK_DECLARE_STATELESS(Codec)

// The sources have no _New; their instance tests.
extern PyTypeObject *P_Tavik_StreamReaderBlob_Type;
extern PyTypeObject *P_Tavik_StreamReaderFile_Type;
extern PyTypeObject *P_Tavik_StreamReaderSharedMemory_Type;
int P_Tavik_StreamReaderBlob_Check(PyObject *object);
int P_Tavik_StreamReaderFile_Check(PyObject *object);
int P_Tavik_StreamReaderSharedMemory_Check(PyObject *object);

// A decoder and the blob value whose bytes it reads, which the object and
// every StreamReading taken from it keep alive.
extern PyTypeObject *P_Tavik_StreamDecoding_Type;
PyObject *P_Tavik_StreamDecoding_New(std::shared_ptr<Tavik::StreamDecoding> decoder,
                                     std::shared_ptr<Tavik::ValueBlob> blob);
int P_Tavik_StreamDecoding_Check(PyObject *object);

// A shared wrapper followed by the share of a blob value: the layout of
// StreamReaderBlob and StreamDecoding.
template <class T> struct P_TavikSharedWithBlob {
  PyObject_HEAD std::shared_ptr<T> *holder;
  std::shared_ptr<Tavik::ValueBlob> *blob;
};

template <class T> void P_TavikSharedWithBlob_Dealloc(PyObject *object) {
  auto *self = reinterpret_cast<P_TavikSharedWithBlob<T> *>(object);
  delete self->holder;
  self->holder = nullptr;
  delete self->blob;
  self->blob = nullptr;
  PyTypeObject *type = Py_TYPE(object);
  type->tp_free(object);
  P_TavikStreamReleases::flushDeferred(reinterpret_cast<PyObject *>(type));
  Py_DECREF(type);
}

namespace P_TavikStreamTypes {

using P_TavikValueScalar::function;
using Kwargs = char **;

// A new instance of type (its allocation slot) holding object.
template <class T> PyObject *allocate(PyTypeObject *type, std::shared_ptr<T> object) {
  return P_TavikValueScalar::allocate<T>(type, std::move(object));
}

// tp_new of a reader or writer of a codec: one argument, keyword `keyword`,
// a byte source or sink handle of handleType, whose core object Core::make takes.
template <class Core, class Handle>
PyObject *newCoded(PyTypeObject *type, PyObject *args, PyObject *kwargs, const char *keyword,
                   PyTypeObject *handleType, const char *handleName) {
  const char *kws[] = {keyword, nullptr};
  PyObject *handle = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &handle) ||
      !P_TavikType_Argument(handle, handleType, handleName, keyword)) {
    return nullptr;
  }
  try {
    return allocate(type, Core::make(P_TavikShared_Get<Handle>(handle)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

template <class Core> PyObject *tp_m_stream_reading(PyObject *self, PyObject *) {
  return P_Tavik_StreamReading_New(P_TavikShared_Get<Core>(self));
}
template <class Core> PyObject *tp_m_stream_writing(PyObject *self, PyObject *) {
  return P_Tavik_StreamWriting_New(P_TavikShared_Get<Core>(self));
}
template <class Core> PyObject *tp_m_stream_raw_reading(PyObject *self, PyObject *) {
  return P_Tavik_StreamRawReading_New(P_TavikShared_Get<Core>(self));
}
template <class Core> PyObject *tp_m_stream_raw_writing(PyObject *self, PyObject *) {
  return P_Tavik_StreamRawWriting_New(P_TavikShared_Get<Core>(self));
}
// offset() of a source or sink: the core's offset as an int.
template <class Core> PyObject *tp_m_offset(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapUInt64(P_TavikShared_Get<Core>(self)->offset());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}
// rewind() or close() of a file or shared-memory source or sink, run without
// the interpreter lock.
template <class Held, class Core, void (*F)(Core &)> PyObject *tp_m_unlocked(PyObject *self, PyObject *) {
  try {
    P_TavikShared_Get<Held>(self)->run([](Core &core) { F(core); });
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

} // namespace P_TavikStreamTypes

#define P_TAVIK_STREAM_OFFSET_METHOD(Core)                                                                   \
  { "offset", P_TavikStreamTypes::tp_m_offset<Core>, METH_NOARGS, "offset($self)\n--\n\nReturn the offset." }

// The whole file of a reader or writer type of a codec: X is the type name,
// Core its core class, Handle the byte source or sink class it is built on.
#define P_TAVIK_STREAM_CODED_TYPE(X, Core, Handle, keyword, METHODS, interfaceMethod)                        \
  P_TAVIK_DEFINE_SHARED(X, Core)                                                                             \
  namespace P_Tavik_##X {                                                                                    \
    PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {                                 \
      return P_TavikStreamTypes::newCoded<Core, Tavik::Handle>(type, args, kwargs, #keyword,                 \
                                                               P_Tavik_##Handle##_Type, "kqtavik." #Handle); \
    }                                                                                                        \
    PyMethodDef tp_methods[] = {METHODS, interfaceMethod, {nullptr, nullptr, 0, nullptr}};                   \
    PyType_Slot t_slots[] = {                                                                                \
        {Py_tp_doc, const_cast<char *>(tp_doc)},                                                             \
        {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Core>)},                              \
        {Py_tp_new, reinterpret_cast<void *>(tp_new)},                                                       \
        {Py_tp_methods, tp_methods},                                                                         \
        {0, nullptr},                                                                                        \
    };                                                                                                       \
    PyType_Spec t_spec = {"kqtavik." #X, sizeof(P_TavikShared<Core>), 0, Py_TPFLAGS_DEFAULT, t_slots};       \
  }                                                                                                          \
  bool P_Tavik_##X##_AddObject(PyObject *module) {                                                           \
    return P_TavikType_Add(module, &P_Tavik_##X::t_spec, &P_Tavik_##X##_Type);                               \
  }

#define P_TAVIK_STREAM_READING_METHOD(Core)                                                                  \
  {                                                                                                          \
    "stream_reading", P_TavikStreamTypes::tp_m_stream_reading<Core>, METH_NOARGS,                            \
        "stream_reading($self)\n--\n\nReturn the StreamReading interface."                                   \
  }
#define P_TAVIK_STREAM_WRITING_METHOD(Core, text)                                                            \
  {                                                                                                          \
    "stream_writing", P_TavikStreamTypes::tp_m_stream_writing<Core>, METH_NOARGS,                            \
        "stream_writing($self)\n--\n\n" text                                                                 \
  }

// A reader type: the read set with its three texts, then stream_reading.
#define P_TAVIK_STREAM_READER_TYPE(X, floatText, uuidText, doublesText)                                      \
  P_TAVIK_STREAM_CODED_TYPE(X, Tavik::X, StreamRawReading, stream_raw_reading,                               \
                            P_TAVIK_STREAM_READ_METHODS(Tavik::X, floatText, uuidText,                       \
                                                        "Read and return a Python str.", doublesText),       \
                            P_TAVIK_STREAM_READING_METHOD(Tavik::X))

// A writer type: the write set, then stream_writing.
#define P_TAVIK_STREAM_WRITER_TYPE(X)                                                                        \
  P_TAVIK_STREAM_CODED_TYPE(X, Tavik::X, StreamRawWriting, stream_raw_writing,                               \
                            P_TAVIK_STREAM_WRITE_METHODS(Tavik::X),                                          \
                            P_TAVIK_STREAM_WRITING_METHOD(Tavik::X, "Return the StreamWriting interface."))

// The slots and type description of a type that Python cannot instantiate, in
// the type's namespace after its tp_doc and tp_methods; the registrar follows.
#define P_TAVIK_STREAM_INTERFACE_SPEC(X, Core)                                                               \
  PyType_Slot t_slots[] = {                                                                                  \
      {Py_tp_doc, const_cast<char *>(tp_doc)},                                                               \
      {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Core>)},                                \
      {Py_tp_methods, tp_methods},                                                                           \
      {0, nullptr},                                                                                          \
  };                                                                                                         \
  PyType_Spec t_spec = {"kqtavik." #X, sizeof(P_TavikShared<Core>), 0,                                       \
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

#define P_TAVIK_STREAM_ADD_OBJECT(X)                                                                         \
  bool P_Tavik_##X##_AddObject(PyObject *module) {                                                           \
    return P_TavikType_Add(module, &P_Tavik_##X::t_spec, &P_Tavik_##X##_Type);                               \
  }

namespace P_TavikStreamTypes {

// core, kept alive with the blob value whose bytes it reads: every share of
// the result owns both.
template <class Core>
std::shared_ptr<Core> withBlob(std::shared_ptr<Core> core, std::shared_ptr<Tavik::ValueBlob> blob) {
  struct Owner {
    std::shared_ptr<Tavik::ValueBlob> blob;
    std::shared_ptr<Core> core;
  };
  auto owner = std::make_shared<Owner>(Owner{std::move(blob), std::move(core)});
  return std::shared_ptr<Core>(owner, owner->core.get());
}

// A new instance of type with the layout P_TavikSharedWithBlob, made by the
// allocator (the type's allocation slot for a constructor, else the object allocator).
template <class Core>
PyObject *newWithBlob(PyTypeObject *type, bool construct, std::shared_ptr<Core> core,
                      std::shared_ptr<Tavik::ValueBlob> blob) {
  using Object = P_TavikSharedWithBlob<Core>;
  PyObject *self =
      construct ? type->tp_alloc(type, 0) : reinterpret_cast<PyObject *>(PyObject_New(Object, type));
  if (self == nullptr) {
    return nullptr;
  }
  auto *object = reinterpret_cast<Object *>(self);
  object->holder = nullptr;
  object->blob = nullptr;
  object->holder = new (std::nothrow) std::shared_ptr<Core>(std::move(core));
  object->blob = new (std::nothrow) std::shared_ptr<Tavik::ValueBlob>(std::move(blob));
  if (object->holder == nullptr || object->blob == nullptr) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return self;
}

// blob() of StreamReaderBlob and StreamDecoding: the held blob value itself.
template <class Core> PyObject *tp_m_blob(PyObject *self, PyObject *) {
  return P_Tavik_ValueBlob_New(*reinterpret_cast<P_TavikSharedWithBlob<Core> *>(self)->blob);
}

} // namespace P_TavikStreamTypes

namespace P_TavikStreamTypes {

// tp_new of a file source or sink: a str, keyword "path"; the file is opened
// without the interpreter lock (opening a FIFO waits for its other end).
template <class Held, class Core> PyObject *newFile(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"path", nullptr};
  const char *path = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &path)) {
    return nullptr;
  }
  try {
    const std::string name(path);
    auto core = P_TavikUnlocked([&name] { return Core::make(name); });
    return allocate(type, std::make_shared<Held>(std::move(core), P_TavikStreamFileMayWait(name)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// tp_new of a shared-memory source or sink: a kqtavik.SharedMemory, keyword
// "shared_memory", whose region the core object shares.
template <class Held, class Core>
PyObject *newSharedMemory(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"shared_memory", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object) ||
      !P_TavikType_Argument(object, P_Tavik_SharedMemory_Type, "kqtavik.SharedMemory", "shared_memory")) {
    return nullptr;
  }
  try {
    // A region never waits: calls on it keep the interpreter lock where a
    // whole call asks for it.
    return allocate(
        type, std::make_shared<Held>(Core::make(P_TavikShared_Get<Tavik::SharedMemory>(object)), false));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

} // namespace P_TavikStreamTypes

// The type object and instance test of kqtavik.X, whose wrapper holds a
// P_TavikX; P_TAVIK_STREAM_DEFINE_SINK adds the wrapper's constructor from
// the core Tavik::X.
#define P_TAVIK_STREAM_DEFINE_TYPE(X)                                                                        \
  PyTypeObject *P_Tavik_##X##_Type = nullptr;                                                                \
  int P_Tavik_##X##_Check(PyObject *object) { return P_TavikType_Check(P_Tavik_##X##_Type, object); }
#define P_TAVIK_STREAM_DEFINE_SINK(X)                                                                        \
  P_TAVIK_STREAM_DEFINE_TYPE(X)                                                                              \
  PyObject *P_Tavik_##X##_New(std::shared_ptr<Tavik::X> sink) {                                              \
    return P_TavikShared_New(P_Tavik_##X##_Type, "kqtavik." #X,                                              \
                             std::make_shared<P_Tavik##X>(std::move(sink)));                                 \
  }

// The slots and type description of a constructible source or sink holding Held,
// in the type's namespace after its tp_doc, tp_new and tp_methods.
#define P_TAVIK_STREAM_ENDPOINT_SPEC(X, Held)                                                                \
  PyType_Slot t_slots[] = {                                                                                  \
      {Py_tp_doc, const_cast<char *>(tp_doc)},                                                               \
      {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Held>)},                                \
      {Py_tp_new, reinterpret_cast<void *>(tp_new)},                                                         \
      {Py_tp_methods, tp_methods},                                                                           \
      {0, nullptr},                                                                                          \
  };                                                                                                         \
  PyType_Spec t_spec = {"kqtavik." #X, sizeof(P_TavikShared<Held>), 0, Py_TPFLAGS_DEFAULT, t_slots};

#define P_TAVIK_STREAM_RAW_READING_METHOD(Held)                                                              \
  {                                                                                                          \
    "stream_raw_reading", P_TavikStreamTypes::tp_m_stream_raw_reading<Held>, METH_NOARGS,                    \
        "stream_raw_reading($self)\n--\n\nReturn the StreamRawReading interface."                            \
  }
#define P_TAVIK_STREAM_RAW_WRITING_METHOD(Held, text)                                                        \
  {                                                                                                          \
    "stream_raw_writing", P_TavikStreamTypes::tp_m_stream_raw_writing<Held>, METH_NOARGS,                    \
        "stream_raw_writing($self)\n--\n\n" text                                                             \
  }
