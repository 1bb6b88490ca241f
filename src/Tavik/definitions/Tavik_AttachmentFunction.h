#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class AttachmentGetting;
class AttachmentMutating;
class FunctionPrototype;
class Value;

// A typed function that works on a document store: the store comes first,
// then the checked arguments (the prototype lists only these). The body
// (_call) is the embedding program's; arguments are checked before it and the
// result after it.
class AttachmentFunction {
public:
  AttachmentFunction(std::shared_ptr<FunctionPrototype> prototype, std::string documentation);
  virtual ~AttachmentFunction();

  AttachmentFunction(const AttachmentFunction &) = delete;
  AttachmentFunction &operator=(const AttachmentFunction &) = delete;

  // name(attachment_getting: AttachmentGetting, p: type, ...) -> return type
  virtual std::string representation() const = 0;

  const std::shared_ptr<FunctionPrototype> prototype;
  const std::string documentation;

protected:
  std::string _representation(const std::string &storeParameter) const;
};

// Reads the store.
class AttachmentGettingFunction : public AttachmentFunction {
public:
  AttachmentGettingFunction(std::shared_ptr<FunctionPrototype> prototype, std::string documentation);

  std::shared_ptr<Value> call(const std::shared_ptr<AttachmentGetting> &store,
                              const std::vector<std::shared_ptr<Value>> &arguments) const;
  std::string representation() const override;

protected:
  virtual std::shared_ptr<Value> _call(const std::shared_ptr<AttachmentGetting> &store,
                                       const std::vector<std::shared_ptr<Value>> &arguments) const = 0;
};

// Reads and changes the store. A failing body's changes are not undone.
class AttachmentMutatingFunction : public AttachmentFunction {
public:
  AttachmentMutatingFunction(std::shared_ptr<FunctionPrototype> prototype, std::string documentation);

  std::shared_ptr<Value> call(const std::shared_ptr<AttachmentMutating> &store,
                              const std::vector<std::shared_ptr<Value>> &arguments) const;
  std::string representation() const override;

protected:
  virtual std::shared_ptr<Value> _call(const std::shared_ptr<AttachmentMutating> &store,
                                       const std::vector<std::shared_ptr<Value>> &arguments) const = 0;
};

} // namespace Tavik
