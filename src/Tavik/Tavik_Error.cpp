/*
 * Builds errors tagged with process, host, component, domain and code, and turns their text back
 * into an error. make() supplies the origin: the name kept by setProcessName, or the pid until one
 * is set. The constructor joins the fields with ":" and parse() splits on it, so the two must
 * change together.
 */
#include "Tavik_Error.h"

#include "Tavik_Socket.h"
#include "Tavik_StringHelper.h"

#include <mutex>
#include <unistd.h>
#include <utility>

namespace Tavik {

namespace {

// The process name set last, read by every error made on any thread while
// another may set it: both sides hold its mutex.
struct ErrorProcessName {
  std::mutex mutex;
  std::optional<std::string> name;
};

// A function-local static is initialised on first use, thread-safely, so errors can be made even
// during the static initialisation of other files.
ErrorProcessName &errorProcessName() {
  static ErrorProcessName processName;
  return processName;
}

} // namespace

Error::Error(std::string hostname_, std::string processName_, std::string component_, std::string domain_,
             int64_t code_, std::string message_)
    : hostname(std::move(hostname_)), processName(std::move(processName_)), component(std::move(component_)),
      domain(std::move(domain_)), code(code_), message(std::move(message_)) {
  // Reads the members, not the parameters, which have been moved from by now.
  _what = "[" + processName + "@" + hostname + "]:" + component + ":" + domain + ":" + std::to_string(code) +
          ":" + message;
}

Error Error::make(const std::string &component, const std::string &domain, int64_t code,
                  const std::string &message) {
  std::optional<std::string> name;
  {
    // The name is copied inside this block so that the lock is released before the rest of the
    // error is built.
    auto &processName = errorProcessName();
    std::lock_guard<std::mutex> lock(processName.mutex);
    name = processName.name;
  }
  std::string process = name ? std::move(*name) : "pid(" + std::to_string(::getpid()) + ")";
  return Error(Socket::hostname(), std::move(process), component, domain, code, message);
}

void Error::setProcessName(const std::string &name) {
  auto &processName = errorProcessName();
  std::lock_guard<std::mutex> lock(processName.mutex);
  processName.name = name;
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
  // Puts the message together again, since it may hold ":" itself: [app@host]:C:D:7:a:b splits
  // into six pieces and the message becomes a:b.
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
