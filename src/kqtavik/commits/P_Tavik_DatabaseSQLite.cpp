// kqtavik.DatabaseSQLite: the document backend over one SQLite file or an
// in-memory database, made by its static factories; databasing() and
// sqlite() share the backend and its connection.

#include "P_TavikDatabase.h"

#include "Tavik_DatabaseSQLite.h"
#include "Tavik_SQLite.h"

#include <string>

// Exposes the SQLite document backend to Python as a single type whose method table mixes static
// factories with methods of a live instance. The factories come from a shared template that is
// given this file's wrapping function, while the instance methods take the held backend out of
// self and answer from it. The type object is filled in by the registration function at the end,
// which the method table and the type description above it feed.
P_TAVIK_DEFINE_SHARED(DatabaseSQLite, Tavik::DatabaseSQLite)

namespace P_Tavik_DatabaseSQLite {

using P_TavikDatabase::function;
using P_TavikDatabase::guard;
using P_TavikDatabase::Kwargs;
using Tavik::DatabaseSQLite;

PyObject *tp_m_sqlite(PyObject *self, PyObject *, PyObject *) {
  return guard([&] { return P_Tavik_SQLite_New(P_TavikShared_Get<DatabaseSQLite>(self)->sqlite()); });
}

using Factories = P_TavikDatabase::Factories<DatabaseSQLite, P_Tavik_DatabaseSQLite_New>;

// The METH_STATIC entries take no instance, which lets them be called on a type that cannot be
// instantiated. create_in_memory needs no function() cast because a METH_NOARGS entry already has
// the two-parameter signature of PyCFunction; the keyword entries have three parameters. For
// close, the comma expression runs the call for its effect and then yields a new reference to None
// as the result.
PyMethodDef tp_methods[] = {
    {"sqlite", function(tp_m_sqlite), METH_VARARGS | METH_KEYWORDS,
     "sqlite($self)\n--\n\nReturn the sqlite api."},
    {"is_compatible", function(Factories::isCompatible), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "is_compatible(file_path)\n--\n\nReturn True the SQL schema contains required tables."},
    {"create_in_memory", Factories::createInMemory, METH_NOARGS | METH_STATIC,
     "create_in_memory()\n--\n\nCreate and return a database in memory."},
    {"create", function(Factories::create), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "create(file_path, *, documentation=None)\n--\n\nCreate and return a database."},
    {"open", function(Factories::open), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "open(file_path, readonly=False)\n--\n\nOpen and return a database."},
    P_TAVIK_REGISTRY_ACCESSOR("close", P_TavikShared_Get, DatabaseSQLite, "Close the database.",
                              (held->close(), Py_NewRef(Py_None))),
    P_TAVIK_REGISTRY_ACCESSOR("is_closed", P_TavikShared_Get, DatabaseSQLite,
                              "Return True if the database is closed.",
                              P_TavikWrapper::wrapBool(held->isClosed())),
    P_TAVIK_REGISTRY_ACCESSOR("databasing", P_TavikShared_Get, DatabaseSQLite,
                              "Return the Databasing interface.", P_Tavik_Databasing_New(held)),
    {nullptr, nullptr, 0, nullptr},
};

P_TavikCommit::RecordType<DatabaseSQLite> type(
    "kqtavik.DatabaseSQLite",
    "A low-level class used to represent a CRUD like database based on SQLite3\nthrough the Databasing "
    "interface. Use the high-level static factory method\nDatabase.create_in_memory(), Database.create(...) "
    "or Database.open(...).\n\nNote: Not directly instantiable.\n",
    tp_methods);

} // namespace P_Tavik_DatabaseSQLite

// On false the module initialiser prints the pending error and goes on with the next registrar.
bool P_Tavik_DatabaseSQLite_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_DatabaseSQLite::type.spec, &P_Tavik_DatabaseSQLite_Type);
}
