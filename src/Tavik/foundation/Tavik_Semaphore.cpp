/*
 * Wraps a named POSIX semaphore: create() and open() obtain the handle through sem_open, the
 * object keeps it for waits and posts, and the destructor closes it. Calls that raise hand errno
 * to semaphoreError(), while exists(), unlink() and post() turn failure into false. An interrupted
 * wait is resumed by wait() and tryWait(), but reported by waitUnlessInterrupted().
 */
#include "Tavik_Semaphore.h"

#include "Tavik_GeneralErrors.h"

#include <cerrno>
#include <fcntl.h>

namespace Tavik {

const std::string Semaphore::Component = "Tavik.Semaphore";

namespace {

Error semaphoreError(const std::string &operation, const std::string &function, int error) {
  return GeneralErrors::system(Semaphore::Component, operation, function, GeneralErrors::safeStrError(error));
}

// Repeats call while interrupted; answers false for EAGAIN when allowed,
// raises the error for function otherwise.
template <typename Call> bool semaphoreSafeCall(const char *function, Call call, bool answerAgain) {
  for (;;) {
    if (call() == 0) {
      return true;
    }
    // A signal arrived before the call finished and no unit was taken, so repeating it cannot take
    // two.
    if (errno == EINTR) {
      continue;
    }
    // For sem_trywait, EAGAIN means the count is 0, an ordinary answer and not a failure.
    if (answerAgain && errno == EAGAIN) {
      return false;
    }
    throw semaphoreError(Semaphore::Component, function, errno);
  }
}

} // namespace

Semaphore::Semaphore(Token, std::string name, sem_t *handle) : _name(std::move(name)), _handle(handle) {}

Semaphore::~Semaphore() { ::sem_close(_handle); }

std::shared_ptr<Semaphore> Semaphore::create(const std::string &name) {
  // O_EXCL makes a name already in use fail instead of joining that semaphore.
  sem_t *handle = ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
  if (handle == SEM_FAILED) {
    throw semaphoreError("create", "sem_open", errno);
  }
  return std::make_shared<Semaphore>(Token{}, name, handle);
}

std::shared_ptr<Semaphore> Semaphore::open(const std::string &name) {
  sem_t *handle = ::sem_open(name.c_str(), 0);
  if (handle == SEM_FAILED) {
    throw semaphoreError("open", "sem_open", errno);
  }
  return std::make_shared<Semaphore>(Token{}, name, handle);
}

bool Semaphore::exists(const std::string &name) {
  sem_t *handle = ::sem_open(name.c_str(), 0);
  if (handle == SEM_FAILED) {
    return false;
  }
  ::sem_close(handle);
  return true;
}

bool Semaphore::unlink(const std::string &name) { return ::sem_unlink(name.c_str()) == 0; }

bool Semaphore::wait() {
  // Ends only with a unit taken or an exception.
  while (!waitUnlessInterrupted()) {
  }
  return true;
}

bool Semaphore::waitUnlessInterrupted() {
  if (::sem_wait(_handle) == 0) {
    return true;
  }
  if (errno == EINTR) {
    return false;
  }
  throw semaphoreError(Component, "sem_wait", errno);
}

bool Semaphore::tryWait() {
  return semaphoreSafeCall(
      "sem_trywait", [this] { return ::sem_trywait(_handle); }, true);
}

bool Semaphore::post() { return ::sem_post(_handle) == 0; }

} // namespace Tavik
