#pragma once

#include <cstdint>
#include <memory>

namespace Tavik {

class Definitions;
class StreamReading;

// Rebuilds a registry from its binary form through the create operations, so
// every runtime id is derived again from content and compared with the stored
// one (TypeErrors::mismatchRuntimeId). Everything the create operations refuse
// passes through. The bytes come from outside: counts are reserved only as far
// as the remaining bytes can hold them, and type entries nested deeper than
// MaxDepth raise TypeErrors::nestingTooDeep. A failed read returns nothing.
namespace DefinitionsReader {
constexpr uint64_t MaxDepth = 256;
std::shared_ptr<Definitions> read(const std::shared_ptr<StreamReading> &stream);
} // namespace DefinitionsReader

} // namespace Tavik
