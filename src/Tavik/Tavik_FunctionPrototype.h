#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Type;

// The typed signature of a function: a name, named and typed parameters and a
// return type. Immutable. Only what the type errors print is here so far; the
// function layer completes the class.
class FunctionPrototype {
  struct Token {
    explicit Token() = default;
  };

public:
  struct Parameter {
    std::string name;
    std::shared_ptr<Type> type;
  };

  FunctionPrototype(Token, std::string name, std::vector<Parameter> parameters, std::shared_ptr<Type> returnType);

  static std::shared_ptr<FunctionPrototype> make(std::string name, std::vector<Parameter> parameters,
                                                 std::shared_ptr<Type> returnType);

  // name(p: type, ...) -> return type; a parameter without a name shows its type alone.
  std::string representation() const;

  const std::string name;
  const std::vector<Parameter> parameters;
  const std::shared_ptr<Type> returnType;
};

} // namespace Tavik
