#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ValueReader.h"

#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class Path;
class StreamReading;

// Reads a path in the form of PathWriter. The bytes come from outside: the
// element count is checked against what the stream still holds before room is
// reserved, and the boxed values are read by the value reader with its
// bounds, all in one read of the stream (StreamReadScope): their values that
// take no byte share one budget. A pair whose kind number is not a component kind is skipped. A
// failure returns no partial path.
namespace PathReader {

// The component that its errors name.
extern const std::string Component;

// definitions resolves the user types of key values, which are read as keys
// says (see ValueReader::KeyReading).
std::shared_ptr<Path> read(const std::shared_ptr<StreamReading> &stream,
                           const std::shared_ptr<const Definitions> &definitions,
                           ValueReader::KeyReading keys = ValueReader::KeyReading::Checked);

} // namespace PathReader
} // namespace Tavik
