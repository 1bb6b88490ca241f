#pragma once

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

// A logger with a threshold: lines of a level below it are dropped.
class Logger : public Logging {
public:
  explicit Logger(uint8_t level) : level(level) {}
  ~Logger() override = default;
  void log(uint8_t level, const std::string &message) override;
  virtual void print(uint8_t level, const std::string &message) = 0;

  const uint8_t level;
};

// Prints "TAG:message" lines on standard output. Safe to share across threads:
// each line is written whole.
class LoggerConsole : public Logger {
  struct Token {
    explicit Token() = default;
  };

public:
  LoggerConsole(Token, uint8_t level) : Logger(level) {}
  static std::shared_ptr<LoggerConsole> make(uint8_t level);
  void print(uint8_t level, const std::string &message) override;

private:
  std::mutex _mutex;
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

// Keeps the "TAG:message" lines for later reading. Safe for concurrent print
// calls; messages() is meant to be read once the writers are done.
class LoggerReport : public Logger {
  struct Token {
    explicit Token() = default;
  };

public:
  LoggerReport(Token, uint8_t level) : Logger(level) {}
  static std::shared_ptr<LoggerReport> make(uint8_t level);
  void print(uint8_t level, const std::string &message) override;
  const std::vector<std::string> &messages() const { return _messages; }

private:
  std::mutex _mutex;
  std::vector<std::string> _messages;
};

} // namespace Tavik
