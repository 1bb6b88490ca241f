/*
 * Builds typed signatures and tests calls against them. Construction runs through make, which
 * turns null types away first, so the checks, the text form and the comparison can dereference a
 * parameter type or the return type without testing it again. checkArguments covers the values
 * going into a call and checkResult the value coming out; both throw at the first mismatch instead
 * of returning a status.
 */
#include "Tavik_FunctionPrototype.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_DefinitionsHelper.h"
#include "Tavik_FunctionErrors.h"
#include "Tavik_StringHelper.h"
#include "Tavik_Type.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_Value.h"
#include "Tavik_ValueVoid.h"

namespace Tavik {

const std::string FunctionPrototype::Component = "Tavik.FunctionPrototype";

// Public because std::make_shared must reach it, yet callers outside the class cannot name the
// private Token, which leads them through make and its null checks.
FunctionPrototype::FunctionPrototype(Token, std::string name, std::vector<Parameter> parameters,
                                     std::shared_ptr<Type> returnType)
    : name(std::move(name)), parameters(std::move(parameters)), returnType(std::move(returnType)) {}

std::shared_ptr<FunctionPrototype> FunctionPrototype::make(std::string name,
                                                           std::vector<Parameter> parameters,
                                                           std::shared_ptr<Type> returnType) {
  if (!returnType) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  // Runs before the moves below, while parameters still holds its elements.
  for (const auto &parameter : parameters) {
    if (!parameter.type) {
      throw ContainerErrors::unexpectedNullValue(Component, "make");
    }
  }
  return std::make_shared<FunctionPrototype>(Token(), std::move(name), std::move(parameters),
                                             std::move(returnType));
}

// Nulls are not tested here: make, called last, refuses a null among the types as well as a null
// return type.
std::shared_ptr<FunctionPrototype>
FunctionPrototype::makeFromTypes(const std::vector<std::shared_ptr<Type>> &types,
                                 std::shared_ptr<Type> returnType) {
  std::vector<Parameter> parameters;
  parameters.reserve(types.size());
  for (size_t i = 0; i < types.size(); ++i) {
    parameters.push_back(Parameter{"p" + std::to_string(i), types[i]});
  }
  return make("lambda", std::move(parameters), std::move(returnType));
}

void FunctionPrototype::checkArguments(const std::vector<std::shared_ptr<Value>> &arguments) const {
  // Equal sizes are what keep parameters[i] in range in the loop below.
  if (arguments.size() != parameters.size()) {
    throw FunctionErrors::unexpectedArgumentsSize(Component, name, arguments.size(), parameters.size());
  }
  // The contexts are built only for an error: calls check every argument.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const auto &parameter = parameters[i];
    // For a function add and its parameter b the context reads checkArguments.add.b.
    auto context = [&] { return "checkArguments." + name + "." + parameter.name; };
    if (!arguments[i]) {
      throw ContainerErrors::unexpectedNullValue(Component, context());
    }
    auto type = arguments[i]->type();
    if (!DefinitionsHelper::isSameType(type, parameter.type)) {
      throw TypeErrors::unexpectedType(Component, context(), type, parameter.type);
    }
  }
}

// Null is refused even when the return type is void: a function without a result is represented by
// the void value, not by a null pointer.
std::shared_ptr<Value> FunctionPrototype::checkResult(const std::shared_ptr<Value> &result) const {
  auto context = [&] { return "checkResult." + name; };
  if (!result) {
    throw ContainerErrors::unexpectedNullValue(Component, context());
  }
  auto type = result->type();
  if (!DefinitionsHelper::isSameType(type, returnType)) {
    throw TypeErrors::unexpectedType(Component, context(), type, returnType);
  }
  return result;
}

// Throws TypeErrors::unexpectedType unless the return type is void.
std::shared_ptr<Value> FunctionPrototype::checkResult() const { return checkResult(ValueVoid::Instance()); }

std::string FunctionPrototype::representation() const {
  std::vector<std::string> texts;
  texts.reserve(parameters.size());
  for (const auto &parameter : parameters) {
    auto typeText = parameter.type->representation();
    // A parameter without a name shows its type alone, so f with one unnamed int32 starts as
    // f(int32).
    texts.push_back(parameter.name.empty() ? typeText : parameter.name + ": " + typeText);
  }
  return name + "(" + StringHelper::join(texts, ", ") + ") -> " + returnType->representation();
}

bool FunctionPrototype::equal(const std::shared_ptr<FunctionPrototype> &other) const {
  if (!other) {
    throw ContainerErrors::unexpectedNullValue(Component, "equal");
  }
  if (!DefinitionsHelper::isSameType(returnType, other->returnType)) {
    return false;
  }
  // Must precede the loop, which indexes both parameter lists with the same i.
  if (parameters.size() != other->parameters.size()) {
    return false;
  }
  for (size_t i = 0; i < parameters.size(); ++i) {
    const auto &type = parameters[i].type;
    // The any exemption covers parameters of this prototype only: (any) equals (int32), but
    // (int32) does not equal (any). An any return type gets no such exemption above.
    if (type->typeCode != TypeCode::Any && !DefinitionsHelper::isSameType(type, other->parameters[i].type)) {
      return false;
    }
  }
  return true;
}

} // namespace Tavik
