/*
 * Compares what two stores hold under one attachment by splitting their keys with set operations
 * and then comparing the documents of the common keys. Nulls, whether passed in or returned by a
 * store, raise an error.
 */
#include "Tavik_AttachmentGettingHelper.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentGetting.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"

namespace Tavik {

const std::string AttachmentGettingHelper::Component = "Tavik.AttachmentGettingHelper";

namespace {

// Returns the reference it was given, so a call result passed through it must be copied within the
// same statement, as the auto variables below do; auto & would dangle.
template <class P> const P &required(const P &pointer) {
  if (!pointer) {
    throw ContainerErrors::unexpectedNullValue(AttachmentGettingHelper::Component, "diffKeys");
  }
  return pointer;
}
} // namespace

AttachmentGettingHelper::DiffKeys
AttachmentGettingHelper::diffKeys(const std::shared_ptr<AttachmentGetting> &current,
                                  const std::shared_ptr<AttachmentGetting> &other,
                                  const std::shared_ptr<Attachment> &attachment) {
  required(current);
  required(other);
  required(attachment);
  auto currentKeys = required(current->keys(attachment));
  auto otherKeys = required(other->keys(attachment));
  DiffKeys diff;
  // With keys a, b in current and b, c in other, c is added, a is removed and only b has its
  // documents compared.
  diff.addedKeys = otherKeys->difference(currentKeys);
  diff.removedKeys = currentKeys->difference(otherKeys);
  auto common = currentKeys->intersection(otherKeys);
  diff.differentKeys = ValueSet::make(attachment->keysType);
  diff.sameKeys = ValueSet::make(attachment->keysType);
  for (const auto &element : common->elements()) {
    auto key = ValueKey::cast(element);
    auto currentDocument = required(current->get(attachment, key));
    auto otherDocument = required(other->get(attachment, key));
    if (otherDocument->equal(currentDocument)) {
      diff.sameKeys->add(key);
    } else {
      diff.differentKeys->add(key);
    }
  }
  return diff;
}

} // namespace Tavik
