#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tavik {

// What long-running parts of the system report progress through. Levels are
// 0..255; the named ones are debug 10, info 20, warning 30, error 40, critical 50.
class Logging {
public:
  virtual ~Logging() = default;
  virtual void log(uint8_t level, const std::string &message) = 0;

  void debug(const std::string &message) { log(10, message); }
  void info(const std::string &message) { log(20, message); }
  void warning(const std::string &message) { log(30, message); }
  void error(const std::string &message) { log(40, message); }
  void critical(const std::string &message) { log(50, message); }

  // "MSG" below 10, then "DBG", "INF", "WNG", "ERR" per ten, "CRI" from 50 up.
  std::string trigram(uint8_t level) const;
};

// A logger with a threshold: lines of a level below it are dropped. Safe to
// share across threads: log prints one line at a time, under the logger's
// mutex, so print never runs twice at once on one logger.
class Logger : public Logging {
public:
  explicit Logger(uint8_t level) : level(level) {}
  ~Logger() override = default;
  void log(uint8_t level, const std::string &message) override;
  virtual void print(uint8_t level, const std::string &message) = 0;

  const uint8_t level;

protected:
  // Held by log around print; readers of what print keeps take it too. Taken
  // as a ForkBuildLock, so that the child of a fork beside a line finds it
  // free.
  mutable std::mutex _mutex;
};

// Prints "TAG:message" lines on standard output, each line whole.
class LoggerConsole : public Logger {
  struct Token {
    explicit Token() = default;
  };

public:
  LoggerConsole(Token, uint8_t level) : Logger(level) {}
  static std::shared_ptr<LoggerConsole> make(uint8_t level);
  void print(uint8_t level, const std::string &message) override;
};

class LoggerNull : public Logger {
  struct Token {
    explicit Token() = default;
  };

public:
  LoggerNull(Token, uint8_t level) : Logger(level) {}
  static std::shared_ptr<LoggerNull> make(uint8_t level);
  void print(uint8_t, const std::string &) override {}
};

// Keeps the "TAG:message" lines for later reading; messages() may be read
// while other threads log.
class LoggerReport : public Logger {
  struct Token {
    explicit Token() = default;
  };

public:
  LoggerReport(Token, uint8_t level) : Logger(level) {}
  static std::shared_ptr<LoggerReport> make(uint8_t level);
  void print(uint8_t level, const std::string &message) override;
  // A copy of the lines kept so far, oldest first.
  std::vector<std::string> messages() const;

private:
  std::vector<std::string> _messages;
};

} // namespace Tavik
