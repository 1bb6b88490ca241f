/*
 * Builds the errors of one shared domain, told apart by codes 0 to 3, and turns system error
 * numbers into text. Each builder joins its arguments into one message and hands it to
 * Error::make; the error is returned, so nothing is raised until the caller throws it.
 */
#include "Tavik_GeneralErrors.h"

#include <cstring>

// glibc gives C++ the GNU strerror_r, which returns a pointer and may ignore
// the buffer. The XSI form fills the buffer and reports unknown numbers.
extern "C" int __xpg_strerror_r(int errnum, char *buf, size_t buflen);

namespace Tavik::GeneralErrors {

const std::string Domain = "GeneralErrors";

Error basic(const std::string &component, const std::string &message) {
  return Error::make(component, Domain, 0, message);
}

Error system(const std::string &component, const std::string &operation, const std::string &function,
             const std::string &errorText) {
  return Error::make(component, Domain, 1,
                     "the function " + function + " failed with error " + errorText + " [" + operation +
                         "].");
}

// A source of "S", a line of 12 and an expression of "x > 0" give "S:12: failed assertion x > 0".
Error assertion(const std::string &component, const std::string &expression, const std::string &source,
                uint64_t line) {
  return Error::make(component, Domain, 2,
                     source + ":" + std::to_string(line) + ": failed assertion " + expression);
}

Error otherProcess(const std::string &component, const std::string &operation, const std::string &what,
                   int64_t makerPid, int64_t currentPid, const std::string &remedy) {
  return Error::make(component, Domain, 3,
                     what + " was made by process " + std::to_string(makerPid) +
                         " and cannot be used in process " + std::to_string(currentPid) + ": " + remedy +
                         " [" + operation + "].");
}

std::string safeStrError(int error) {
  char buffer[4096];
  buffer[0] = '\0';
  // Any nonzero result counts as no text: an unknown number, and also a message too long for the
  // buffer, whose truncated text is dropped.
  if (__xpg_strerror_r(error, buffer, sizeof(buffer)) != 0) {
    return "no error message";
  }
  buffer[sizeof(buffer) - 1] = '\0';
  return std::string(buffer);
}

} // namespace Tavik::GeneralErrors
