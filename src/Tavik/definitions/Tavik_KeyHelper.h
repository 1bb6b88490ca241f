#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Attachment;
class AttachmentGetting;
class Definitions;
class Type;
class TypeKey;
class ValueKey;
class ValueSet;

// Keys browsed through a document store. Registry order throughout:
// attachments by runtime id, concepts as Definitions::members gives them. Two
// key types are the same when they are one object or share code and runtime
// id. Nothing is raised here: the store's, registry's and values' errors pass.
class KeyHelper {
public:
  KeyHelper() = delete;

  // Every key the store holds a document for that fits typeKey, as a key of
  // typeKey (a concept key keeps the sub-concept it was stored under), each
  // once: a new set<typeKey>.
  static std::shared_ptr<ValueSet> collectKeys(const std::shared_ptr<TypeKey> &typeKey,
                                               const std::shared_ptr<AttachmentGetting> &attachmentGetting);
  // The attachments keyed by type and, for a concept, by its ancestors: the
  // farthest ancestor's first, those of one concept in reverse registry order.
  static std::vector<std::shared_ptr<Attachment>>
  attachments(const std::shared_ptr<Type> &type, const std::shared_ptr<const Definitions> &definitions);
  // The attachments of the key's concept line under which the key has no
  // document yet, in the order of attachments.
  static std::vector<std::shared_ptr<Attachment>>
  missingAttachments(const std::shared_ptr<ValueKey> &key,
                     const std::shared_ptr<AttachmentGetting> &attachmentGetting);
  // The keys of the set in its order.
  static std::vector<std::shared_ptr<ValueKey>> convert(const std::shared_ptr<const ValueSet> &keys);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
