#pragma once

#include "Tavik_Error.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tavik {

class StreamReading;

// The one home of the bounds that keep outside input (bytes, JSON, KQM text,
// packets) from costing more than it justifies. Every reader of outside data
// uses these rules:
// - an announced count is checked against what the input still holds before
//   anything is allocated for it (count x the least encoded size of one item,
//   overflow-safe);
// - room reserved ahead of the items actually read stays bounded;
// - items that take no input at all share one budget for the whole read;
// - nesting is bounded by MaxDepth, with one error.
// Failures are StreamErrors: prematureEndOfStream for counts the input cannot
// hold, nestingTooDeep for depth.
class StreamReadingHelper {
public:
  StreamReadingHelper() = delete;

  // Deepest nesting of values, types, paths, JSON or KQM a reader accepts.
  static constexpr uint64_t MaxDepth = 256;
  // Items reserved ahead over a stream that cannot tell what it still holds.
  static constexpr uint64_t ReserveLimit = uint64_t(1) << 16;
  // Items that take no byte (void, tuple<>) allowed in one whole read.
  static constexpr uint64_t ZeroSizeBudget = uint64_t(1) << 20;
  // Bytes taken per read when filling a large array from a stream that cannot
  // tell what it still holds, so that a false count fails before memory is
  // spent on it.
  static constexpr uint64_t ChunkSize = uint64_t(1) << 20;

  // What the stream still holds: known for decoders over a blob, nothing for
  // streams over files, shared memory or other byte sources.
  static std::optional<uint64_t> remaining(const StreamReading &stream);

  // Refuses a count of items, each at least minBytes long in the stream, that
  // the rest of the stream cannot hold (prematureEndOfStream). minBytes 0 is
  // never refused here: such items go through a ZeroSizeBudget.
  static void checkCount(const StreamReading &stream, uint64_t count, uint64_t minBytes,
                         const std::string &component, const std::string &operation);

  // Refuses size bytes that the rest of the stream cannot hold.
  static void checkBytes(const StreamReading &stream, uint64_t size, const std::string &component,
                         const std::string &operation);

  // How many of count announced items a reader may reserve room for: never
  // more than the rest of the stream can hold, and at most ReserveLimit for
  // streams that cannot tell.
  static uint64_t reservable(const StreamReading &stream, uint64_t count, uint64_t minBytes = 1);

  // a * b, or prematureEndOfStream when the product overflows 64 bits (no
  // input can hold that many bytes).
  static uint64_t checkedProduct(uint64_t a, uint64_t b, const std::string &component,
                                 const std::string &operation);

  // a + b, saturating at the largest uint64_t.
  static uint64_t saturatingAdd(uint64_t a, uint64_t b);

  // The one depth error: "the data nests deeper than 256 levels [operation].".
  static Error nestingTooDeep(const std::string &component, const std::string &operation);
};

// Items that take no input, counted over one whole read: a reader holds one
// budget and takes every such count from it.
class StreamZeroSizeBudget {
public:
  explicit StreamZeroSizeBudget(uint64_t budget = StreamReadingHelper::ZeroSizeBudget) : _left(budget) {}

  // Refuses (prematureEndOfStream) a count beyond what is left of the budget.
  void take(uint64_t count, const std::string &component, const std::string &operation);

private:
  uint64_t _left;
};

// One level of nesting for as long as it lives; raises nestingTooDeep when the
// level would pass MaxDepth. The counter belongs to the reader.
class StreamDepthGuard {
public:
  StreamDepthGuard(uint64_t &depth, const std::string &component, const std::string &operation);
  ~StreamDepthGuard() { --_depth; }
  StreamDepthGuard(const StreamDepthGuard &) = delete;
  StreamDepthGuard &operator=(const StreamDepthGuard &) = delete;

private:
  uint64_t &_depth;
};

} // namespace Tavik
