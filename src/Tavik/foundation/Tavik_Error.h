#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace Tavik {

// The one exception type of the system. Every failure is an Error built by an
// area's error builder and thrown by value.
//
// Its text form, "[process@host]:component:domain:code:message", is built once
// by the constructor; what() never allocates and returns the same pointer for
// the life of the error. parse() rebuilds an error from that text, so errors
// can travel as text. A NUL byte in a field (a quoted input) shows in the text
// as the two characters "\0", so that the text is never cut short.
class Error : public std::exception {
public:
  Error(std::string hostname, std::string processName, std::string component, std::string domain,
        int64_t code, std::string message);
  ~Error() override = default;

  Error(const Error &) = default;
  Error(Error &&) = default;
  Error &operator=(const Error &) = default;
  Error &operator=(Error &&) = default;

  const char *what() const noexcept override { return _what.c_str(); }

  // Builds an error with this host's name and this process's name.
  static Error make(const std::string &component, const std::string &domain, int64_t code,
                    const std::string &message);

  // Names the process in every error made afterwards. Safe to call while other
  // threads make errors: each error gets either the old or the new name, whole.
  static void setProcessName(const std::string &name);

  // Answers nothing when the text does not have the form of what(). A code that
  // is not a decimal number in the signed 32-bit range lets the standard
  // conversion's exception escape (std::invalid_argument / std::out_of_range).
  static std::optional<Error> parse(const std::string &text);

  std::string explained() const;

  std::string hostname;
  std::string processName;
  std::string component;
  std::string domain;
  int64_t code;
  std::string message;

private:
  std::string _what;
};

} // namespace Tavik
