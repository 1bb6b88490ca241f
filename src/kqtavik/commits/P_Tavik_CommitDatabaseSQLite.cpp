// kqtavik.CommitDatabaseSQLite: the SQLite backend of a commit database,
// with explicit transactions, made by its static factories. Its calls run as
// those of every wrapper over the backend: under the backend's mutex,
// without the interpreter lock.

#include "P_TavikCommitDatabase.h"
#include "P_TavikServerTypes.h"

#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_DatabaseTransactionMode.h"

using Tavik::CommitDatabaseSQLite;

// Exposes the SQLite commit backend to Python. Static factories create or open a backend and wrap
// it, and the instance methods then act on the backend the wrapper holds. The small adapter
// functions are handed to the method table's macro, while the hand-written methods parse their own
// arguments and wrap their own results. The transaction state lives in the backend, so commit and
// rollback act on what an earlier begin_transaction started there.
P_TAVIK_DEFINE_SHARED(CommitDatabaseSQLite, Tavik::CommitDatabaseSQLite)

namespace P_Tavik_CommitDatabaseSQLite {

using P_TavikServerTypes::Kwargs;

// Returns a reference and not a copy, so it adds no owner; a caller that needs the backend beyond
// the life of self has to copy the shared_ptr.
const std::shared_ptr<CommitDatabaseSQLite> &held(PyObject *self) {
  return P_TavikShared_Get<CommitDatabaseSQLite>(self);
}

void closeBackend(CommitDatabaseSQLite &backend) { backend.close(); }
// The mode is fixed to Exclusive here, whereas begin_transaction of CommitDatabasing takes a mode
// and defaults to Deferred.
void beginBackend(CommitDatabaseSQLite &backend) {
  backend.beginTransaction(Tavik::DatabaseTransactionMode::Exclusive);
}
void commitBackend(CommitDatabaseSQLite &backend) { backend.commit(); }
void rollbackBackend(CommitDatabaseSQLite &backend) { backend.rollback(); }
bool isClosedBackend(const CommitDatabaseSQLite &backend) { return backend.isClosed(); }
bool inTransactionBackend(const CommitDatabaseSQLite &backend) { return backend.inTransaction(); }

PyObject *m_is_compatible(PyObject *, PyObject *args, PyObject *kwargs) {
  const char *path = nullptr;
  if (!P_TavikServerTypes::parseText(args, kwargs, "file_path", path)) {
    return nullptr;
  }
  // A C++ exception must not cross into the interpreter, which is C, so the handler catches
  // whatever is thrown. P_TavikError_Raise takes no argument and is called inside the handler,
  // where the current exception can still be reached.
  try {
    return P_TavikWrapper::wrapBool(CommitDatabaseSQLite::isCompatible(std::filesystem::path(path)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *m_create_in_memory(PyObject *, PyObject *) {
  try {
    return P_Tavik_CommitDatabaseSQLite_New(CommitDatabaseSQLite::createInMemory());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *m_create(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"file_path", "documentation", nullptr};
  const char *path = nullptr;
  const char *documentation = "";
  // The $ makes documentation keyword-only. Both pointers borrow the text of the str arguments and
  // are good for this call only; with documentation left out, the backend gets the empty default.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|$s", const_cast<Kwargs>(kws), &path, &documentation)) {
    return nullptr;
  }
  try {
    return P_Tavik_CommitDatabaseSQLite_New(
        CommitDatabaseSQLite::create(std::filesystem::path(path), documentation));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *m_open(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"file_path", "readonly", nullptr};
  const char *path = nullptr;
  int readonly = 0;
  // The p format stores the truth value of the object as an int, which is why readonly isn't a
  // bool: readonly=[] gives 0 and so false, readonly="x" gives 1 and so true.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|p", const_cast<Kwargs>(kws), &path, &readonly)) {
    return nullptr;
  }
  try {
    return P_Tavik_CommitDatabaseSQLite_New(
        CommitDatabaseSQLite::open(std::filesystem::path(path), readonly != 0));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Any arguments are taken and ignored.
PyObject *tp_m_sqlite(PyObject *self, PyObject *, PyObject *) {
  try {
    return P_Tavik_SQLite_New(held(self)->sqlite());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_commit_databasing(PyObject *self, PyObject *) {
  // Both wrappers share ownership of one backend: it stays alive while either object does, and a
  // close or rollback through one takes effect for the other.
  return P_Tavik_CommitDatabasing_New(held(self));
}

// Functions that take keywords have three parameters and go through P_TavikFunction to fit the
// method field; the METH_NOARGS ones fit as they are. The all-null entry ends the table.
PyMethodDef tp_methods[] = {
    {"is_compatible", P_TavikFunction(m_is_compatible), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "is_compatible(file_path)\n--\n\nReturn True if the file is a compatible Commit database."},
    {"create_in_memory", m_create_in_memory, METH_NOARGS | METH_STATIC,
     "create_in_memory()\n--\n\nCreate a Commit database in memory."},
    {"create", P_TavikFunction(m_create), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "create(file_path, *, documentation=None)\n--\n\nCreate a Commit database file."},
    {"open", P_TavikFunction(m_open), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "open(file_path, readonly=False)\n--\n\nOpen a Commit database file."},
    {"sqlite", P_TavikFunction(tp_m_sqlite), METH_VARARGS | METH_KEYWORDS,
     "sqlite($self)\n--\n\nReturn the sqlite api."},
    {"commit_databasing", tp_m_commit_databasing, METH_NOARGS,
     "commit_databasing($self)\n--\n\nReturn the CommitDatabasing interface."},
    P_TAVIK_COMMITDB_NOARGS("close", CommitDatabaseSQLite, closeBackend, "Close the database."),
    P_TAVIK_COMMITDB_NOARGS("is_closed", CommitDatabaseSQLite, isClosedBackend,
                            "Return True if the database is closed."),
    P_TAVIK_COMMITDB_NOARGS("begin_transaction", CommitDatabaseSQLite, beginBackend,
                            "Create a transaction to boost the creation of many blobs."),
    P_TAVIK_COMMITDB_NOARGS("commit", CommitDatabaseSQLite, commitBackend, "Commit the transaction."),
    P_TAVIK_COMMITDB_NOARGS("rollback", CommitDatabaseSQLite, rollbackBackend, "Rollback the transaction."),
    P_TAVIK_COMMITDB_NOARGS("in_transaction", CommitDatabaseSQLite, inTransactionBackend,
                            "Return True if a transaction is open."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A low-level class used to represent the database based on SQLite3 through the\n"
                      "CommitDatabasing interface. Use the high-level static factory method\n"
                      "CommitDatabase.create(...) or CommitDatabase.open(...).\n\n"
                      "Note: Not directly instantiable.\n";
P_TAVIK_STREAM_INTERFACE_SPEC(CommitDatabaseSQLite, CommitDatabaseSQLite)

} // namespace P_Tavik_CommitDatabaseSQLite

P_TAVIK_STREAM_ADD_OBJECT(CommitDatabaseSQLite)
