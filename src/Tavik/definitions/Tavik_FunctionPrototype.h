#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Type;
class Value;

// The typed signature of a function: a name, named and typed parameters in
// call order, and a return type (void for none). Immutable; any number of
// threads may use it. Names are not validated. Checks are exact: no
// conversion, an any parameter takes only an any value.
class FunctionPrototype {
  struct Token {
    explicit Token() = default;
  };

public:
  struct Parameter {
    std::string name;
    std::shared_ptr<Type> type;
  };

  FunctionPrototype(Token, std::string name, std::vector<Parameter> parameters,
                    std::shared_ptr<Type> returnType);

  // Refuses a null return or parameter type (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<FunctionPrototype> make(std::string name, std::vector<Parameter> parameters,
                                                 std::shared_ptr<Type> returnType);
  // "lambda" with parameters p0, p1, ...
  static std::shared_ptr<FunctionPrototype> makeFromTypes(const std::vector<std::shared_ptr<Type>> &types,
                                                          std::shared_ptr<Type> returnType);

  // The count first (FunctionErrors::unexpectedArgumentsSize), then each
  // argument's type in order (TypeErrors::unexpectedType); the first mismatch
  // wins. A null argument is refused.
  void checkArguments(const std::vector<std::shared_ptr<Value>> &arguments) const;
  // The result itself when its type is the return type.
  std::shared_ptr<Value> checkResult(const std::shared_ptr<Value> &result) const;
  // checkResult of the void value.
  std::shared_ptr<Value> checkResult() const;

  // name(a: int32, b: int32) -> int32
  std::string representation() const;
  // Same return type, same count, and per position the same type, where an
  // any parameter of this prototype matches every type: not symmetric. Names
  // are not compared.
  bool equal(const std::shared_ptr<FunctionPrototype> &other) const;

  const std::string name;
  const std::vector<Parameter> parameters;
  const std::shared_ptr<Type> returnType;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
