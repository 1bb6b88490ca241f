#pragma once

#include "Tavik_Cxx20Check.h"

#include <atomic>
#include <cstdint>

namespace Tavik {

// A hash filled on first use inside an otherwise immutable value. Such values
// are shared across threads (named constants included), so the fill is atomic;
// two threads racing on the first call compute and store the same number.
class ValueHashCache {
public:
  template <class Compute> uint64_t get(Compute compute) const {
    if (_filled.load(std::memory_order_acquire)) {
      return _hash.load(std::memory_order_relaxed);
    }
    uint64_t hash = compute();
    _hash.store(hash, std::memory_order_relaxed);
    _filled.store(true, std::memory_order_release);
    return hash;
  }

private:
  mutable std::atomic<uint64_t> _hash{0};
  mutable std::atomic<bool> _filled{false};
};

} // namespace Tavik
