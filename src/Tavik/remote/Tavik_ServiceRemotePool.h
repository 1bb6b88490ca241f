#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class FunctionPrototype;
class Value;

// What the two kinds of remote function share: the prototype that the
// service published, its documentation and the checks a caller runs around a
// remote call. Immutable; may be shared across threads.
class ServiceRemoteFunctionBase {
public:
  const std::shared_ptr<FunctionPrototype> &prototype() const { return _prototype; }
  const std::string &documentation() const { return _documentation; }

  // The prototype's argument check: FunctionErrors 10 on a wrong count, the
  // type errors of the first argument that does not fit.
  void checkArguments(const std::vector<std::shared_ptr<Value>> &arguments) const;
  // The result itself when its type is the return type, otherwise
  // TypeErrors::unexpectedType for "checkResult." + the function name.
  std::shared_ptr<Value> checkResult(const std::shared_ptr<Value> &result) const;
  // checkResult of the void value.
  std::shared_ptr<Value> checkResult() const;

protected:
  ServiceRemoteFunctionBase(std::shared_ptr<FunctionPrototype> prototype, std::string documentation);
  ~ServiceRemoteFunctionBase() = default;
  // A null prototype is refused (ContainerErrors::unexpectedNullValue).
  static void checkPrototype(const std::string &component,
                             const std::shared_ptr<FunctionPrototype> &prototype);

private:
  std::shared_ptr<FunctionPrototype> _prototype;
  std::string _documentation;
};

// A named pool of a service's functions, read from the service and never
// changed. The index by name is built once: when two functions share a name
// the first keeps the entry, and both stay in functions().
template <class Function> class ServiceRemotePool {
public:
  using Functions = std::vector<std::shared_ptr<Function>>;

  const UUId &uuid() const { return _uuid; }
  const std::string &name() const { return _name; }
  const std::string &documentation() const { return _documentation; }
  const Functions &functions() const { return _functions; }

  // The function of that name, or null.
  std::shared_ptr<Function> query(const std::string &name) const {
    auto it = _index.find(name);
    return it == _index.end() ? nullptr : it->second;
  }

protected:
  ServiceRemotePool(const UUId &uuid, std::string name, Functions functions, std::string documentation)
      : _uuid(uuid), _name(std::move(name)), _documentation(std::move(documentation)),
        _functions(std::move(functions)) {
    for (const auto &function : _functions) {
      _index.emplace(function->prototype()->name, function);
    }
  }
  ~ServiceRemotePool() = default;

private:
  UUId _uuid;
  std::string _name;
  std::string _documentation;
  Functions _functions;
  std::map<std::string, std::shared_ptr<Function>> _index;
};

} // namespace Tavik
