/*
 * Implements the attachment reading interface on top of a single map. Tests fill it through put
 * and ghost, and the code under test reads it through definitions, keys, has and get. An entry
 * with a null document counts as present for has and keys but gives an empty optional from get.
 */
#pragma once

// A document store in memory over one registry, for the tests of key namers
// and document trees.

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentGetting.h"
#include "Tavik_Definitions.h"
#include "Tavik_UUId.h"
#include "Tavik_Value.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"

#include <map>
#include <memory>
#include <utility>

namespace StoreTest {

using namespace Tavik;

// A store in memory over one registry: documents by attachment and instance.
class MemoryStore : public AttachmentGetting {
public:
  explicit MemoryStore(std::shared_ptr<const Definitions> definitions)
      : _definitions(std::move(definitions)) {}

  void put(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey> &key,
           const std::shared_ptr<Value> &document) {
    // A second put for the same attachment and instance replaces both key and document. A null
    // document leaves the same state as ghost.
    _documents[{attachment->runtimeId, key->instanceId}] = {key, document};
  }
  // has answers true for it, get holds nothing.
  void ghost(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey> &key) {
    _documents[{attachment->runtimeId, key->instanceId}] = {key, nullptr};
  }

  std::shared_ptr<const Definitions> definitions() override { return _definitions; }

  std::shared_ptr<ValueSet> keys(const std::shared_ptr<Attachment> &attachment) override {
    auto keys = ValueSet::make(attachment->keysType);
    // Scans the entries of all attachments and keeps the matching ones, ghosts included; with no
    // match the set is empty.
    for (const auto &[id, entry] : _documents) {
      if (id.first == attachment->runtimeId) {
        keys->add(entry.first);
      }
    }
    return keys;
  }

  bool has(const std::shared_ptr<Attachment> &attachment,
           const std::shared_ptr<ValueKey const> &key) override {
    return _documents.count({attachment->runtimeId, key->instanceId}) > 0;
  }

  std::shared_ptr<ValueOptional> get(const std::shared_ptr<Attachment> &attachment,
                                     const std::shared_ptr<ValueKey const> &key) override {
    auto found = _documents.find({attachment->runtimeId, key->instanceId});
    // An absent entry and a ghost give the same empty optional, so only has tells them apart.
    if (found == _documents.end() || !found->second.second) {
      return ValueOptional::make(attachment->optionalDocumentType);
    }
    return ValueOptional::make(attachment->optionalDocumentType, found->second.second);
  }

private:
  std::shared_ptr<const Definitions> _definitions;
  // The first id is the attachment's runtime id, the second the key's instance id. The key object
  // is stored too, because keys must return it whole.
  std::map<std::pair<UUId, UUId>, std::pair<std::shared_ptr<ValueKey>, std::shared_ptr<Value>>> _documents;
};

} // namespace StoreTest
