/*
 * Keeps announced counts, byte-free items and nesting within limits while streams are read and
 * written. The helper's checks compare a count or size with what the stream says it still holds,
 * and let it through when the stream cannot tell. Read and write scopes hook themselves into the
 * stream through a pointer: the first scope opens the pass and owns the budget or tally, and
 * scopes begun meanwhile share it. The opening scope must therefore outlive those that joined it.
 */
#include "Tavik_StreamReadingHelper.h"

#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_StreamWriting.h"

#include <algorithm>
#include <limits>

namespace Tavik {

std::optional<uint64_t> StreamReadingHelper::remaining(const StreamReading &stream) {
  return stream.remainingBytes();
}

void StreamReadingHelper::checkCount(const StreamReading &stream, uint64_t count, uint64_t minBytes,
                                     const std::string &component, const std::string &operation) {
  if (minBytes == 0) {
    return;
  }
  auto left = remaining(stream);
  // Dividing avoids the overflow that count x minBytes could hit. With 10 bytes left and minBytes
  // 4 the limit is 2, so a count of 3 is refused.
  if (left && count > *left / minBytes) {
    throw StreamErrors::prematureEndOfStream(component, operation);
  }
}

void StreamReadingHelper::checkBytes(const StreamReading &stream, uint64_t size, const std::string &component,
                                     const std::string &operation) {
  auto left = remaining(stream);
  if (left && size > *left) {
    throw StreamErrors::prematureEndOfStream(component, operation);
  }
}

void StreamReadingHelper::refuseEnd(const std::string &component, const std::string &operation) {
  throw StreamErrors::prematureEndOfStream(component, operation);
}

uint64_t StreamReadingHelper::reservable(const StreamReading &stream, uint64_t count, uint64_t minBytes) {
  auto left = remaining(stream);
  if (!left) {
    return std::min(count, ReserveLimit);
  }
  // A minBytes of 0 is treated as 1, which avoids a division by zero and still caps the
  // reservation at the bytes left.
  return std::min(count, *left / std::max<uint64_t>(minBytes, 1));
}

uint64_t StreamReadingHelper::checkedProduct(uint64_t a, uint64_t b, const std::string &component,
                                             const std::string &operation) {
  uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) {
    throw StreamErrors::prematureEndOfStream(component, operation);
  }
  return product;
}

uint64_t StreamReadingHelper::saturatingAdd(uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}

Error StreamReadingHelper::nestingTooDeep(const std::string &component, const std::string &operation) {
  return StreamErrors::nestingTooDeep(component, operation, MaxDepth);
}

void StreamZeroSizeBudget::take(uint64_t count, const std::string &component, const std::string &operation) {
  // Comparing before subtracting keeps the unsigned _left from wrapping, and a refused take leaves
  // the budget as it was.
  if (count > _left) {
    throw StreamErrors::prematureEndOfStream(component, operation);
  }
  _left -= count;
}

// A joining scope gets a budget of 0 that is never drawn on, because takeZeroSized goes through
// the stream's pointer to the opener's budget.
StreamReadScope::StreamReadScope(StreamReading &stream)
    : _stream(stream), _budget(stream._readBudget ? 0 : StreamReadingHelper::ZeroSizeBudget),
      _opened(stream._readBudget == nullptr) {
  if (_opened) {
    _stream._readBudget = &_budget;
  }
}

StreamReadScope::~StreamReadScope() {
  // Only the opener clears the pointer; if a joined scope did, the outer read's next takeZeroSized
  // would dereference null.
  if (_opened) {
    _stream._readBudget = nullptr;
  }
}

void StreamReadScope::takeZeroSized(uint64_t count, uint64_t weight, const std::string &component,
                                    const std::string &operation) {
  // The product is what counts: 1000 items of weight 2000 ask for 2000000, more than the 1048576
  // of a full budget, and are refused.
  _stream._readBudget->take(StreamReadingHelper::checkedProduct(count, weight, component, operation),
                            component, operation);
}

StreamWriteScope::StreamWriteScope(StreamWriting &stream)
    : _stream(stream), _outer(stream._writeScope ? stream._writeScope : this) {
  if (_outer == this) {
    _stream._writeScope = this;
  }
}

bool StreamWriteScope::underWay(const StreamWriting &stream) { return stream._writeScope != nullptr; }

StreamWriteScope::~StreamWriteScope() {
  if (_outer == this) {
    _stream._writeScope = nullptr;
  }
}

void StreamWriteScope::addZeroSized(uint64_t count, const std::string &component,
                                    const std::string &operation) {
  // Saturation keeps a huge count from wrapping back under the limit. The tally is not rolled back
  // on refusal, so later additions in the same write are refused too.
  _outer->_tally = StreamReadingHelper::saturatingAdd(_outer->_tally, count);
  if (_outer->_tally > StreamReadingHelper::ZeroSizeBudget) {
    throw StreamErrors::tooManyZeroSized(component, operation, _outer->_tally,
                                         StreamReadingHelper::ZeroSizeBudget);
  }
}

void StreamDepthGuard::_refuse(const std::string &component, const std::string &operation) {
  throw StreamReadingHelper::nestingTooDeep(component, operation);
}

} // namespace Tavik
