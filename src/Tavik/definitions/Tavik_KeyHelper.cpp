/*
 * Answers questions about keys and the attachments that may hold documents for them. collectKeys
 * gathers the stored keys that fit a key type, attachments lists what applies to a type and its
 * ancestors, and missingAttachments uses that list to find where a key has no document yet. The
 * functions keep no state: what they know comes from the registry and the AttachmentGetting passed
 * in, and null arguments are refused up front.
 */
#include "Tavik_KeyHelper.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentGetting.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeSet.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueSet.h"

#include <algorithm>

namespace Tavik {

const std::string KeyHelper::Component = "Tavik.KeyHelper";

namespace {

template <class T> void checkNotNull(const T &pointer, const std::string &operation) {
  if (!pointer) {
    throw ContainerErrors::unexpectedNullValue(KeyHelper::Component, operation);
  }
}

} // namespace

// Keys from every matching attachment are converted to the requested key type before they are
// added, so the set has one element type. An instance with documents under two attachments is met
// twice, so adding an equal key again is normal here.
std::shared_ptr<ValueSet>
KeyHelper::collectKeys(const std::shared_ptr<TypeKey> &typeKey,
                       const std::shared_ptr<AttachmentGetting> &attachmentGetting) {
  checkNotNull(typeKey, "collectKeys");
  checkNotNull(attachmentGetting, "collectKeys");
  const std::shared_ptr<const Definitions> definitions = attachmentGetting->definitions();
  const std::vector<std::shared_ptr<Attachment>> attachments = definitions->attachments();
  auto result = ValueSet::make(TypeSet::make(typeKey));

  if (typeKey->isConcept()) {
    for (const auto &member : definitions->members(TypeConcept::cast(typeKey->elementType))) {
      const std::shared_ptr<TypeKey> memberKey = TypeKey::make(member);
      for (const auto &attachment : attachments) {
        // Compares key types with key types: typeKey is the key built on a concept, while keyType,
        // used in the other branches, is the concept itself.
        if (!TypeHelper::sameType(*attachment->typeKey, *memberKey)) {
          continue;
        }
        // Each stored key keeps its own actual concept, which is the member or
        // one below it when the document was stored under a parent key: the
        // key answered then finds the document that the store holds.
        const std::shared_ptr<ValueSet> keys = attachmentGetting->keys(attachment);
        for (const auto &element : keys->elements()) {
          const auto key = ValueKey::cast(element);
          result->add(ValueKey::make(typeKey, key->typeConcept, key->instanceId));
        }
      }
    }
  } else if (typeKey->isClub()) {
    const auto club = TypeClub::cast(typeKey->elementType);
    for (const auto &attachment : attachments) {
      // The type code is tested first because the cast to TypeConcept is only meant for concepts;
      // || skips it otherwise.
      if (attachment->keyType->typeCode != TypeCode::Concept ||
          !club->isMember(TypeConcept::cast(attachment->keyType))) {
        continue;
      }
      const std::shared_ptr<ValueSet> keys = attachmentGetting->keys(attachment);
      for (const auto &key : keys->elements()) {
        result->add(ValueKey::cast(key)->toClubKey(club));
      }
    }
  } else {
    for (const auto &attachment : attachments) {
      if (attachment->keyType->typeCode != TypeCode::Concept) {
        continue;
      }
      const std::shared_ptr<ValueSet> keys = attachmentGetting->keys(attachment);
      for (const auto &key : keys->elements()) {
        result->add(ValueKey::cast(key)->toAnyConcept());
      }
    }
  }
  return result;
}

// Climbs from the type to its topmost ancestor, then reverses the list so that ancestors come
// first. The reversal also flips the order within a level: if B has parent A and the registry
// lists a1, a2, b1, the climb collects b1, a1, a2 and the result is a2, a1, b1.
std::vector<std::shared_ptr<Attachment>>
KeyHelper::attachments(const std::shared_ptr<Type> &type,
                       const std::shared_ptr<const Definitions> &definitions) {
  checkNotNull(type, "attachments");
  checkNotNull(definitions, "attachments");
  const std::vector<std::shared_ptr<Attachment>> all = definitions->attachments();
  std::vector<std::shared_ptr<Attachment>> result;
  std::shared_ptr<Type> current = type;
  while (current) {
    for (const auto &attachment : all) {
      if (TypeHelper::sameType(*attachment->keyType, *current)) {
        result.push_back(attachment);
      }
    }
    // Only concepts have a parent to follow; any other type ends the loop after one pass, and so
    // does a concept whose parent is null.
    current = current->typeCode == TypeCode::Concept ? TypeConcept::cast(current)->parent() : nullptr;
  }
  std::reverse(result.begin(), result.end());
  return result;
}

// Keeps the order of attachments: those of ancestors come first.
std::vector<std::shared_ptr<Attachment>>
KeyHelper::missingAttachments(const std::shared_ptr<ValueKey> &key,
                              const std::shared_ptr<AttachmentGetting> &attachmentGetting) {
  checkNotNull(key, "missingAttachments");
  checkNotNull(attachmentGetting, "missingAttachments");
  std::vector<std::shared_ptr<Attachment>> result;
  // The instance's document of an attachment of an ancestor concept is stored
  // under the parent key, which keeps the actual concept.
  for (const auto &attachment : attachments(key->typeConcept, attachmentGetting->definitions())) {
    if (!attachmentGetting->has(attachment,
                                ValueKey::make(attachment->typeKey, key->typeConcept, key->instanceId))) {
      result.push_back(attachment);
    }
  }
  return result;
}

std::vector<std::shared_ptr<ValueKey>> KeyHelper::convert(const std::shared_ptr<const ValueSet> &keys) {
  checkNotNull(keys, "convert");
  std::vector<std::shared_ptr<ValueKey>> result;
  result.reserve(keys->size());
  for (const auto &key : keys->elements()) {
    // Copies each element before the cast, so the vector holds copies and not the set's own
    // elements.
    result.push_back(ValueKey::cast(Value::copy(key)));
  }
  return result;
}

} // namespace Tavik
