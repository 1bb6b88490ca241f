#pragma once

#include <memory>

namespace Tavik {

class StreamWriting;
class Value;

// The binary value form: a value written through a stream's write operations,
// chosen by its type code and recursing into members; the same value always
// makes the same calls.
namespace ValueWriter {

// Raises PanicErrors::unhandledType for a kind it cannot write.
void write(const std::shared_ptr<const Value> &value, const std::shared_ptr<StreamWriting> &stream);

} // namespace ValueWriter
} // namespace Tavik
