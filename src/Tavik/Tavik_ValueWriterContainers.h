#pragma once

#include <memory>

namespace Tavik {

class StreamWriting;
class Value;

namespace ValueWriter {

// The rows of the container kinds (vec, mat, tuple, vector, set, map, xarray,
// struct) in the binary value form; nested values go through write.
void writeContainer(const Value &value, const std::shared_ptr<StreamWriting> &stream);

} // namespace ValueWriter
} // namespace Tavik
