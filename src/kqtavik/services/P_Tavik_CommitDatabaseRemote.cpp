// kqtavik.CommitDatabaseRemote: the client backend of a commit database that
// a server publishes, with its latency and throughput probes. Connecting and
// every exchange run without the interpreter lock, the exchanges under the
// backend's mutex that every wrapper over it shares.

#include "P_TavikCommitDatabase.h"
#include "P_TavikServerTypes.h"

#include "Tavik_CommitDatabaseRemote.h"

#include <algorithm>

using Tavik::CommitDatabaseRemote;

P_TAVIK_DEFINE_SHARED(CommitDatabaseRemote, Tavik::CommitDatabaseRemote)

namespace P_Tavik_CommitDatabaseRemote {

using P_TavikServerTypes::Kwargs;

// A copy of the held backend, which a call without the lock keeps alive.
std::shared_ptr<CommitDatabaseRemote> held(PyObject *self) {
  return P_TavikShared_Get<CommitDatabaseRemote>(self);
}

// A named function because it serves as a template argument of m_named in the method table. The
// conversion to a path selects the local socket overload of connect rather than the one with host
// and service.
std::shared_ptr<CommitDatabaseRemote> connectLocal(const std::string &path) {
  return CommitDatabaseRemote::connect(std::filesystem::path(path));
}

PyObject *m_connect(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"host", "service", nullptr};
  const char *host = nullptr;
  // Stays in place when the argument is omitted, since the parser writes only what was given. The
  // service is text, so an int such as 54321 is refused with a TypeError.
  const char *service = "54321";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|s", const_cast<Kwargs>(kws), &host, &service)) {
    return nullptr;
  }
  try {
    // Copied while the interpreter lock is held, so that the connect does not read the memory of
    // Python objects without it.
    const std::string hostText(host);
    const std::string serviceText(service);
    // Only the connect runs unlocked. Creating the Python object, and setting the error in the
    // handler below, need the lock back.
    return P_Tavik_CommitDatabaseRemote_New(
        P_TavikUnlocked([&] { return CommitDatabaseRemote::connect(hostText, serviceText); }));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_ping(PyObject *self, PyObject *) {
  try {
    // The shared pointer from held is a temporary that lasts to the end of the full expression, so
    // the backend outlives the exchange even if another thread drops the last Python reference
    // meanwhile. The float is made after run has returned.
    return PyFloat_FromDouble(
        P_TavikCommitDatabase::run(held(self), [](CommitDatabaseRemote &remote) { return remote.ping(); }));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// upload_speed and download_speed: size in MB, clamped to 1..1000.
template <double (CommitDatabaseRemote::*Probe)(uint64_t) const>
PyObject *tp_m_speed(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"size", nullptr};
  int size = 1;
  // A value outside the range of a C int fails here with an OverflowError and never reaches the
  // clamp.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|i", const_cast<Kwargs>(kws), &size)) {
    return nullptr;
  }
  // Clamps while the value is still signed: 0 and -5 become 1, and 5000 becomes 1000. Cast first,
  // -5 would turn into a huge unsigned number and end up as 1000.
  const auto n = static_cast<uint64_t>(std::clamp(size, 1, 1000));
  try {
    // Probe is a member pointer fixed at compile time, so both directions share this body, and n
    // is captured by value for the call without the lock.
    return PyFloat_FromDouble(P_TavikCommitDatabase::run(
        held(self), [n](CommitDatabaseRemote &remote) { return (remote.*Probe)(n); }));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Free functions, so that the table entries below can name them as macro arguments.
bool isClosedRemote(CommitDatabaseRemote &remote) { return remote.isClosed(); }
void closeRemote(CommitDatabaseRemote &remote) { remote.close(); }

PyObject *tp_m_commit_databasing(PyObject *self, PyObject *) {
  // Passes on the same backend rather than opening a second connection, so closing it through one
  // object closes it for the other.
  return P_Tavik_CommitDatabasing_New(held(self));
}

// The connect entries are static: they are called on the type, and their first parameter carries
// no instance and is ignored.
PyMethodDef tp_methods[] = {
    {"connect", P_TavikFunction(m_connect), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "connect(host, service='54321')\n--\n\nConnect to a Commit database server over TCP."},
    {"connect_local",
     P_TavikFunction(
         P_TavikServerTypes::m_named<CommitDatabaseRemote, connectLocal, P_Tavik_CommitDatabaseRemote_New,
                                     P_TavikServerTypes::SocketPathKeyword>),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "connect_local(socket_path)\n--\n\nConnect to a Commit database server over a local socket."},
    {"ping", tp_m_ping, METH_NOARGS, "ping($self)\n--\n\nReturn the ping time in milliseconds (ms)."},
    {"upload_speed", P_TavikFunction(tp_m_speed<&CommitDatabaseRemote::uploadSpeed>),
     METH_VARARGS | METH_KEYWORDS,
     "upload_speed($self, size=1)\n--\n\nReturn the upload speed in MBps (Mega Bytes per second)\n"
     "The size is expressed in Mega Bytes [1-1000]."},
    {"download_speed", P_TavikFunction(tp_m_speed<&CommitDatabaseRemote::downloadSpeed>),
     METH_VARARGS | METH_KEYWORDS,
     "download_speed($self, size=1)\n--\n\nReturn the download speed in MBps (Mega Bytes per second)\n"
     "The size is expressed in Mega Bytes [1-1000]."},
    P_TAVIK_COMMITDB_NOARGS("is_closed", CommitDatabaseRemote, isClosedRemote,
                            "Return True if the server is closed."),
    P_TAVIK_COMMITDB_NOARGS("close", CommitDatabaseRemote, closeRemote, "Close the connection."),
    {"commit_databasing", tp_m_commit_databasing, METH_NOARGS,
     "commit_databasing($self)\n--\n\nReturn the CommitDatabasing interface."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A low-level class used to represent a remote Commit database through the\n"
                      "CommitDatabasing interface. Use the high-level static factory method\n"
                      "CommitDatabase.connect(...) or CommitDatabase.connect_local(...).\n\n"
                      "Note: Not directly instantiable.\n";
P_TAVIK_STREAM_INTERFACE_SPEC(CommitDatabaseRemote, CommitDatabaseRemote)

} // namespace P_Tavik_CommitDatabaseRemote

P_TAVIK_STREAM_ADD_OBJECT(CommitDatabaseRemote)
