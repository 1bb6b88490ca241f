#include "Tavik_Error.h"

#include "Tavik_ForkHandlers.h"
#include "Tavik_Socket.h"
#include "Tavik_StringHelper.h"

#include <mutex>
#include <unistd.h>
#include <utility>

namespace Tavik {

namespace {

std::optional<std::string> &errorProcessName() {
  static std::optional<std::string> name;
  return name;
}

void errorProcessNameEnter();
void errorProcessNameLeave();

// Guards the name: errors are made on every thread that fails. Held across a
// fork, so that a child forked while another thread made an error can make
// its own.
std::mutex &errorProcessNameMutex() {
  static std::mutex *const mutex = [] {
    auto *made = new std::mutex;
    ForkHandlers::add(ForkHandlers::Stage::ErrorProcessName, errorProcessNameEnter, errorProcessNameLeave,
                      errorProcessNameLeave);
    return made;
  }();
  return *mutex;
}

void errorProcessNameEnter() { errorProcessNameMutex().lock(); }

void errorProcessNameLeave() { errorProcessNameMutex().unlock(); }

// Made as the library is loaded, while it runs one thread, so that no fork
// meets its making half done (a child would wait for it for ever).
const bool errorProcessNameMutexAtLoad = (errorProcessNameMutex(), true);

std::string errorProcessNameOrPid() {
  std::lock_guard<std::mutex> lock(errorProcessNameMutex());
  const auto &name = errorProcessName();
  return name ? *name : "pid(" + std::to_string(::getpid()) + ")";
}

} // namespace

Error::Error(std::string hostname_, std::string processName_, std::string component_, std::string domain_,
             int64_t code_, std::string message_)
    : hostname(std::move(hostname_)), processName(std::move(processName_)), component(std::move(component_)),
      domain(std::move(domain_)), code(code_), message(std::move(message_)) {
  _what = "[" + processName + "@" + hostname + "]:" + component + ":" + domain + ":" + std::to_string(code) +
          ":" + message;
  // The text is read as a C string: a NUL of a quoted input would cut it.
  if (_what.find('\0') != std::string::npos) {
    std::string escaped;
    escaped.reserve(_what.size() + 8);
    for (const char c : _what) {
      if (c == '\0') {
        escaped += "\\0";
      } else {
        escaped += c;
      }
    }
    _what = std::move(escaped);
  }
}

Error Error::make(const std::string &component, const std::string &domain, int64_t code,
                  const std::string &message) {
  return Error(Socket::hostname(), errorProcessNameOrPid(), component, domain, code, message);
}

void Error::setProcessName(const std::string &name) {
  std::lock_guard<std::mutex> lock(errorProcessNameMutex());
  errorProcessName() = name;
}

std::optional<Error> Error::parse(const std::string &text) {
  // Empty inner pieces count; a ":" at the very end gives no empty last piece.
  auto pieces = StringHelper::split(text, ':');
  if (pieces.size() < 5) {
    return std::nullopt;
  }
  const std::string &origin = pieces[0];
  if (origin.size() < 2 || origin.front() != '[' || origin.back() != ']') {
    return std::nullopt;
  }
  auto names = StringHelper::split(origin.substr(1, origin.size() - 2), '@');
  if (names.size() != 2) {
    return std::nullopt;
  }
  int64_t code = std::stoi(pieces[3], nullptr, 10);
  std::string message = pieces[4];
  for (std::size_t i = 5; i < pieces.size(); ++i) {
    message += ":";
    message += pieces[i];
  }
  return Error(names[1], names[0], pieces[1], pieces[2], code, std::move(message));
}

std::string Error::explained() const {
  return "The process " + processName + " on host " + hostname +
         " has raised an exception in the component " + component + " shouting " + message + " [" + domain +
         ":" + std::to_string(code) + "].";
}

} // namespace Tavik
