#include "P_TavikServiceRemote.h"

#include "P_TavikDecoderContext.h"
#include "P_TavikStreamUnlocked.h"
#include "P_TavikWrapper.h"

#include "Tavik_FunctionPrototype.h"
#include "Tavik_ServiceRemote.h"
#include "Tavik_Value.h"

#include <unordered_map>

namespace P_TavikServiceRemote {

std::shared_ptr<std::mutex> mutexOf(const void *core) {
  static std::mutex tableMutex;
  static std::unordered_map<const void *, std::weak_ptr<std::mutex>> table;
  std::lock_guard<std::mutex> lock(tableMutex);
  auto &entry = table[core];
  auto mutex = entry.lock();
  if (!mutex) {
    mutex = std::make_shared<std::mutex>();
    entry = mutex;
    // Drop the entries of objects that nobody calls any more.
    for (auto it = table.begin(); it != table.end();) {
      it = it->second.expired() ? table.erase(it) : std::next(it);
    }
  }
  return mutex;
}

bool isClosed(Tavik::ServiceRemote &service) {
  auto mutex = mutexOf(&service);
  return P_TavikUnlocked([&] {
    std::lock_guard<std::mutex> lock(*mutex);
    return service.isClosed();
  });
}

void close(Tavik::ServiceRemote &service) {
  auto mutex = mutexOf(&service);
  P_TavikUnlocked([&] {
    std::lock_guard<std::mutex> lock(*mutex);
    service.close();
  });
}

bool checkCall(Tavik::ServiceRemote &service, const Tavik::FunctionPrototype &prototype, size_t expected,
               PyObject *args) {
  if (isClosed(service)) {
    PyErr_Format(PyExc_Exception, "the connection to the server '%s' is no longer open",
                 service.sockname().c_str());
    return false;
  }
  const Py_ssize_t given = PyTuple_GET_SIZE(args);
  if (static_cast<size_t>(given) != expected) {
    PyErr_Format(PyExc_TypeError, "%s() takes %d argument(s) but %d were given", prototype.name.c_str(),
                 static_cast<int>(expected), static_cast<int>(given));
    return false;
  }
  return true;
}

std::vector<std::shared_ptr<Tavik::Value>>
arguments(const std::shared_ptr<Tavik::FunctionPrototype> &prototype, PyObject *args, long start) {
  P_TavikDecoderContext context(prototype->name.c_str());
  return P_TavikWrapper::checkValue(context, args, start, prototype);
}

} // namespace P_TavikServiceRemote
