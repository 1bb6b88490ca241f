#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class FunctionPrototype;
class Value;

// A typed function whose body (_call) the embedding program supplies. Every
// call checks the arguments against the prototype before the body runs and
// the result after it; an error raised by the body passes unchanged.
class Function {
public:
  Function(std::shared_ptr<FunctionPrototype> prototype, std::string documentation);
  virtual ~Function();

  Function(const Function &) = delete;
  Function &operator=(const Function &) = delete;

  std::shared_ptr<Value> call(const std::vector<std::shared_ptr<Value>> &arguments) const;
  std::string representation() const;

  const std::shared_ptr<FunctionPrototype> prototype;
  const std::string documentation;

protected:
  virtual std::shared_ptr<Value> _call(const std::vector<std::shared_ptr<Value>> &arguments) const = 0;
};

} // namespace Tavik
