// Forks beside another thread's first use of a lock that no call hands over:
// the child's own use of the same thing must never wait for the thread it
// does not have. Children are killed by an alarm and counted as hung.
#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_ForkHandlers.h"
#include "Tavik_Logging.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVector.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorStoreGeneric.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Tavik;

namespace {

// How many of forks children, each forked while work runs on another thread
// and running child, ended by the alarm; the others must exit with 0.
template <class Work, class Child> int forkHandlersHungChildren(int forks, Work work, Child child) {
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop.load()) {
      work();
    }
  });
  int hung = 0;
  for (int index = 0; index < forks; ++index) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(30);
      _exit(child() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
      ++hung;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
  stop = true;
  busy.join();
  return hung;
}

} // namespace

TEST(ForkHandlers, AChildForkedBesideAStructuresFirstAtCopiesItsStoredDefault) {
#if defined(__SANITIZE_ADDRESS__)
  // The child copies a value, and the sanitizer's allocator, which no fork
  // handler takes, may be held by the other thread for good in the child.
  GTEST_SKIP() << "the child allocates beside a thread that allocates";
#endif
  const NameSpace ns(UUId::parse("5b2d7e90-1c3a-4f68-b2e4-9d0c8a7f6e15"), "Forks");
  auto definitions = Definitions::make();
  auto numbers = ValueVector::cast(Value::create(TypeVector::make(TypeDouble::Instance())));
  numbers->append(ValueDouble::make(2.5));
  auto descriptor = TypeStructureDescriptor::make("S", "");
  descriptor->addField("numbers", std::shared_ptr<const Value>(numbers), "");
  auto type = definitions->createStructure(ns, descriptor);
  const int hung = forkHandlersHungChildren(
      200, [&] { (void)ValueStructure::make(type)->at("numbers"); },
      [&] {
        auto read = ValueVector::cast(ValueStructure::make(type)->at("numbers"));
        return read->size() == 1 && ValueDouble::cast(read->at(0))->value == 2.5;
      });
  EXPECT_EQ(hung, 0);
}

TEST(ForkHandlers, AChildForkedBesideABuilderRenewsItsLockAndDropsWhatWasHalfBuilt) {
  // A builder holds its lock for as long as a fork takes; the child finds the
  // lock free and the half-built work dropped, and builds it again.
  struct Built {
    std::mutex mutex;
    std::atomic<bool> done{false};
    int parts = 0;
  } built;
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::thread builder([&] {
    ForkBuildLock lock(
        built.mutex,
        [](const void *owner) {
          auto *self = static_cast<Built *>(const_cast<void *>(owner));
          if (!self->done.load()) {
            self->parts = 0;
          }
        },
        &built);
    built.parts = 7;
    holding = true;
    while (!release.load()) {
      std::this_thread::yield();
    }
  });
  while (!holding.load()) {
    std::this_thread::yield();
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(30);
    // No allocation here: the builder's thread may have held the allocator.
    std::lock_guard<std::mutex> lock(built.mutex);
    _exit(built.parts == 0 && !built.done.load() ? 0 : 1);
  }
  release = true;
  builder.join();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The parent's work is the builder's.
  std::lock_guard<std::mutex> lock(built.mutex);
  EXPECT_EQ(built.parts, 7);
}

namespace {

// Counts its lines, each made in full, under the logger's mutex.
class ForkHandlersCountingLogger : public Logger {
public:
  ForkHandlersCountingLogger() : Logger(0) {}
  void print(uint8_t level_, const std::string &message) override {
    _last = trigram(level_) + ":" + message;
    ++_lines;
  }
  uint64_t lines() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _lines;
  }

private:
  std::string _last;
  uint64_t _lines = 0;
};

} // namespace

TEST(ForkHandlers, AChildForkedBesideAPerObjectLockUsesTheSameObject) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the child allocates beside a thread that allocates";
#endif
  // A vector kept as numbers makes each NaN element (an element of its own)
  // under the vector's lock; a logger prints under its own.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> numbers(64, nan);
  auto vector =
      ValueVector::make(TypeVector::make(TypeDouble::Instance()), false, Codec::check("StreamBinary"));
  dynamic_cast<ValueVectorStoreGeneric &>(*vector->store())
      .adoptNumbers(TypeCode::Double, numbers.data(), numbers.size(), sizeof(double));
  ForkHandlersCountingLogger logger;
  struct Case {
    const char *name;
    std::function<void()> work;
    std::function<bool()> child;
  };
  const Case cases[] = {
      {"a NaN element of a vector kept as numbers",
       [&] {
         for (uint64_t index = 0; index < numbers.size(); ++index) {
           (void)vector->at(index);
         }
       },
       [&] {
         auto element = vector->at(3);
         return std::isnan(ValueDouble::cast(element)->value) &&
                vector->numbers()->isElement(3, element.get());
       }},
      {"a logger's line", [&] { logger.log(50, "a line long enough to be made in more than a moment"); },
       [&] {
         const uint64_t before = logger.lines();
         logger.log(50, "the child's line");
         return logger.lines() == before + 1;
       }},
  };
  for (const Case &each : cases) {
    EXPECT_EQ(forkHandlersHungChildren(100, each.work, each.child), 0) << each.name;
  }
}
