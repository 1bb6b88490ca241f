#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class FunctionPrototype;
class StreamReading;

// Reads a prototype written by FunctionPrototypeWriter; user types are found by
// runtime id in the registry. The parameter count comes from outside: room is
// reserved only as far as the remaining bytes can hold parameters.
namespace FunctionPrototypeReader {

// The component that its errors name.
extern const std::string Component;
std::shared_ptr<FunctionPrototype> read(const std::shared_ptr<StreamReading> &stream,
                                        const std::shared_ptr<Definitions const> &definitions);
} // namespace FunctionPrototypeReader

} // namespace Tavik
