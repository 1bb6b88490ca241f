#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <string>

namespace Tavik {

// Failures of the stream area: codecs, byte sources and byte sinks.
namespace StreamErrors {

extern const std::string Domain; // "StreamErrors"

// code 0: a file byte source or sink cannot open its file.
Error isNotOpened(const std::string &component, const std::string &path);
// code 1: a write or endEncoding reaches an ended encoder.
Error isEnded(const std::string &component, const std::string &operation);
// code 2: a read needs more bytes than remain, or a fixed-size sink is full.
Error prematureEndOfStream(const std::string &component, const std::string &operation);
// code 3: a file sink could not write or flush its bytes (full disk, closed file).
Error writeFailed(const std::string &component, const std::string &operation);
// code 4: outside input nests deeper than limit levels (values, types, paths,
// JSON, KQM, packets); "the data nests deeper than <limit> levels [operation].".
Error nestingTooDeep(const std::string &component, const std::string &operation, uint64_t limit);
// code 5: the bytes of an array of count elements overflow 64 bits (sizers).
Error sizeOverflow(const std::string &component, const std::string &operation, uint64_t count);
// code 6: a write holds more values that take no byte (void, tuple<>) than a
// reader of its bytes accepts (limit, StreamReadingHelper::ZeroSizeBudget):
// "the data holds <count> values that take no byte, past the limit
// of <limit> [operation].".
Error tooManyZeroSized(const std::string &component, const std::string &operation, uint64_t count,
                       uint64_t limit);
// code 10: a token byte that no token has.
Error unknownToken(const std::string &component, uint8_t token, const std::string &operation);
// code 11: got and expected are token names; the message names the expected one first.
Error unexpectedToken(const std::string &component, const std::string &got, const std::string &expected,
                      const std::string &operation);

} // namespace StreamErrors
} // namespace Tavik
