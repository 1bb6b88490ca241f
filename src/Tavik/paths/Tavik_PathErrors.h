#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"
#include "Tavik_PathComponentType.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class Path;
class PathComponent;
class Type;

// Failures of paths and of their application to values and types. Every
// message ends " [name].", name being the failing operation. Code 20 is shared
// by three builders. Builders never throw; the caller throws what they return.
namespace PathErrors {

extern const std::string Domain; // "PathErrors"

Error unexpectedRootPath(const std::string &component, const std::string &name); // 0
Error unsupportedType(const std::string &component, const std::string &name,
                      const std::shared_ptr<Type> &type); // 1
// The component met where a component of kind expectedType was needed; subpath
// is the text of the components before it.
Error unexpectedComponentType(const std::string &component, const std::string &name,
                              const std::shared_ptr<const PathComponent> &pathComponent,
                              PathComponentType expectedType, const std::string &subpath); // 2
// typeName is followed by the index without a blank ("Vec5").
Error indexOutOfRange(const std::string &component, const std::string &name, const std::string &typeName,
                      uint64_t index, const std::string &subpath);                           // 10
Error isNotRegular(const std::string &component, const std::string &name, const Path &path); // 20
Error isRegular(const std::string &component, const std::string &name, const Path &path);    // 21
Error notAnEntryKeyPath(const std::string &component, const std::string &name,
                        const std::string &subpath);                                           // 20
Error invalidPathIndex(const std::string &component, const std::string &name, uint64_t index); // 20

} // namespace PathErrors
} // namespace Tavik
