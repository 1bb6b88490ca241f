/*
 * Holds what a remote function was published with and hands the checks around a call to its
 * prototype. The constructor takes the pointer untested and the checks dereference it, so derived
 * classes run checkPrototype in make, before they construct.
 */
#include "Tavik_ServiceRemotePool.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_FunctionPrototype.h"

namespace Tavik {

ServiceRemoteFunctionBase::ServiceRemoteFunctionBase(std::shared_ptr<FunctionPrototype> prototype,
                                                     std::string documentation)
    : _prototype(std::move(prototype)), _documentation(std::move(documentation)) {}

// The component is a parameter so that the error names the derived class.
void ServiceRemoteFunctionBase::checkPrototype(const std::string &component,
                                               const std::shared_ptr<FunctionPrototype> &prototype) {
  if (!prototype) {
    throw ContainerErrors::unexpectedNullValue(component, "make");
  }
}

void ServiceRemoteFunctionBase::checkArguments(const std::vector<std::shared_ptr<Value>> &arguments) const {
  _prototype->checkArguments(arguments);
}

std::shared_ptr<Value> ServiceRemoteFunctionBase::checkResult(const std::shared_ptr<Value> &result) const {
  return _prototype->checkResult(result);
}

std::shared_ptr<Value> ServiceRemoteFunctionBase::checkResult() const { return _prototype->checkResult(); }

} // namespace Tavik
