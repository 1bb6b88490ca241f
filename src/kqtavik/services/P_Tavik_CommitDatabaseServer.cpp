// kqtavik.CommitDatabaseServer: serves a commit database file to remote
// clients, one core thread per client, driven by the host's loop.
//
// The client threads log through the server's logging, which may reach a
// Python object and then takes the interpreter lock for each message. So
// every call that can wait (start, step, finish, and the release of a
// server that was not finished, which joins the threads) runs without the
// interpreter lock, and the calls of one server run one at a time.

#include "P_TavikInterpreterScope.h"
#include "P_TavikServerTypes.h"

#include "Tavik_Cancelation.h"
#include "Tavik_CommitDatabaseRemoteRPCSideServer.h"
#include "Tavik_CommitDatabaseServer.h"
#include "Tavik_Logging.h"
#include "Tavik_Socket.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

using Tavik::CommitDatabaseServer;

PyTypeObject *P_Tavik_CommitDatabaseServer_Type = nullptr;

PyObject *P_Tavik_CommitDatabaseServer_New(std::shared_ptr<CommitDatabaseServer> server) {
  if (!server) {
    return P_TavikType_NullValue("kqtavik.CommitDatabaseServer");
  }
  return P_TavikShared_New(P_Tavik_CommitDatabaseServer_Type, "kqtavik.CommitDatabaseServer",
                           std::make_shared<P_TavikCommitDatabaseServerHeld>(std::move(server)));
}

int P_Tavik_CommitDatabaseServer_Check(PyObject *object) {
  return P_TavikType_Check(P_Tavik_CommitDatabaseServer_Type, object);
}

namespace P_Tavik_CommitDatabaseServer {

using Held = P_TavikCommitDatabaseServerHeld;
using P_TavikServerTypes::Kwargs;

Held &held(PyObject *self) { return *P_TavikShared_Get<Held>(self); }

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"database", "socket", "logging", "cancelation", nullptr};
  const char *path = nullptr;
  PyObject *socket = nullptr;
  PyObject *logging = nullptr;
  PyObject *cancelation = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO!O!O!", const_cast<Kwargs>(kws), &path,
                                   P_Tavik_Socket_Type, &socket, P_Tavik_Logging_Type, &logging,
                                   P_Tavik_Cancelation_Type, &cancelation)) {
    return nullptr;
  }
  try {
    const std::filesystem::path file(path);
    auto socketHeld = P_TavikShared_Get<Tavik::Socket>(socket);
    auto loggingHeld = P_TavikShared_Get<Tavik::Logging>(logging);
    auto cancelationHeld = P_TavikShared_Get<Tavik::Cancelation>(cancelation);
    auto server = P_TavikUnlocked(
        [&] { return CommitDatabaseServer::make(file, socketHeld, loggingHeld, cancelationHeld); });
    return P_TavikStreamTypes::allocate(type, std::make_shared<Held>(std::move(server)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The last release of a server joins its client threads: without the lock.
// Its Python logger, let go there, is dropped here, once the lock is back,
// rather than left for the main thread.
void tp_dealloc(PyObject *object) {
  auto *self = reinterpret_cast<P_TavikShared<Held> *>(object);
  std::shared_ptr<Held> *holder = self->holder;
  self->holder = nullptr;
  P_TavikUnlocked([holder] { delete holder; });
  P_TavikInterpreterScope::dropReleased();
  PyTypeObject *type = Py_TYPE(object);
  type->tp_free(object);
  Py_DECREF(type);
}

PyObject *tp_m_start(PyObject *self, PyObject *) {
  try {
    held(self).run([](CommitDatabaseServer &server) { server.start(); });
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_step(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"timeout_in_sec", nullptr};
  int timeout = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|i", const_cast<Kwargs>(kws), &timeout)) {
    return nullptr;
  }
  try {
    const bool served =
        held(self).run([timeout](CommitDatabaseServer &server) { return server.step(timeout); });
    return PyBool_FromLong(served ? 1 : 0);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_finish(PyObject *self, PyObject *) {
  try {
    held(self).run([](CommitDatabaseServer &server) { server.finish(); });
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_set_idle_time(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"idle_time_in_sec", nullptr};
  double seconds = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "d", const_cast<Kwargs>(kws), &seconds)) {
    return nullptr;
  }
  if (std::isnan(seconds)) {
    PyErr_SetString(PyExc_ValueError, "idle_time_in_sec is not a number");
    return nullptr;
  }
  try {
    // Beyond the range the server takes, the nearest count it refuses.
    const auto limit = static_cast<double>(Tavik::CommitDatabaseRemoteRPCSideServer::MaxIdleTime.count()) + 1;
    const double milliseconds = std::clamp(seconds * 1000.0, -limit, limit);
    const auto count = static_cast<int64_t>(std::llround(milliseconds));
    held(self).run(
        [count](CommitDatabaseServer &server) { server.setIdleTime(std::chrono::milliseconds(count)); });
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"start", tp_m_start, METH_NOARGS, "start($self)\n--\n\nOpen a database."},
    {"step", P_TavikFunction(tp_m_step), METH_VARARGS | METH_KEYWORDS,
     "step($self, timeout_in_sec=1)\n--\n\naccept new connection in a non blocking way."},
    {"set_idle_time", P_TavikFunction(tp_m_set_idle_time), METH_VARARGS | METH_KEYWORDS,
     "set_idle_time($self, idle_time_in_sec)\n--\n\n"
     "Set how long a client may send nothing, between requests or within one, before it is\n"
     "dropped (in seconds; one hour unless set). Applies to the clients accepted afterwards."},
    {"finish", tp_m_finish, METH_NOARGS,
     "finish($self)\n--\n\nblock until all client thread handle the cancelation request."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "CommitDatabaseServer(database_path, socket, logging, cancelation)\n--\n\n"
                      "A CommitDatabaseServer provide network access to a CommitDatabase.";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(tp_dealloc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.CommitDatabaseServer", sizeof(P_TavikShared<Held>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_CommitDatabaseServer

P_TAVIK_STREAM_ADD_OBJECT(CommitDatabaseServer)
