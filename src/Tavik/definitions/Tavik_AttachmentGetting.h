#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>

namespace Tavik {

class Attachment;
class Definitions;
class ValueKey;
class ValueOptional;
class ValueSet;

// Reading a document store by attachment and key.
class AttachmentGetting {
public:
  virtual ~AttachmentGetting() = default;
  // The registry that the store's attachments and documents belong to.
  virtual std::shared_ptr<const Definitions> definitions() = 0;
  // Every key with a document under the attachment: a set<key<K>>.
  virtual std::shared_ptr<ValueSet> keys(const std::shared_ptr<Attachment> &attachment) = 0;
  // Whether the key has a document under the attachment; stores that can
  // answer without reading the document override it.
  virtual bool has(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key);
  // The key's document as an optional<D>, nil when there is none.
  virtual std::shared_ptr<ValueOptional> get(const std::shared_ptr<Attachment> &attachment,
                                             const std::shared_ptr<ValueKey const> &key) = 0;
};

} // namespace Tavik
