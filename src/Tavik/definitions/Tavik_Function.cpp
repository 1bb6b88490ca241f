/*
 * Runs a body supplied by a derived class between two checks made by the prototype, which also
 * provides the text form.
 */
#include "Tavik_Function.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_Value.h"

namespace Tavik {

Function::Function(std::shared_ptr<FunctionPrototype> prototype, std::string documentation)
    : prototype(std::move(prototype)), documentation(std::move(documentation)) {
  // The member is tested through this, because the parameter of the same name was moved from and
  // is null by now.
  if (!this->prototype) {
    throw ContainerErrors::unexpectedNullValue("Tavik.Function", "Function");
  }
}

Function::~Function() = default;

std::shared_ptr<Value> Function::call(const std::vector<std::shared_ptr<Value>> &arguments) const {
  prototype->checkArguments(arguments);
  return prototype->checkResult(_call(arguments));
}

std::string Function::representation() const { return prototype->representation(); }

} // namespace Tavik
