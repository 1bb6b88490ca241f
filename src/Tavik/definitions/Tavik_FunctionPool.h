#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tavik {

class Function;

// A named, documented pool of functions, each found by its prototype's name.
// It only grows. No lock: add must not overlap any other call; lookups alone
// may run side by side.
class FunctionPool {
  struct Token {
    explicit Token() = default;
  };

public:
  FunctionPool(Token, const UUId &uuid, std::string name, std::string documentation);
  static std::shared_ptr<FunctionPool> make(const UUId &uuid, std::string name, std::string documentation);

  // Refuses a null function and a name already present (pool unchanged then).
  void add(const std::shared_ptr<Function> &function);
  std::shared_ptr<Function> query(const std::string &name) const;
  std::shared_ptr<Function> check(const std::string &name) const;
  // Every function once, in no defined order.
  std::vector<std::shared_ptr<Function>> functions() const;

  const UUId uuid;
  const std::string name;
  const std::string documentation;

private:
  std::unordered_map<std::string, std::shared_ptr<Function>> _functions;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
