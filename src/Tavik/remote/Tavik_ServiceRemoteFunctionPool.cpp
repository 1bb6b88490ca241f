/*
 * Creates a service's plain functions and the pools that hold them, and finds a function by name
 * or raises an error. Objects come from the make methods, which refuse null input, and lookups run
 * on the name index of the base pool.
 */
#include "Tavik_ServiceRemoteFunctionPool.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_FunctionErrors.h"
#include "Tavik_FunctionPrototype.h"

namespace Tavik {

const std::string ServiceRemoteFunctionPoolFunction::Component = "Tavik.ServiceRemoteFunctionPoolFunction";

const std::string ServiceRemoteFunctionPool::Component = "Tavik.ServiceRemoteFunctionPool";

ServiceRemoteFunctionPoolFunction::ServiceRemoteFunctionPoolFunction(
    Token, std::shared_ptr<FunctionPrototype> prototype, std::string documentation)
    : ServiceRemoteFunctionBase(std::move(prototype), std::move(documentation)) {}

std::shared_ptr<ServiceRemoteFunctionPoolFunction>
ServiceRemoteFunctionPoolFunction::make(std::shared_ptr<FunctionPrototype> prototype,
                                        std::string documentation) {
  checkPrototype(Component, prototype);
  return std::make_shared<ServiceRemoteFunctionPoolFunction>(Token{}, std::move(prototype),
                                                             std::move(documentation));
}

std::string ServiceRemoteFunctionPoolFunction::representation() const {
  // Nothing is added to the prototype's text, since a plain function has no store parameter; make
  // has already ruled out a null prototype.
  return prototype()->representation();
}

ServiceRemoteFunctionPool::ServiceRemoteFunctionPool(Token, const UUId &uuid, std::string name,
                                                     Functions functions, std::string documentation)
    : ServiceRemotePool(uuid, std::move(name), std::move(functions), std::move(documentation)) {}

std::shared_ptr<ServiceRemoteFunctionPool> ServiceRemoteFunctionPool::make(const UUId &uuid, std::string name,
                                                                           Functions functions,
                                                                           std::string documentation) {
  // Comes before construction because the base constructor dereferences each function to index it
  // by name.
  for (const auto &function : functions) {
    if (!function) {
      throw ContainerErrors::unexpectedNullValue(Component, "make");
    }
  }
  return std::make_shared<ServiceRemoteFunctionPool>(Token{}, uuid, std::move(name), std::move(functions),
                                                     std::move(documentation));
}

std::shared_ptr<ServiceRemoteFunctionPoolFunction>
ServiceRemoteFunctionPool::check(const std::string &name) const {
  // The pointer returned is never null, so callers can chain on it, as ServiceRemoteRPCSideClient
  // does with check(functionName)->prototype(). Of two functions with one name, the first is
  // found.
  auto function = query(name);
  if (!function) {
    throw FunctionErrors::unregisteredFunctionName(Component, name);
  }
  return function;
}

} // namespace Tavik
