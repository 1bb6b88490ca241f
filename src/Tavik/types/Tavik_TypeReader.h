#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class StreamReading;
class Type;

// Reads one type in the binary type form. Built-in kinds come back as the
// shared singletons or as new objects of their factories; user types as the
// registry's own objects. The bytes come from outside: nesting deeper than
// StreamReadingHelper::MaxDepth levels raises StreamErrors::nestingTooDeep,
// every count is consumed member by member, never reserved ahead, a vec
// size or mat dimension above MaxDimension raises
// TypeErrors::dimensionTooLarge and a mat of more than MaxDimension elements
// TypeErrors::elementCountTooLarge, so that nothing later done with the type
// (its values, their text) costs more than the input justifies. Types made by
// programs are not bound by it.
namespace TypeReader {

// The component that its errors name.
extern const std::string Component;

constexpr uint64_t MaxDimension = uint64_t(1) << 24;

std::shared_ptr<Type> read(const std::shared_ptr<StreamReading> &stream,
                           const std::shared_ptr<const Definitions> &definitions);

// A vec size or mat dimension read from outside bytes, or dimensionTooLarge.
uint64_t checkDimension(uint64_t dimension, const std::string &component, const std::string &operation);

// Mat dimensions read from outside bytes, each already through
// checkDimension: more than MaxDimension elements in all raise
// elementCountTooLarge.
void checkMatDimensions(uint64_t columns, uint64_t rows, const std::string &component,
                        const std::string &operation);

// The same bounds on a vec or mat type about to be written, so that what is
// written reads back: TypeErrors::dimensionTooLargeToWrite and
// elementCountTooLargeToWrite (codes 53 and 54), which say it is a write.
void checkWrittenDimensions(const Type &type, const std::string &component, const std::string &operation);

} // namespace TypeReader
} // namespace Tavik
