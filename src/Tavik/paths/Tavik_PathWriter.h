#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class Path;
class StreamWriting;

// The binary form of a path: the value form of a vector<any> holding two
// boxes per component, its kind number as a uint8, then its value (with the
// value's type, so a key of any type travels). Deterministic: equal paths give
// equal bytes with one codec, which document node ids rely on.
namespace PathWriter {

// The component that its errors name.
extern const std::string Component;

void write(const std::shared_ptr<const Path> &path, const std::shared_ptr<StreamWriting> &stream);

} // namespace PathWriter
} // namespace Tavik
