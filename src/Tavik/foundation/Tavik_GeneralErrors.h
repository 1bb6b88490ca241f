#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <string>

namespace Tavik {

// Plain, system-call and assertion failures that belong to no particular area.
namespace GeneralErrors {

extern const std::string Domain; // "GeneralErrors"

// code 0: the message exactly as given.
Error basic(const std::string &component, const std::string &message);

// code 1: a failed system call; errorText is safeStrError(errno) taken right after it failed.
Error system(const std::string &component, const std::string &operation, const std::string &function,
             const std::string &errorText);

// code 2: a broken internal invariant; source is "src/Tavik/Tavik_<Class>".
Error assertion(const std::string &component, const std::string &expression, const std::string &source,
                uint64_t line);

// code 3: an object used in another process than the one that made it (a
// child forked after); what names the object, remedy says how to go on.
// "<what> was made by process <maker> and cannot be used in process <pid>:
// <remedy> [operation]."
Error otherProcess(const std::string &component, const std::string &operation, const std::string &what,
                   int64_t makerPid, int64_t currentPid, const std::string &remedy);

// The system's text for an error number, or "no error message" for one it does not know.
std::string safeStrError(int error);

} // namespace GeneralErrors
} // namespace Tavik
