#pragma once

#include "Tavik_UUId.h"

namespace Tavik {

// The wire form of a document key: the instance id, then the runtime id of
// the instance's concept.
struct Key {
  UUId instanceId;
  UUId conceptRuntimeId;

  bool operator==(const Key &other) const = default;
};

} // namespace Tavik
