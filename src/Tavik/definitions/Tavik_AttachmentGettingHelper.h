#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class Attachment;
class AttachmentGetting;
class ValueSet;

// Comparisons between document stores.
class AttachmentGettingHelper {
public:
  AttachmentGettingHelper() = delete;

  // Four new sets of the attachment's keys type; the keys in them are shared.
  struct DiffKeys {
    std::shared_ptr<ValueSet> addedKeys;     // in other only
    std::shared_ptr<ValueSet> removedKeys;   // in current only
    std::shared_ptr<ValueSet> differentKeys; // in both, documents not equal
    std::shared_ptr<ValueSet> sameKeys;      // in both, documents equal
  };

  // What the two stores hold under one attachment, key by key. Each store is
  // asked for its keys once and for each common key's document once, current
  // store first; neither is changed.
  static DiffKeys diffKeys(const std::shared_ptr<AttachmentGetting> &current,
                           const std::shared_ptr<AttachmentGetting> &other,
                           const std::shared_ptr<Attachment> &attachment);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
