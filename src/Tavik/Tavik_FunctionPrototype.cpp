/*
 * Makes checked function signatures and prints them as text. make() passes the parameter types and
 * the return type through TypeChecks before it constructs the object, and representation() relies
 * on that, as it calls through the type pointers without a null test.
 */
#include "Tavik_FunctionPrototype.h"

#include "Tavik_StringHelper.h"
#include "Tavik_TypeChecks.h"

#include <utility>

namespace Tavik {

namespace {
const std::string Component = "Tavik.FunctionPrototype";
}

FunctionPrototype::FunctionPrototype(Token, std::string name, std::vector<Parameter> parameters,
                                     std::shared_ptr<Type> returnType)
    : name(std::move(name)), parameters(std::move(parameters)), returnType(std::move(returnType)) {}

std::shared_ptr<FunctionPrototype> FunctionPrototype::make(std::string name, std::vector<Parameter> parameters,
                                                           std::shared_ptr<Type> returnType) {
  for (const auto &parameter : parameters) {
    TypeChecks::requireType(Component, "make", parameter.type);
  }
  TypeChecks::requireType(Component, "make", returnType);
  return std::make_shared<FunctionPrototype>(Token{}, std::move(name), std::move(parameters),
                                             std::move(returnType));
}

std::string FunctionPrototype::representation() const {
  std::vector<std::string> texts;
  texts.reserve(parameters.size());
  for (const auto &parameter : parameters) {
    const std::string type = parameter.type->representation();
    // With types shown as int and bool, a function f with a parameter x and an unnamed one prints
    // as f(x: int, bool) -> bool.
    texts.push_back(parameter.name.empty() ? type : parameter.name + ": " + type);
  }
  return name + "(" + StringHelper::join(texts, ", ") + ") -> " + returnType->representation();
}

} // namespace Tavik
