/*
 * Checks how an error turns into one line of text and back, and how its parts are filled in. The
 * text has the form [process@host]:component:domain:code:message, and parse splits it again,
 * giving an empty result for most malformed input but throwing on a code it cannot convert. The
 * process name is state shared by the whole process, so tests that set it affect those that run
 * later. The builders at the end fix the code, domain and wording of ready-made errors.
 */
#include "Tavik_Error.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_Socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test_error {

using Tavik::Error;

TEST(Error, TextFormAndExplained) {
  // The arguments name the host before the process, while the text puts the process first:
  // "[pid(4242)@host1]".
  Error e("host1", "pid(4242)", "Tavik.UUId", "UUIdErrors", 1, "The literal x is a malformed UUId.");
  EXPECT_STREQ(e.what(), "[pid(4242)@host1]:Tavik.UUId:UUIdErrors:1:The literal x is a malformed UUId.");
  // Both sides are char pointers, so this compares addresses, not characters.
  EXPECT_EQ(e.what(), e.what()); // built once
  EXPECT_EQ(e.explained(), "The process pid(4242) on host host1 has raised an exception in the component "
                           "Tavik.UUId shouting The literal x is a malformed UUId. [UUIdErrors:1].");
  Error negative("h", "p", "C", "D", -2, "m");
  EXPECT_STREQ(negative.what(), "[p@h]:C:D:-2:m");
}

TEST(Error, NulOfAQuotedInputShowsEscaped) {
  // The length is given because the literal holds a NUL at which a plain conversion would stop: 6
  // characters up to the space and 10 for the path make 16.
  const std::string quoted("ab\0cd /some/path", 16);
  Error e("h", "p", "C", "D", 1, "no such file " + quoted + " [open].");
  EXPECT_STREQ(e.what(), "[p@h]:C:D:1:no such file ab\\0cd /some/path [open].");
  EXPECT_EQ(e.message, "no such file " + quoted + " [open]."); // the field keeps the input
}

TEST(Error, ParseRoundTrip) {
  // Includes both ends of the 32-bit range, the widest codes that parse has to bring back.
  for (auto code : {int64_t{-2}, int64_t{0}, int64_t{2147483647}, int64_t{-2147483648}}) {
    // "a::b:c" contains the separator itself: only the colons before the message split the text,
    // and the rest stay in the message.
    for (std::string message : {"m", "a::b:c", "x y z"}) {
      Error e("host", "proc", "Tavik.X", "XErrors", code, message);
      auto back = Error::parse(e.what());
      ASSERT_TRUE(back) << e.what();
      EXPECT_EQ(back->hostname, "host");
      EXPECT_EQ(back->processName, "proc");
      EXPECT_EQ(back->component, "Tavik.X");
      EXPECT_EQ(back->domain, "XErrors");
      EXPECT_EQ(back->code, code);
      EXPECT_EQ(back->message, message);
      EXPECT_STREQ(back->what(), e.what());
    }
  }
}

TEST(Error, ParseEdgeCases) {
  // An empty message leaves four pieces; a trailing ":" gives no last piece.
  EXPECT_FALSE(Error::parse(Error("h", "p", "C", "D", 1, "").what()));
  // The final colon is lost, so a message that ends in one does not survive the round trip.
  auto trailing = Error::parse("[p@h]:C:D:1:m:");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->message, "m");

  // The process may be empty, but the host may not: "[p@]" is among the refused texts below.
  auto emptyProcess = Error::parse("[@h]:C:D:1:m");
  ASSERT_TRUE(emptyProcess);
  EXPECT_EQ(emptyProcess->processName, "");
  EXPECT_EQ(emptyProcess->hostname, "h");

  for (const char *bad :
       {"[p@]:C:D:1:m", "[p@h@x]:C:D:1:m", "p@h]:C:D:1:m", "[p@h:C:D:1:m", "", "[]:C:D:1:m", "[p@h]:C:D:1"}) {
    EXPECT_FALSE(Error::parse(bad)) << bad;
  }

  // The code piece goes through the standard integer conversion.
  auto lenient = Error::parse("[p@h]:C:D: 12abc:m");
  ASSERT_TRUE(lenient);
  // Leading space is skipped and reading ends at the first character that is not a digit, so "
  // 12abc" gives 12.
  EXPECT_EQ(lenient->code, 12);
  // A code without digits, or one beyond the range as 99999999999 is, throws a standard exception
  // instead of giving the empty result, so callers have to expect both outcomes.
  EXPECT_THROW(Error::parse("[p@h]:C:D:x:m"), std::invalid_argument);
  EXPECT_THROW(Error::parse("[p@h]:C:D:99999999999:m"), std::out_of_range);
}

