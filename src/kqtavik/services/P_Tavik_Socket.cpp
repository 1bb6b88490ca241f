// kqtavik.Socket: a stream socket bound to an address and not yet listening,
// made by its two static factories; a CommitDatabaseServer listens on it.

#include "P_TavikServerTypes.h"

#include "Tavik_Socket.h"

using Tavik::Socket;

P_TAVIK_DEFINE_SHARED(Socket, Tavik::Socket)

namespace P_Tavik_Socket {

using P_TavikServerTypes::Kwargs;

// A plain function with one fixed signature, so that it can serve as a template argument of
// m_named in the method table below.
std::shared_ptr<Socket> makeLocal(const std::string &path) { return Socket::makePassiveLocal(path); }

PyObject *m_create_passive_inet(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"host", "service", nullptr};
  const char *host = nullptr;
  const char *service = nullptr;
  // Both arguments are required strings; "ss" turns down None, so neither pointer is null once
  // parsing has succeeded.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ss", const_cast<Kwargs>(kws), &host, &service)) {
    return nullptr;
  }
  try {
    // The text is copied before the call below, because host and service point into memory owned
    // by Python strings.
    const std::string hostText(host);
    const std::string serviceText(service);
    // The lambda uses just the two copies and touches no Python object, a rule to keep for
    // anything added to it. The Python wrapper is made from its result, after the lambda has
    // returned.
    return P_Tavik_Socket_New(
        P_TavikUnlocked([&] { return Socket::makePassiveInet(hostText, serviceText); }));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"create_passive_local",
     P_TavikFunction(P_TavikServerTypes::m_named<Socket, makeLocal, P_Tavik_Socket_New,
                                                 P_TavikServerTypes::SocketPathKeyword>),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "create_passive_local(socket_path)\n--\n\nCreate a local passive socket."},
    {"create_passive_inet", P_TavikFunction(m_create_passive_inet),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "create_passive_inet(host, service)\n--\n\nCreate an inet passive socket."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent a stream socket bound to a local path or an inet\n"
                      "address, not yet listening: a CommitDatabaseServer listens on it. Use the static\n"
                      "factory method create_passive_local(...) or create_passive_inet(...).\n\n"
                      "Note: Not directly instantiable.\n";
P_TAVIK_STREAM_INTERFACE_SPEC(Socket, Socket)

} // namespace P_Tavik_Socket

P_TAVIK_STREAM_ADD_OBJECT(Socket)
