#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>

namespace Tavik {

class Hashing;
class Value;

// The content digest of a value: hashing is reset, then fed the 16 bytes of
// the runtime id of the value's type and the value's binary form as the
// stream hasher lays it out. Read the digest from hashing afterwards.
namespace ValueHasher {

void hash(const std::shared_ptr<const Value> &value, const std::shared_ptr<Hashing> &hashing);

} // namespace ValueHasher
} // namespace Tavik
