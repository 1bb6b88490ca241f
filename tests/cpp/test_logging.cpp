#include "Tavik_Logging.h"

#include <gtest/gtest.h>

#include <thread>

namespace test_logging {

using namespace Tavik;

TEST(Logging, Trigrams) {
  auto logger = LoggerNull::make(0);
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
  EXPECT_EQ(report->messages().size(), 4000u);
}

} // namespace test_logging
