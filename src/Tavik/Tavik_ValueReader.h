#pragma once

#include <cstdint>
#include <memory>

namespace Tavik {

class Definitions;
class StreamReading;
class Type;
class Value;

// Reads a value of a given type in the binary value form (see ValueWriter).
// The bytes come from outside: every count is checked against what the
// stream still holds before room is reserved, and nesting deeper than
// MaxDepth values raises TypeErrors::nestingTooDeep instead of exhausting the
// stack. A failure releases everything read so far; the stream stays where
// the failing read left it.
namespace ValueReader {

constexpr uint64_t MaxDepth = 256;

// User types inside any boxes and the concepts of keys are resolved in
// definitions. packSized only chooses how vectors are held once read.
std::shared_ptr<Value> read(const std::shared_ptr<Type> &type,
                            const std::shared_ptr<StreamReading> &stream,
                            const std::shared_ptr<const Definitions> &definitions, bool packSized);

} // namespace ValueReader
} // namespace Tavik
