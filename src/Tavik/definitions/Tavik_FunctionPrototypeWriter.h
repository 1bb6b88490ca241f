#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class FunctionPrototype;
class StreamWriting;

// The stream form of a prototype: name, parameter count, per parameter its
// name and binary type form, then the return type's binary type form.
namespace FunctionPrototypeWriter {

// The component that its errors name.
extern const std::string Component;
void write(const std::shared_ptr<FunctionPrototype> &prototype, const std::shared_ptr<StreamWriting> &stream);
} // namespace FunctionPrototypeWriter

} // namespace Tavik
