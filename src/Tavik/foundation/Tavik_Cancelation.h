#pragma once

#include "Tavik_Cxx20Check.h"

#include <atomic>
#include <memory>

namespace Tavik {

// A flag by which a host asks a long-running loop to stop. It moves once from
// not cancelled to cancelled; any thread may cancel or look.
class Cancelation {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit Cancelation(Token) {}

  static std::shared_ptr<Cancelation> make() { return std::make_shared<Cancelation>(Token{}); }

  void cancel() { _requested.store(true, std::memory_order_seq_cst); }
  bool requested() const { return _requested.load(std::memory_order_seq_cst); }

private:
  std::atomic<bool> _requested{false};
};

} // namespace Tavik
