/*
 * Keeps functions under the name held by their prototype, so that callers can register them, find
 * them by name and list them. Lookup comes in two forms, which differ only in how an unknown name
 * is reported.
 */
#include "Tavik_FunctionPool.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Function.h"
#include "Tavik_FunctionErrors.h"
#include "Tavik_FunctionPrototype.h"

namespace Tavik {

const std::string FunctionPool::Component = "Tavik.FunctionPool";

FunctionPool::FunctionPool(Token, const UUId &uuid, std::string name, std::string documentation)
    : uuid(uuid), name(std::move(name)), documentation(std::move(documentation)) {}

std::shared_ptr<FunctionPool> FunctionPool::make(const UUId &uuid, std::string name,
                                                 std::string documentation) {
  return std::make_shared<FunctionPool>(Token(), uuid, std::move(name), std::move(documentation));
}

void FunctionPool::add(const std::shared_ptr<Function> &function) {
  if (!function) {
    throw ContainerErrors::unexpectedNullValue(Component, "add");
  }
  // Function's constructor refuses a null prototype, so it can be dereferenced here.
  const auto &functionName = function->prototype->name;
  // A taken name is refused before the pool changes, so the function registered first stays in
  // place.
  if (_functions.count(functionName)) {
    throw FunctionErrors::alreadyRegisteredFunctionName(Component, functionName);
  }
  _functions.emplace(functionName, function);
}

// Null stands for an unknown name, which works because add refuses null functions.
std::shared_ptr<Function> FunctionPool::query(const std::string &functionName) const {
  auto found = _functions.find(functionName);
  return found == _functions.end() ? nullptr : found->second;
}

std::shared_ptr<Function> FunctionPool::check(const std::string &functionName) const {
  auto function = query(functionName);
  if (!function) {
    throw FunctionErrors::unregisteredFunctionName(Component, functionName);
  }
  return function;
}

// The vector is a copy that later calls of add leave unchanged, though the functions in it are
// shared with the pool.
std::vector<std::shared_ptr<Function>> FunctionPool::functions() const {
  std::vector<std::shared_ptr<Function>> functions;
  functions.reserve(_functions.size());
  for (const auto &[functionName, function] : _functions) {
    functions.push_back(function);
  }
  return functions;
}

} // namespace Tavik
