// kqtavik.DatabaseRemote: the document backend that another program serves
// over "RemoteDatabasing", connected by its static factories. The object
// holds the backend behind the unlocked runner of P_TavikDatabase.h, which
// databasing() shares: every call, connecting included, waits for the server
// without the interpreter lock.

#include "P_TavikDatabase.h"

#include "P_TavikStreamUnlocked.h"

#include "Tavik_DatabaseRemote.h"

#include <filesystem>
#include <string>

// Null until P_Tavik_DatabaseRemote_AddObject has run, so no object can be made before the type is
// registered.
PyTypeObject *P_Tavik_DatabaseRemote_Type = nullptr;

PyObject *P_Tavik_DatabaseRemote_New(std::shared_ptr<Tavik::DatabaseRemote> object) {
  // Wraps the backend in the unlocked runner first, so an object made from C++ behaves like one
  // made by the connect methods below.
  return P_TavikShared_New(P_Tavik_DatabaseRemote_Type, "kqtavik.DatabaseRemote",
                           P_TavikDatabase::unlocked(std::move(object)));
}

int P_Tavik_DatabaseRemote_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_DatabaseRemote_Type, object);
}

namespace P_TavikDatabase {

PyObject *databases(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"host", "service", nullptr};
  const char *host = nullptr;
  // Kept when the caller omits the service, because the parser leaves the variables of absent
  // optional arguments alone.
  const char *service = "54322";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|s", const_cast<Kwargs>(kws), &host, &service)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapVectorOfString(
        P_TavikUnlocked([host = std::string(host), service = std::string(service)] {
          return Tavik::DatabaseRemote::databases(host, service);
        }));
  });
}

PyObject *databasesLocal(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"socket_path", nullptr};
  const char *path = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &path)) {
    return nullptr;
  }
  return guard([&] {
    // A path as the single argument picks the local socket overload. The path is built in the
    // capture, still under the lock and inside guard, since the conversion can throw.
    return P_TavikWrapper::wrapVectorOfString(P_TavikUnlocked(
        [path = std::filesystem::path(path)] { return Tavik::DatabaseRemote::databases(path); }));
  });
}

// Returns a backend rather than a Python object, so it has no null result with which to report an
// error: every failure leaves as an exception, and the caller has to run it inside guard, as
// m_connect does.
std::shared_ptr<Tavik::Databasing> connect(PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"database", "host", "service", nullptr};
  const char *database = nullptr;
  const char *host = nullptr;
  const char *service = "54322";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ss|s", const_cast<Kwargs>(kws), &database, &host,
                                   &service)) {
    // The parser has already set the Python error; this exception only carries that fact up to the
    // guard.
    throw P_TavikPythonError();
  }
  // Two different steps with similar names: P_TavikUnlocked releases the lock for this one
  // connect, while unlocked wraps the finished backend so that its later calls release the lock
  // too.
  return unlocked(P_TavikUnlocked(
      [database = std::string(database), host = std::string(host), service = std::string(service)] {
        return Tavik::DatabaseRemote::connect(database, host, service);
      }));
}

std::shared_ptr<Tavik::Databasing> connectLocal(PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"database", "socket_path", nullptr};
  const char *database = nullptr;
  const char *path = nullptr;
  // Both arguments are required, as a local socket has no default path.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ss", const_cast<Kwargs>(kws), &database, &path)) {
    throw P_TavikPythonError();
  }
  // Passing a path after the database name selects the local socket overload; host and service
  // would be two strings.
  return unlocked(P_TavikUnlocked([database = std::string(database), path = std::filesystem::path(path)] {
    return Tavik::DatabaseRemote::connect(database, path);
  }));
}

} // namespace P_TavikDatabase

namespace P_Tavik_DatabaseRemote {

using P_TavikDatabase::function;
using P_TavikDatabase::guard;
using Tavik::Databasing;

// The backend of a connect: a new object of this type holding it.
template <std::shared_ptr<Databasing> (*Connect)(PyObject *, PyObject *)>
PyObject *m_connect(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard([&] {
    // Connect is evaluated as an argument, so a failed connection throws before any Python object
    // exists. Its result is a shared pointer to Databasing, the very type that the accessors below
    // read from the holder; storing another pointer type here would break them.
    return P_TavikShared_New(P_Tavik_DatabaseRemote_Type, "kqtavik.DatabaseRemote", Connect(args, kwargs));
  });
}

// In the accessors held is the pointer that the macro provides. The close entry uses the comma
// operator: it closes first, then yields a new reference to None, which the caller of the method
// owns. The databasing entry passes on the same backend, so a close through either object affects
// both.
PyMethodDef tp_methods[] = {
    {"databases", function(P_TavikDatabase::databases), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "databases(host, service='54322')\n--\n\nConnect to a server and return the list of "
     "databases."},
    {"databases_local", function(P_TavikDatabase::databasesLocal), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "databases_local(socket_path)\n--\n\nConnect to a server and return the list of databases."},
    {"connect", function(m_connect<P_TavikDatabase::connect>), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "connect(database, host, service='54322')\n--\n\nConnect to a server and use the database."},
    {"connect_local", function(m_connect<P_TavikDatabase::connectLocal>),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "connect_local(database, socket_path)\n--\n\nConnect to socket_path and use the database."},
    P_TAVIK_REGISTRY_ACCESSOR("close", P_TavikShared_Get, Databasing, "Close the database.",
                              (held->close(), Py_NewRef(Py_None))),
    P_TAVIK_REGISTRY_ACCESSOR("is_closed", P_TavikShared_Get, Databasing,
                              "Return True the connection is closed.",
                              P_TavikWrapper::wrapBool(held->isClosed())),
    P_TAVIK_REGISTRY_ACCESSOR("databasing", P_TavikShared_Get, Databasing, "Return the Databasing interface.",
                              P_Tavik_Databasing_New(held)),
    {nullptr, nullptr, 0, nullptr},
};

// Defined after tp_methods, which it takes, and at namespace scope, so that the spec is built
// before the module registers it. Its template argument has to match the type held by the objects.
P_TavikCommit::RecordType<Databasing> type(
    "kqtavik.DatabaseRemote",
    "A low-level class used to access a CRUD like database from a remote repository\nthrough the Databasing "
    "interface. Use the high-level static factory method\nDatabase.connect(...) or "
    "Database.connect_local(...). Use the high-level static\nmethod Database.databases(...) or "
    "Database.databases_local(...) to retrieve the\nlist of the databases from a server.\n\nNote: Not "
    "directly instantiable.\n",
    tp_methods);

} // namespace P_Tavik_DatabaseRemote

bool P_Tavik_DatabaseRemote_AddObject(PyObject *module) {
  // Stores the new type in the global pointer that the factories and the type check read, and
  // passes the outcome on to the module's setup.
  return P_TavikType_Add(module, &P_Tavik_DatabaseRemote::type.spec, &P_Tavik_DatabaseRemote_Type);
}
