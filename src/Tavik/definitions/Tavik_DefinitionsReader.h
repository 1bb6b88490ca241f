#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class StreamReading;

// Rebuilds a registry from its binary form through the create operations, so
// every runtime id is derived again from content and compared with the stored
// one (TypeErrors::mismatchRuntimeId). Everything the create operations refuse
// passes through. The bytes come from outside and are bounded by
// StreamReadingHelper: counts are checked against what the stream still
// holds, type entries nested deeper than StreamReadingHelper::MaxDepth raise
// StreamErrors::nestingTooDeep, vec and mat dimensions are bound as in
// TypeReader, texts holding a NUL byte are refused
// (ContainerErrors::unexpectedNulCharacter), and the field defaults are read
// by the value reader in one read of the stream (StreamReadScope), sharing its
// budget of values that take no byte. A failed read returns nothing.
namespace DefinitionsReader {

// The component that its errors name.
extern const std::string Component;
std::shared_ptr<Definitions> read(const std::shared_ptr<StreamReading> &stream);
} // namespace DefinitionsReader

} // namespace Tavik
