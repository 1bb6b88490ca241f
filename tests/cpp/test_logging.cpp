/*
 * Exercises the loggers and the process name that errors carry, on one thread and then on several.
 * A logger is made with a threshold, drops messages of a lower level and puts a three-letter tag
 * for the level before the others; the report logger keeps its lines in memory, where messages()
 * hands them back for comparison. The threaded tests join their threads before they check the
 * final state.
 */
#include "Tavik_Error.h"
#include "Tavik_Logging.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace test_logging {

using namespace Tavik;

TEST(Logging, Trigrams) {
  auto logger = LoggerNull::make(0);
  // The rows sit on the edges of the bands: 9 is still MSG and 10 is DBG, and from 50 up to 255,
  // the largest uint8_t, the tag stays CRI.
  const std::pair<int, const char *> table[] = {{0, "MSG"},  {9, "MSG"},  {10, "DBG"},
                                                {19, "DBG"}, {20, "INF"}, {39, "WNG"},
                                                {49, "ERR"}, {50, "CRI"}, {255, "CRI"}};
  for (auto [level, tag] : table) {
    EXPECT_EQ(logger->trigram(uint8_t(level)), tag) << level;
  }
}

TEST(Logging, ReportThreshold) {
  auto report = LoggerReport::make(20);
  report->debug("x");
  EXPECT_TRUE(report->messages().empty());
  report->info("x");
  report->critical("y");
  EXPECT_EQ(report->messages(), (std::vector<std::string>{"INF:x", "CRI:y"}));

  auto all = LoggerReport::make(0);
  all->log(5, "hello");
  EXPECT_EQ(all->messages(), std::vector<std::string>{"MSG:hello"});

  // critical() logs at a level below 51 and is dropped, while log() at exactly 51 passes and still
  // gets the CRI tag.
  auto silent = LoggerReport::make(51);
  silent->critical("z");
  silent->log(51, "w");
  EXPECT_EQ(silent->messages(), std::vector<std::string>{"CRI:w"});
}

TEST(Logging, ConsoleWritesOneLine) {
  auto console = LoggerConsole::make(0);
  testing::internal::CaptureStdout();
  console->warning("careful");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WNG:careful\n");
}

TEST(Logging, ReportIsSafeAcrossThreads) {
  auto report = LoggerReport::make(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i)
        report->info("m");
    });
  }
  for (auto &t : threads)
    t.join();
  // Four threads of 1000 lines each; a lost append would leave fewer than 4000.
  EXPECT_EQ(report->messages().size(), 4000u);
}

// Four writers and a reader on one report: the reader always sees whole
// lines, and once the writers are done every line is there.
TEST(Logging, ReportIsReadWhileThreadsLog) {
  auto report = LoggerReport::make(0);
  constexpr int writers = 4, lines = 2500;
  std::atomic<int> running{writers};
  std::vector<std::thread> threads;
  for (int t = 0; t < writers; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < lines; ++i) {
        report->warning("writer " + std::to_string(t) + " line " + std::to_string(i));
      }
      // Counted down after the writer's last line, so 0 means that all lines have been logged.
      --running;
    });
  }
  size_t seen = 0;
  bool whole = true;
  while (running > 0) {
    auto messages = report->messages();
    // The report only grows, so a snapshot smaller than the one before would mean lost lines.
    EXPECT_GE(messages.size(), seen);
    seen = messages.size();
    for (const auto &line : messages) {
      whole = whole && line.rfind("WNG:writer ", 0) == 0 && line.find(" line ") != std::string::npos;
    }
  }
  for (auto &t : threads)
    t.join();
  EXPECT_TRUE(whole);
  auto messages = report->messages();
  ASSERT_EQ(messages.size(), size_t(writers * lines));
  // Each line names its writer and its number, so a line stored twice would make the set smaller
  // than the vector.
  std::set<std::string> distinct(messages.begin(), messages.end());
  EXPECT_EQ(distinct.size(), messages.size());
  for (int t = 0; t < writers; ++t) {
    EXPECT_EQ(distinct.count("WNG:writer " + std::to_string(t) + " line " + std::to_string(lines - 1)), 1u);
  }
}

// Errors made on several threads while the process name changes carry one
// of the names, whole.
TEST(Logging, ProcessNameIsSharedAcrossThreads) {
  Error::setProcessName("first-name");
  std::vector<std::thread> threads;
  std::atomic<bool> whole{true};
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        auto e = Error::make("Tavik.Test", "TestErrors", 1, "m");
        whole = whole && (e.processName == "first-name" || e.processName == "second-name");
      }
    });
  }
  for (int i = 0; i < 500; ++i) {
    Error::setProcessName(i % 2 ? "first-name" : "second-name");
  }
  for (auto &t : threads)
    t.join();
  // Set only after the joins, as a third name would fail the check in a thread still running. The
  // name is shared by the whole process, so the names used here must not stay for later tests.
  Error::setProcessName("pid(" + std::to_string(::getpid()) + ")");
  EXPECT_TRUE(whole);
}

} // namespace test_logging
