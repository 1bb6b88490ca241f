#pragma once

#include "Tavik_Cxx20Check.h"

#include <functional>

namespace Tavik {

class Value;

// Every value that a value holds, at any depth: the members of tuples and
// structures, the elements of vectors, sets and position-addressed arrays, the
// keys and values of maps and the contents of optionals, variants and anys.
namespace ValueWalk {

// Calls visit on value, then on every value it holds, each object once and in
// no promised order. A packed vector's elements are not visited: they are
// made anew on every read, and are numbers, identifiers, enumerations or
// records of those, never a key or a box. Runs with an explicit stack, so a
// value of any depth fits.
void forEach(const Value &value, const std::function<void(const Value &)> &visit);

} // namespace ValueWalk
} // namespace Tavik
