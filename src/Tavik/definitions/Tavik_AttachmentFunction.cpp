/*
 * Wraps an embedder's function body on a document store with checks of its arguments, its store
 * and its result. The two call methods differ only in the store type and the component named in
 * errors; both hand their _call to checkedCall as a lambda. The prototype drives the checks and
 * the printed signature, and the store is not among its parameters.
 */
#include "Tavik_AttachmentFunction.h"

#include "Tavik_AttachmentMutating.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_StringHelper.h"
#include "Tavik_Type.h"
#include "Tavik_Value.h"

namespace Tavik {

namespace {
// The order is fixed: arguments, store, body, result. With both a bad argument and a null store,
// the argument error is the one raised. The result check comes after the body, so a mutating body
// has already changed the store when its result is refused.
template <class Store>
std::shared_ptr<Value> checkedCall(const std::string &component, const FunctionPrototype &prototype,
                                   const std::shared_ptr<Store> &store,
                                   const std::vector<std::shared_ptr<Value>> &arguments, auto &&body) {
  prototype.checkArguments(arguments);
  if (!store) {
    throw ContainerErrors::unexpectedNullValue(component, "call");
  }
  return prototype.checkResult(body());
}
} // namespace

// The test reads this->prototype because the parameter has been moved from and is null by then.
// Refusing null here lets the other methods, and pools reading the name, dereference prototype
// directly.
AttachmentFunction::AttachmentFunction(std::shared_ptr<FunctionPrototype> prototype,
                                       std::string documentation)
    : prototype(std::move(prototype)), documentation(std::move(documentation)) {
  if (!this->prototype) {
    throw ContainerErrors::unexpectedNullValue("Tavik.AttachmentFunction", "AttachmentFunction");
  }
}

AttachmentFunction::~AttachmentFunction() = default;

// For a prototype f with one parameter p of type T and return type R, the getting form gives
// f(attachment_getting: AttachmentGetting, p: T) -> R. Without parameters only the store stands
// between the brackets.
std::string AttachmentFunction::_representation(const std::string &storeParameter) const {
  std::vector<std::string> texts;
  texts.reserve(prototype->parameters.size() + 1);
  texts.push_back(storeParameter);
  for (const auto &parameter : prototype->parameters) {
    texts.push_back(parameter.name + ": " + parameter.type->representation());
  }
  return prototype->name + "(" + StringHelper::join(texts, ", ") + ") -> " +
         prototype->returnType->representation();
}

AttachmentGettingFunction::AttachmentGettingFunction(std::shared_ptr<FunctionPrototype> prototype,
                                                     std::string documentation)
    : AttachmentFunction(std::move(prototype), std::move(documentation)) {}

std::shared_ptr<Value>
AttachmentGettingFunction::call(const std::shared_ptr<AttachmentGetting> &store,
                                const std::vector<std::shared_ptr<Value>> &arguments) const {
  // Capturing by reference is enough, as checkedCall runs the lambda before it returns. The lambda
  // is written inside the member because _call is protected.
  return checkedCall("Tavik.AttachmentGettingFunction", *prototype, store, arguments,
                     [&] { return _call(store, arguments); });
}

std::string AttachmentGettingFunction::representation() const {
  return _representation("attachment_getting: AttachmentGetting");
}

AttachmentMutatingFunction::AttachmentMutatingFunction(std::shared_ptr<FunctionPrototype> prototype,
                                                       std::string documentation)
    : AttachmentFunction(std::move(prototype), std::move(documentation)) {}

std::shared_ptr<Value>
AttachmentMutatingFunction::call(const std::shared_ptr<AttachmentMutating> &store,
                                 const std::vector<std::shared_ptr<Value>> &arguments) const {
  return checkedCall("Tavik.AttachmentMutatingFunction", *prototype, store, arguments,
                     [&] { return _call(store, arguments); });
}

std::string AttachmentMutatingFunction::representation() const {
  return _representation("attachment_mutating: AttachmentMutating");
}

} // namespace Tavik