TEST(Error, MakeNamesHostAndProcess) {
  // Has to come before setProcessName, since the pid form shows only while no name has been set in
  // this process.
  auto before = Error::make("C", "D", 3, "m");
  EXPECT_EQ(before.hostname, Tavik::Socket::hostname());
  EXPECT_EQ(before.processName, "pid(" + std::to_string(getpid()) + ")");
  Error::setProcessName("worker");
  auto after = Error::make("C", "D", 3, "m");
  EXPECT_EQ(after.processName, "worker");
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(after.explained().rfind("The process worker", 0), 0u);
  EXPECT_NE(Tavik::Socket::hostname(), "");
}

// Server threads make errors while the host renames the process: every error
// carries one of the names whole, in its field and in its text alike.
TEST(Error, ProcessNameSetWhileThreadsMakeErrors) {
  // The names differ in length, and 200 characters outgrow the inline buffer of a usual
  // std::string, so a torn read would show up as an unknown name.
  const std::vector<std::string> names = {"short", std::string(200, 'n'), "worker-2"};
  // Starts from a listed name; one left behind by an earlier test would count as bad before the
  // first rename.
  Error::setProcessName(names[0]);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        auto e = Error::make("Tavik.Test", "TestErrors", i, "m");
        bool known = std::find(names.begin(), names.end(), e.processName) != names.end();
        if (!known || std::string(e.what()).rfind("[" + e.processName + "@", 0) != 0) {
          // The threads only count, and the single expectation follows after all joins.
          ++bad;
        }
      }
    });
  }
  threads.emplace_back([&] {
    for (size_t i = 0; !stop; ++i) {
      Error::setProcessName(names[i % names.size()]);
    }
  });
  // Joins just the four makers. The renaming thread sits last in the vector and runs until stop is
  // set, so joining it here would never return.
  for (size_t t = 0; t < 4; ++t) {
    threads[t].join();
  }
  stop = true;
  threads.back().join();
  EXPECT_EQ(bad, 0);
}

TEST(GeneralErrors, Builders) {
  auto sys = Tavik::GeneralErrors::system("Tavik.Socket", "setNonBlock", "fcntl", "Bad file descriptor");
  EXPECT_EQ(sys.code, 1);
  EXPECT_EQ(sys.domain, "GeneralErrors");
  EXPECT_EQ(sys.component, "Tavik.Socket");
  EXPECT_EQ(sys.message, "the function fcntl failed with error Bad file descriptor [setNonBlock].");

  auto as = Tavik::GeneralErrors::assertion("Tavik.X", "false", "src/Tavik/Tavik_X", 59);
  EXPECT_EQ(as.code, 2);
  EXPECT_EQ(as.message, "src/Tavik/Tavik_X:59: failed assertion false");

  auto basic = Tavik::GeneralErrors::basic("Tavik.X", "as given, no stop");
  EXPECT_EQ(basic.code, 0);
  EXPECT_EQ(basic.message, "as given, no stop");
}

TEST(GeneralErrors, SafeStrError) {
  EXPECT_EQ(Tavik::GeneralErrors::safeStrError(EBADF), "Bad file descriptor");
  // Numbers unknown to the system give one fixed text, whether too large or negative.
  EXPECT_EQ(Tavik::GeneralErrors::safeStrError(123456), "no error message");
  EXPECT_EQ(Tavik::GeneralErrors::safeStrError(-1), "no error message");
}

TEST(PanicErrors, Builders) {
  auto op = Tavik::PanicErrors::unhandledOpcodeType("Tavik.X", "run", 12);
  EXPECT_EQ(op.domain, "PanicErrors");
  EXPECT_EQ(op.code, 2);
  EXPECT_EQ(op.message, "Panic: unhandled opcode type 12 [run].");
  auto p = Tavik::PanicErrors::panic("Tavik.X", "run", "");
  EXPECT_EQ(p.code, 10);
  // An empty detail leaves both spaces around it in place.
  EXPECT_EQ(p.message, "Panic:  [run].");
}

} // namespace test_error
