#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tavik {

class AttachmentFunction;

// A named, documented pool of attachment functions (getting and mutating side
// by side) in the order they were added, each also found by its prototype's
// name. It only grows. No lock: add must not overlap any other call.
class AttachmentFunctionPool {
  struct Token {
    explicit Token() = default;
  };

public:
  AttachmentFunctionPool(Token, const UUId &uuid, std::string name, std::string documentation);
  static std::shared_ptr<AttachmentFunctionPool> make(const UUId &uuid, std::string name,
                                                      std::string documentation);

  // Refuses a null function and a name already present (pool unchanged then).
  void add(const std::shared_ptr<AttachmentFunction> &function);
  std::shared_ptr<AttachmentFunction> query(const std::string &name) const;
  std::shared_ptr<AttachmentFunction> check(const std::string &name) const;
  // In the order of add.
  const std::vector<std::shared_ptr<AttachmentFunction>> &functions() const { return _list; }

  const UUId uuid;
  const std::string name;
  const std::string documentation;

private:
  std::vector<std::shared_ptr<AttachmentFunction>> _list;
  std::unordered_map<std::string, std::shared_ptr<AttachmentFunction>> _table;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
