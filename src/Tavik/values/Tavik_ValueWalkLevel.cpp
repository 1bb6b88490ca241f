/*
 * Ties Limit to the readers' bound at compile time and raises the error for a level past it.
 */
#include "Tavik_ValueWalkLevel.h"

#include "Tavik_StreamReadingHelper.h"

namespace Tavik {

static_assert(ValueWalkLevel::Limit == StreamReadingHelper::MaxDepth);

void ValueWalkLevel::_refuse(const std::string &component, const char *operation) {
  // A constructor that throws gets no destructor call, so the count is restored here.
  --_depth;
  throw StreamReadingHelper::nestingTooDeep(component, operation);
}

} // namespace Tavik
