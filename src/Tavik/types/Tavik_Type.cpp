/*
 * Works out a type's nesting depth from its deepest member and refuses one past the limit.
 */
#include "Tavik_Type.h"

#include "Tavik_StreamReadingHelper.h"

namespace Tavik {

Type::~Type() = default;

uint32_t Type::nestedDepth(const std::string &component, uint32_t memberDepth) {
  // A memberDepth of MaxDepth - 1 still passes and yields MaxDepth.
  if (memberDepth >= StreamReadingHelper::MaxDepth) [[unlikely]] {
    throw StreamReadingHelper::nestingTooDeep(component, "make");
  }
  return memberDepth + 1;
}

} // namespace Tavik
