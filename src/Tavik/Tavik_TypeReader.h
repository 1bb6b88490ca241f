#pragma once

#include <cstdint>
#include <memory>

namespace Tavik {

class Definitions;
class StreamReading;
class Type;

// Reads one type in the binary type form. Built-in kinds come back as the
// shared singletons or as new objects of their factories; user types as the
// registry's own objects. The bytes come from outside: nesting deeper than
// MaxDepth levels raises TypeErrors::nestingTooDeep instead of exhausting the
// stack, and every count is consumed member by member, never reserved ahead.
namespace TypeReader {

constexpr uint64_t MaxDepth = 256;

std::shared_ptr<Type> read(const std::shared_ptr<StreamReading> &stream,
                           const std::shared_ptr<const Definitions> &definitions);

} // namespace TypeReader
} // namespace Tavik
