/*
 * Hands out the version macros as functions, so that callers get the values this unit was compiled
 * with.
 */
#include "Tavik_Version.h"

namespace Tavik {

const char *Version::text() noexcept { return TAVIK_VERSION_STRING; }

int Version::number() noexcept { return TAVIK_VERSION_NUMBER; }

int Version::majorNumber() noexcept { return TAVIK_VERSION_MAJOR; }

int Version::minorNumber() noexcept { return TAVIK_VERSION_MINOR; }

int Version::patchNumber() noexcept { return TAVIK_VERSION_PATCH; }

} // namespace Tavik
