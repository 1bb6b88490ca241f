/*
 * Keeps attachment functions in a list for their order and in a table for lookup by name. Both
 * hold the same functions, and add is the one place that changes them, so they stay in step.
 */
#include "Tavik_AttachmentFunctionPool.h"

#include "Tavik_AttachmentFunction.h"
#include "Tavik_AttachmentFunctionErrors.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_FunctionPrototype.h"

namespace Tavik {

const std::string AttachmentFunctionPool::Component = "Tavik.AttachmentFunctionPool";

AttachmentFunctionPool::AttachmentFunctionPool(Token, const UUId &uuid, std::string name,
                                               std::string documentation)
    : uuid(uuid), name(std::move(name)), documentation(std::move(documentation)) {}

std::shared_ptr<AttachmentFunctionPool> AttachmentFunctionPool::make(const UUId &uuid, std::string name,
                                                                     std::string documentation) {
  return std::make_shared<AttachmentFunctionPool>(Token(), uuid, std::move(name), std::move(documentation));
}

void AttachmentFunctionPool::add(const std::shared_ptr<AttachmentFunction> &function) {
  if (!function) {
    throw ContainerErrors::unexpectedNullValue(Component, "add");
  }
  // A reference suffices: the name lives in the prototype, which function keeps alive throughout
  // the call.
  const auto &functionName = function->prototype->name;
  if (_table.count(functionName)) {
    throw AttachmentFunctionErrors::alreadyRegisteredFunctionName(Component, functionName);
  }
  // Room is made before the table changes, so push_back cannot fail on allocation and leave a
  // function in the table but not in the list.
  _list.reserve(_list.size() + 1);
  _table.emplace(functionName, function);
  _list.push_back(function);
}

// An unknown name gives null; check turns that into an error.
std::shared_ptr<AttachmentFunction> AttachmentFunctionPool::query(const std::string &functionName) const {
  auto found = _table.find(functionName);
  return found == _table.end() ? nullptr : found->second;
}

std::shared_ptr<AttachmentFunction> AttachmentFunctionPool::check(const std::string &functionName) const {
  auto function = query(functionName);
  if (!function) {
    throw AttachmentFunctionErrors::unregisteredFunctionName(Component, functionName);
  }
  return function;
}

} // namespace Tavik
