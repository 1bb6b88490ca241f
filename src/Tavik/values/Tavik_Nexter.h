#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class Value;

// The successor of a value: a new value of the same type, as a rule, that
// differs from the given one in a small and predictable way. Numbers count up
// by one in their own width (the maximum wraps; the largest finite float or
// double turns into its negation), booleans toggle, strings and blobs grow by
// "+" and a zero byte, containers are copied and grow by one default element
// or have their first element advanced, identifiers are replaced. A variant
// gives the successor of the value it holds, not a variant; inside a
// container whose element type is a variant, that successor is wrapped again
// in the element's variant type, so the container keeps its type. The given
// value is never changed. No state; any thread.
class Nexter {
public:
  Nexter() = delete;

  // A null value raises ContainerErrors::unexpectedNullValue; a concept, club
  // or any_concept value PanicErrors::unhandledType ("Tavik.Nexter", "next");
  // a key whose key type is not a concept KeyErrors::keyTypeIsNotAConcept;
  // nesting deeper than StreamReadingHelper::MaxDepth along the advanced
  // elements StreamErrors::nestingTooDeep.
  static std::shared_ptr<Value> next(const std::shared_ptr<Value const> &value);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
