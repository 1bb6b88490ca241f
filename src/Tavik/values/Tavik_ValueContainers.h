#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class Type;
class Value;

// The container kinds' cases of Value::create and Value::copy (vec, mat,
// tuple, vector, set, map, xarray, struct).
namespace ValueContainers {

// The component that its errors name.
extern const std::string Component;

// The default value of a container type.
std::shared_ptr<Value> create(const std::shared_ptr<Type> &type);
// The kind's own copy of a container value.
std::shared_ptr<Value> copy(const Value &value);

} // namespace ValueContainers
} // namespace Tavik
