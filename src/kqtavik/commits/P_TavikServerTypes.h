#pragma once

// The types through which processes meet: sockets, semaphores (shared memory
// is among the stream types), and the commit-database server with the
// backends of commit databases. Their calls that may block run without the
// interpreter lock.

#include "P_TavikStreamTypes.h"

#include "Tavik_CommitDatabaseServer.h"

#include <Python.h>

#include <memory>
#include <string>

namespace Tavik {
class CommitDatabaseRemote;
class CommitDatabaseSQLite;
class Semaphore;
class Socket;
} // namespace Tavik

P_TAVIK_DECLARE_SHARED(Socket, Tavik::Socket)
P_TAVIK_DECLARE_SHARED(Semaphore, Tavik::Semaphore)
P_TAVIK_DECLARE_SHARED(CommitDatabaseSQLite, Tavik::CommitDatabaseSQLite)
P_TAVIK_DECLARE_SHARED(CommitDatabaseRemote, Tavik::CommitDatabaseRemote)
P_TAVIK_DECLARE_SHARED(CommitDatabaseServer, Tavik::CommitDatabaseServer)

// What a server's wrapper holds: the server, whose calls run without the
// interpreter lock and one at a time. In a child forked after the server was
// made, the mutex may have been copied held by a thread of the parent (one
// inside step): the call goes to the server without it, which refuses it.
class P_TavikCommitDatabaseServerHeld : public P_TavikStreamUnlockedBase<Tavik::CommitDatabaseServer> {
public:
  using P_TavikStreamUnlockedBase<Tavik::CommitDatabaseServer>::P_TavikStreamUnlockedBase;

  template <class F> decltype(auto) run(F &&f) {
    if (_core->madeByOtherProcess()) {
      return P_TavikUnlocked([&]() -> decltype(auto) { return std::forward<F>(f)(*_core); });
    }
    return P_TavikStreamUnlockedBase<Tavik::CommitDatabaseServer>::run(std::forward<F>(f));
  }
};

namespace P_TavikServerTypes {

using Kwargs = char **;

// One str argument under keyword; false with the parser's error set.
inline bool parseText(PyObject *args, PyObject *kwargs, const char *keyword, const char *&text) {
  const char *kws[] = {keyword, nullptr};
  return PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &text) != 0;
}

// A static method of one str, keyword "name": F(name) as a Python bool.
// F never raises.
template <bool (*F)(const std::string &)>
PyObject *m_name_test(PyObject *, PyObject *args, PyObject *kwargs) {
  const char *name = nullptr;
  if (!parseText(args, kwargs, "name", name)) {
    return nullptr;
  }
  return PyBool_FromLong(F(name) ? 1 : 0);
}

// A static method of one str under keyword: F(text) as a new wrapper, the
// core call made without the interpreter lock.
template <class Core, std::shared_ptr<Core> (*F)(const std::string &),
          PyObject *(*New)(std::shared_ptr<Core>), const char *Keyword>
PyObject *m_named(PyObject *, PyObject *args, PyObject *kwargs) {
  const char *text = nullptr;
  if (!parseText(args, kwargs, Keyword, text)) {
    return nullptr;
  }
  try {
    const std::string argument(text);
    return New(P_TavikUnlocked([&argument] { return F(argument); }));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

inline constexpr char NameKeyword[] = "name";
inline constexpr char SocketPathKeyword[] = "socket_path";

} // namespace P_TavikServerTypes
