#pragma once

#include <memory>

namespace Tavik {

class Attachment;
class ValueKey;
class ValueOptional;
class ValueSet;

// Reading a document store by attachment and key.
class AttachmentGetting {
public:
  virtual ~AttachmentGetting() = default;
  // Every key with a document under the attachment: a set<key<K>>.
  virtual std::shared_ptr<ValueSet> keys(const std::shared_ptr<Attachment> &attachment) = 0;
  // The key's document as an optional<D>, nil when there is none.
  virtual std::shared_ptr<ValueOptional> get(const std::shared_ptr<Attachment> &attachment,
                                             const std::shared_ptr<ValueKey const> &key) = 0;
};

} // namespace Tavik
