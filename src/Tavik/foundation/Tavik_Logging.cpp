/*
 * Turns a level and a message into a tagged line and hands it to the console, to a list in memory
 * or to nothing. Callers enter through log, which filters by level and calls the subclass's print
 * under the mutex.
 */
#include "Tavik_Logging.h"

#include "Tavik_ForkHandlers.h"

#include <cstdio>

namespace Tavik {

std::string Logging::trigram(uint8_t level) const {
  if (level < 10)
    return "MSG";
  if (level < 20)
    return "DBG";
  if (level < 30)
    return "INF";
  if (level < 40)
    return "WNG";
  if (level < 50)
    return "ERR";
  return "CRI";
}

void Logger::log(uint8_t level_, const std::string &message) {
  // The threshold is const, so it is read before locking and a dropped line costs no lock.
  if (level_ >= level) {
    ForkBuildLock lock(_mutex, nullptr, this);
    print(level_, message);
  }
}

std::shared_ptr<LoggerConsole> LoggerConsole::make(uint8_t level) {
  return std::make_shared<LoggerConsole>(Token{}, level);
}

void LoggerConsole::print(uint8_t level_, const std::string &message) {
  // The line is built first so that one fwrite carries tag, text and newline together.
  std::string line = trigram(level_) + ":" + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

std::shared_ptr<LoggerNull> LoggerNull::make(uint8_t level) {
  return std::make_shared<LoggerNull>(Token{}, level);
}

std::shared_ptr<LoggerReport> LoggerReport::make(uint8_t level) {
  return std::make_shared<LoggerReport>(Token{}, level);
}

void LoggerReport::print(uint8_t level_, const std::string &message) {
  _messages.push_back(trigram(level_) + ":" + message);
}

std::vector<std::string> LoggerReport::messages() const {
  ForkBuildLock lock(_mutex, nullptr, this);
  return _messages;
}

} // namespace Tavik
