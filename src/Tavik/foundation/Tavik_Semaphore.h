#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <semaphore.h>
#include <string>

namespace Tavik {

// A named POSIX counting semaphore, held by shared pointer; the last holder
// closes the handle. The name and its count stay in the system until unlink
// removes them. Failures raise the GeneralErrors system error of component
// "Tavik.Semaphore" naming the call. wait() blocks without holding any lock
// of the core.
class Semaphore {
  struct Token {
    explicit Token() = default;
  };

public:
  Semaphore(Token, std::string name, sem_t *handle);
  ~Semaphore();
  Semaphore(const Semaphore &) = delete;
  Semaphore &operator=(const Semaphore &) = delete;

  // A new semaphore (exclusive, mode 0600) of count 0; "sem_open" "[create]".
  static std::shared_ptr<Semaphore> create(const std::string &name);
  // An existing semaphore; "sem_open" "[open]".
  static std::shared_ptr<Semaphore> open(const std::string &name);
  // Whether a semaphore of that name can be opened. Never raises.
  static bool exists(const std::string &name);
  // Removes the name; false when the system refuses. Never raises.
  static bool unlink(const std::string &name);

  // Takes one unit, waiting while the count is 0; answers true.
  bool wait();
  // The same, except that a signal that interrupts the wait ends it: false,
  // nothing taken, so that the caller can handle the signal and wait again.
  bool waitUnlessInterrupted();
  // Takes one unit when the count is above 0 (true); false at once otherwise.
  bool tryWait();
  // Gives one unit back; false when the system refuses. Never raises.
  bool post();

  const std::string &name() const { return _name; }

  // The component that its errors name.
  static const std::string Component;

private:
  std::string _name;
  sem_t *_handle;
};

} // namespace Tavik
