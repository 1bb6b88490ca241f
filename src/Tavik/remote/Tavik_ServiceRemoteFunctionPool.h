#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ServiceRemotePool.h"

#include <memory>
#include <string>

namespace Tavik {

// A function that a remote service runs on values alone.
class ServiceRemoteFunctionPoolFunction : public ServiceRemoteFunctionBase {
  struct Token {
    explicit Token() = default;
  };

public:
  ServiceRemoteFunctionPoolFunction(Token, std::shared_ptr<FunctionPrototype> prototype,
                                    std::string documentation);

  // Refuses a null prototype (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<ServiceRemoteFunctionPoolFunction> make(std::shared_ptr<FunctionPrototype> prototype,
                                                                 std::string documentation);

  // The prototype's: name(a: int32, b: int32) -> int32
  std::string representation() const;

  // The component that its errors name.
  static const std::string Component;
};

// A pool of a service's plain functions.
class ServiceRemoteFunctionPool : public ServiceRemotePool<ServiceRemoteFunctionPoolFunction> {
  struct Token {
    explicit Token() = default;
  };

public:
  ServiceRemoteFunctionPool(Token, const UUId &uuid, std::string name, Functions functions,
                            std::string documentation);

  // Refuses a null function (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<ServiceRemoteFunctionPool> make(const UUId &uuid, std::string name,
                                                         Functions functions, std::string documentation);

  // The function of that name, or FunctionErrors 1 ("Tavik.ServiceRemoteFunctionPool").
  std::shared_ptr<ServiceRemoteFunctionPoolFunction> check(const std::string &name) const;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
