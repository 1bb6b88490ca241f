#pragma once

#include <functional>
#include <memory>

namespace Tavik {

class StreamReading;
class Type;
class Value;

namespace ValueReader {

// What the container rows need of the read call in progress: its stream, its
// pack flag and the read of one nested value (which keeps the depth bound).
struct Nesting {
  const std::shared_ptr<StreamReading> &stream;
  bool packSized;
  std::function<std::shared_ptr<Value>(const std::shared_ptr<Type> &)> read;
};

// Reads a value of a container type (vec, mat, tuple, vector, set, map,
// xarray, struct). Counts from the stream are checked against what a decoder
// still holds, at the least number of bytes an element can take, before room
// is reserved; the stream's own end-of-data error reports a count that
// cannot fit.
std::shared_ptr<Value> readContainer(const Nesting &nesting, const std::shared_ptr<Type> &type);

} // namespace ValueReader
} // namespace Tavik
