// kqtavik.KQMBuilder: the KQM text of one program assembled from named
// sources, and its parse into a report, a model and a registry.

#include "P_TavikKQMView.h"

#include "Tavik_Definitions.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_StringHelper.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

// Collects KQM text from named sources in one builder and turns it into Python results. Text
// enters either through append, one source at a time, or through assemble, which makes a new
// builder from a file or folder. parse then hands the builder to the core parser and returns a
// tuple of report, model and registry. The C++ work of the methods runs inside guard, after the
// Python arguments have been parsed.
P_TAVIK_DEFINE_SHARED(KQMBuilder, Tavik::KQMBuilder)

namespace P_Tavik_KQMBuilder {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::KQMBuilder;

// The template argument must be the type the object was allocated with in tp_new, and the same one
// the dealloc slot and the basic size use.
const std::shared_ptr<KQMBuilder> &held(PyObject *self) { return P_TavikShared_Get<KQMBuilder>(self); }

PyObject *tp_new(PyTypeObject *type, PyObject *, PyObject *) {
  return guard([&]() { return P_TavikShared_Allocate(type, KQMBuilder::make()); });
}

// The whole content of a source that assembly selected; false with OSError
// naming the path and the system's error text when it cannot be read.
bool readSource(const std::filesystem::path &path, std::string &text) {
  // Binary mode keeps the bytes as they are on disk, with no translation of line ends.
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    return false;
  }
  char buffer[1 << 16];
  size_t count = 0;
  // fread returns 0 both at the end of the file and on an error, so the loop ends the same way for
  // both and ferror tells them apart afterwards. A file of 150000 bytes arrives as 65536, 65536
  // and 18928 bytes, then 0.
  while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    text.append(buffer, count);
  }
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno; the OSError below is built from the restored
  // value.
  const int error = errno;
  std::fclose(file);
  if (failed) {
    errno = error;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    return false;
  }
  return true;
}

// A folder gives its entries ending exactly in ".kqm" that are regular files
// after following links; a dangling link is selected and fails to read, other
// objects are skipped. A path given directly must be a folder or a regular file.
PyObject *assemble(const char *text) {
  namespace fs = std::filesystem;
  const fs::path path = Tavik::StringHelper::u8Path(text);
  // Asked once and used for the three tests below. It follows links, so a link to a folder is
  // handled as a folder.
  const fs::file_status status = fs::status(path);
  if (status.type() == fs::file_type::not_found) {
    PyErr_Format(PyExc_OSError, "%s doesn't exists", text);
    return nullptr;
  }
  auto builder = KQMBuilder::make();
  if (fs::is_directory(status)) {
    for (const auto &entry : fs::directory_iterator(path)) {
      // The extension starts at the last dot, so "a.kqm.bak" is skipped, and so is a file named
      // just ".kqm", whose extension is empty.
      if (entry.path().extension() != ".kqm") {
        continue;
      }
      // The overloads taking an error code do not throw, so an entry whose status cannot be read
      // fails the tests below instead of ending the whole listing.
      std::error_code ignored;
      const fs::file_status target = entry.status(ignored);
      // status follows the link and reports the missing target, while is_symlink looks at the link
      // itself; both must hold for a dangling link.
      const bool dangling = entry.is_symlink(ignored) && target.type() == fs::file_type::not_found;
      if (!fs::is_regular_file(target) && !dangling) {
        continue;
      }
      std::string content;
      if (!readSource(entry.path(), content)) {
        // One unreadable file gives up the whole assembly: the builder is released with the
        // sources appended so far, and the OSError set by readSource stands.
        return nullptr;
      }
      builder->append(entry.path().string(), std::move(content));
    }
  } else if (fs::is_regular_file(status)) {
    std::string content;
    if (!readSource(path, content)) {
      return nullptr;
    }
    // A file given directly is named by its last component, a folder entry by its path below the
    // folder as given: "models/a.kqm" yields the source "a.kqm", but the folder "models" yields
    // "models/a.kqm".
    builder->append(path.filename().string(), std::move(content));
  } else {
    PyErr_Format(PyExc_OSError, "%s is not a regular file", text);
    return nullptr;
  }
  return P_Tavik_KQMBuilder_New(std::move(builder));
}

PyObject *tp_m_assemble(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"path", nullptr};
  const char *path = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &path)) {
    return nullptr;
  }
  return guard([&]() { return assemble(path); });
}

