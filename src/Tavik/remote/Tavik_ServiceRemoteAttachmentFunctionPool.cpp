/*
 * Builds the attachment functions and pools that a service publishes, describes their signatures
 * and finds functions by name. Both make methods refuse null before they construct, so
 * representation and the base pool's index can dereference prototypes and functions without a
 * test. A pool is filled once, by its constructor, and check then reads the name index that the
 * base class built.
 */
#include "Tavik_ServiceRemoteAttachmentFunctionPool.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_FunctionErrors.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_StringHelper.h"
#include "Tavik_Type.h"

namespace Tavik {

const std::string ServiceRemoteAttachmentFunctionPoolFunction::Component =
    "Tavik.ServiceRemoteAttachmentFunctionPoolFunction";

const std::string ServiceRemoteAttachmentFunctionPool::Component =
    "Tavik.ServiceRemoteAttachmentFunctionPool";

// Public only so that std::make_shared can reach it; the private Token keeps outside callers on
// make, where the null check is.
ServiceRemoteAttachmentFunctionPoolFunction::ServiceRemoteAttachmentFunctionPoolFunction(
    Token, bool isMutable, std::shared_ptr<FunctionPrototype> prototype, std::string documentation)
    : ServiceRemoteFunctionBase(std::move(prototype), std::move(documentation)), _isMutable(isMutable) {}

std::shared_ptr<ServiceRemoteAttachmentFunctionPoolFunction>
ServiceRemoteAttachmentFunctionPoolFunction::make(bool isMutable,
                                                  std::shared_ptr<FunctionPrototype> prototype,
                                                  std::string documentation) {
  // Has to run before the move below, which leaves the local pointer empty.
  checkPrototype(Component, prototype);
  return std::make_shared<ServiceRemoteAttachmentFunctionPoolFunction>(
      Token{}, isMutable, std::move(prototype), std::move(documentation));
}

std::string ServiceRemoteAttachmentFunctionPoolFunction::representation() const {
  const auto &signature = *prototype();
  // The prototype does not list the store parameter, so it is put in front here, hence the + 1. As
  // a part of its own it gets its separator from join: without value parameters the list is just
  // "attachmentGetting: attachmentGetting", with no stray comma.
  std::vector<std::string> parts;
  parts.reserve(signature.parameters.size() + 1);
  parts.emplace_back(_isMutable ? "attachmentMutating: attachmentMutating"
                                : "attachmentGetting: attachmentGetting");
  for (const auto &parameter : signature.parameters) {
    parts.push_back(parameter.name + ": " + parameter.type->representation());
  }
  return signature.name + "(" + StringHelper::join(parts, ", ") + ") -> " +
         signature.returnType->representation();
}

ServiceRemoteAttachmentFunctionPool::ServiceRemoteAttachmentFunctionPool(Token, const UUId &uuid,
                                                                         std::string name,
                                                                         Functions functions,
                                                                         std::string documentation)
    : ServiceRemotePool(uuid, std::move(name), std::move(functions), std::move(documentation)) {}

std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
ServiceRemoteAttachmentFunctionPool::make(const UUId &uuid, std::string name, Functions functions,
                                          std::string documentation) {
  // The base constructor reads function->prototype()->name for its index, so a null entry must be
  // stopped before construction. An empty list passes and gives a pool whose query answers null.
  for (const auto &function : functions) {
    if (!function) {
      throw ContainerErrors::unexpectedNullValue(Component, "make");
    }
  }
  return std::make_shared<ServiceRemoteAttachmentFunctionPool>(
      Token{}, uuid, std::move(name), std::move(functions), std::move(documentation));
}

std::shared_ptr<ServiceRemoteAttachmentFunctionPoolFunction>
ServiceRemoteAttachmentFunctionPool::check(const std::string &name) const {
  auto function = query(name);
  if (!function) {
    throw FunctionErrors::unregisteredFunctionName(Component, name);
  }
  return function;
}

} // namespace Tavik
