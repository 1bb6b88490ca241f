#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ServiceRemotePool.h"

#include <memory>
#include <string>

namespace Tavik {

// A function that a remote service runs on the caller's documents, which it
// reads (and, when mutable, changes) through callbacks to the caller's store.
// The prototype lists only the value parameters.
class ServiceRemoteAttachmentFunctionPoolFunction : public ServiceRemoteFunctionBase {
  struct Token {
    explicit Token() = default;
  };

public:
  ServiceRemoteAttachmentFunctionPoolFunction(Token, bool isMutable,
                                              std::shared_ptr<FunctionPrototype> prototype,
                                              std::string documentation);

  // Refuses a null prototype (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<ServiceRemoteAttachmentFunctionPoolFunction>
  make(bool isMutable, std::shared_ptr<FunctionPrototype> prototype, std::string documentation);

  bool isMutable() const { return _isMutable; }

  // name(attachmentMutating: attachmentMutating, a: int32) -> int32, or
  // attachmentGetting for a function that only reads.
  std::string representation() const;

  // The component that its errors name.
  static const std::string Component;

private:
  bool _isMutable;
};

// A pool of a service's attachment functions.
class ServiceRemoteAttachmentFunctionPool
    : public ServiceRemotePool<ServiceRemoteAttachmentFunctionPoolFunction> {
  struct Token {
    explicit Token() = default;
  };

public:
  ServiceRemoteAttachmentFunctionPool(Token, const UUId &uuid, std::string name, Functions functions,
                                      std::string documentation);

  // Refuses a null function (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
  make(const UUId &uuid, std::string name, Functions functions, std::string documentation);

  // The function of that name, or FunctionErrors 1
  // ("Tavik.ServiceRemoteAttachmentFunctionPool").
  std::shared_ptr<ServiceRemoteAttachmentFunctionPoolFunction> check(const std::string &name) const;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