PyObject *tp_m_part(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"line", nullptr};
  unsigned long long line = 0;
  // The converter writes through the address of line, so the variable's type must stay the one it
  // expects.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&", const_cast<Kwargs>(kws), P_TavikUInt64_Argument,
                                   &line)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto part = held(self)->part(line);
    if (!part) {
      Py_RETURN_NONE;
    }
    return P_Tavik_KQMBuilderPart_New(std::move(part));
  });
}

PyObject *tp_m_append(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"source", "content", nullptr};
  const char *source = nullptr;
  const char *content = nullptr;
  // The "s" format refuses strings with an embedded null character, so both pointers can be taken
  // as C strings.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ss", const_cast<Kwargs>(kws), &source, &content)) {
    return nullptr;
  }
  return guard([&]() {
    held(self)->append(source, content);
    Py_RETURN_NONE;
  });
}

// A new object, or None for an empty pointer.
template <class T, class F> PyObject *optional(std::shared_ptr<T> object, F wrap) {
  if (!object) {
    Py_RETURN_NONE;
  }
  return wrap(std::move(object));
}

PyObject *tp_m_parse(PyObject *self, PyObject *, PyObject *) {
  return guard([&]() -> PyObject * {
    auto report = Tavik::KQMParseReport::make();
    std::shared_ptr<Tavik::KQMDefinitions> model;
    std::shared_ptr<Tavik::Definitions> definitions;
    Tavik::KQMHelper::parse(held(self), report, model, definitions);
    // After an error both results are dropped, so the caller gets (report, None, None) and not a
    // partial model.
    if (report->hasError()) {
      model.reset();
      definitions.reset();
    }
    // Each item is an owned reference, or null with a Python error set when wrapping failed. The
    // casts to const match what the two wrappers take.
    PyObject *items[3] = {
        P_Tavik_KQMParseReport_New(report),
        optional(std::shared_ptr<const Tavik::KQMDefinitions>(model), P_Tavik_KQMDefinitions_New),
        optional(std::shared_ptr<const Tavik::Definitions>(definitions), P_Tavik_DefinitionsConst_New)};
    PyObject *result = nullptr;
    if (items[0] != nullptr && items[1] != nullptr && items[2] != nullptr) {
      result = PyTuple_Pack(3, items[0], items[1], items[2]);
    }
    // PyTuple_Pack takes its own references, so the three are released whether or not the tuple
    // was built; Py_XDECREF accepts the null ones.
    for (PyObject *item : items) {
      Py_XDECREF(item);
    }
    return result;
  });
}

using P_TavikKQMView::list;
using P_TavikRegistry::function;

// assemble is METH_STATIC, so Python passes no object and tp_m_assemble leaves its first parameter
// unnamed.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("parts", KQMBuilder, "Return the list of parts.",
                         list(held->parts(), P_Tavik_KQMBuilderPart_New)),
    P_TAVIK_KQM_ACCESSOR("content", KQMBuilder, "Return the content.",
                         P_TavikWrapper::wrapString(held->content())),
    P_TAVIK_KQM_ACCESSOR("line_offset", KQMBuilder, "Return the line offset.",
                         P_TavikWrapper::wrapSize_t(held->lineOffset())),
    {"part", function(tp_m_part), METH_VARARGS | METH_KEYWORDS,
     "part($self, line)\n--\n\nReturn the part associated with the line number."},
    {"append", function(tp_m_append), METH_VARARGS | METH_KEYWORDS,
     "append($self, source, content)\n--\n\nAppend a content from a source."},
    {"assemble", function(tp_m_assemble), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "assemble(path)\n--\n\nReturn a KQMBuilder with the concatenated content of the KQM files "
     "found\nat the path where the path is a file or a folder."},
    {"parse", function(tp_m_parse), METH_VARARGS | METH_KEYWORDS,
     "parse($self)\n--\n\nParse and return (KQMParseReport, KQMDefinitions, Definitions)."},
    {nullptr, nullptr, 0, nullptr},
};

// Python reads the part before the "--" line as the signature of the constructor; the name there
// must match the type name.
const char tp_doc[] =
    "KQMBuilder()\n--\n\nA class used to assemble a collection of KQM Definitions from various\nsources.";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<KQMBuilder>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// Without Py_TPFLAGS_BASETYPE the type cannot be subclassed from Python.
PyType_Spec t_spec = {"kqtavik.KQMBuilder", sizeof(P_TavikShared<KQMBuilder>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_KQMBuilder

bool P_Tavik_KQMBuilder_AddObject(PyObject *module) {
  return P_TavikKQMView::add(module, &P_Tavik_KQMBuilder::t_spec, &P_Tavik_KQMBuilder_Type);
}
