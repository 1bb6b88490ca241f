// kqtavik.SQLite: one SQLite connection of a database backend, to read and
// set its pragmas and to read the limits of the library. It shares the
// backend's connection: a backend's close() closes it for this view too, and
// the four numbers read at opening keep answering afterwards.

#include "P_TavikCommit.h"
#include "P_TavikWrapper.h"

#include "Tavik_SQLite.h"

#include <string>
#include <vector>

using Tavik::SQLite;

P_TAVIK_DEFINE_SHARED(SQLite, Tavik::SQLite)

namespace P_Tavik_SQLite {

using P_TavikRegistry::function;
using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;

SQLite &held(PyObject *self) { return *P_TavikShared_Get<SQLite>(self); }

PyObject *m_is_sqlite3(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"file_path", nullptr};
  const char *path = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &path)) {
    return nullptr;
  }
  return guard([&] { return P_TavikWrapper::wrapBool(SQLite::isSQLite3(path)); });
}

PyObject *tp_m_pragmas(PyObject *self, PyObject *) {
  return guard([&] { return P_TavikWrapper::wrapVectorOfString(held(self).getPragma("pragma_list")); });
}

// The core runs exactly one PRAGMA statement and refuses a name or a value
// that could end it and start another.
PyObject *tp_m_set_pragma(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"key", "value", nullptr};
  const char *key = nullptr;
  const char *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ss", const_cast<Kwargs>(kws), &key, &value)) {
    return nullptr;
  }
  return guard([&] {
    held(self).setPragma(key, value);
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_get_pragma(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"key", nullptr};
  const char *key = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &key)) {
    return nullptr;
  }
  return guard([&] { return P_TavikWrapper::wrapVectorOfString(held(self).getPragma(key)); });
}

PyObject *tp_m_compile_options(PyObject *self, PyObject *) {
  return guard([&]() -> PyObject * {
    const auto options = held(self).getCompileOptions();
    P_TavikSRef dict(PyDict_New());
    if (!dict) {
      return nullptr;
    }
    for (const auto &[name, text] : options) {
      P_TavikSRef value(P_TavikWrapper::wrapString(text));
      if (!value || PyDict_SetItemString(dict.get(), name.c_str(), value.get()) != 0) {
        return nullptr;
      }
    }
    return dict.release();
  });
}

// One of the numbers read when the connection opened; they never raise.
template <auto Read> PyObject *number(PyObject *self, PyObject *) {
  return PyLong_FromLongLong(static_cast<long long>((held(self).*Read)()));
}

PyMethodDef tp_methods[] = {
    {"is_sqlite3", function(m_is_sqlite3), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "is_sqlite3(file_path)\n--\n\nReturn True if the file is a SQLite3 database."},
    {"pragmas", tp_m_pragmas, METH_NOARGS, "pragmas($self)\n--\n\nReturn the list of pragmas."},
    {"set_pragma", function(tp_m_set_pragma), METH_VARARGS | METH_KEYWORDS,
     "set_pragma($self, key, value)\n--\n\nset the pragma value."},
    {"get_pragma", function(tp_m_get_pragma), METH_VARARGS | METH_KEYWORDS,
     "get_pragma($self, key)\n--\n\nReturn the pragma value in a list of str."},
    {"compile_options", tp_m_compile_options, METH_NOARGS,
     "compile_options($self)\n--\n\nReturn a dict[str, str] of compilation options"},
    {"max_length", number<&SQLite::maxLength>, METH_NOARGS,
     "max_length($self)\n--\n\nReturn the max size supported by the current implementation of SQLite3.\n"},
    {"max_page_count", number<&SQLite::maxPageCount>, METH_NOARGS,
     "max_page_count($self)\n--\n\nReturn the max page count."},
    {"page_size", number<&SQLite::pageSize>, METH_NOARGS, "page_size($self)\n--\n\nReturn the page size."},
    {"max_database_size", number<&SQLite::maxDatabaseSize>, METH_NOARGS,
     "max_database_size($self)\n--\n\nReturn maximum size."},
    {nullptr, nullptr, 0, nullptr},
};

P_TavikCommit::RecordType<SQLite>
    type("kqtavik.SQLite",
         "A class used to retreive the configuration of SQLite3.\n\nNote: Not directly instantiable.\n",
         tp_methods);

} // namespace P_Tavik_SQLite

bool P_Tavik_SQLite_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_SQLite::type.spec, &P_Tavik_SQLite_Type);
}
