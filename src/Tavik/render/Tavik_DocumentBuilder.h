#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class AttachmentGetting;
class DocumentNode;
class ValueKey;

// Builds the browsable trees of the documents of one key. The key counts also
// as an instance of every ancestor of its concept, so documents of
// attachments keyed by an ancestor are found too. No state between calls; no
// locks; the store and the documents are read on the calling thread.
class DocumentBuilder {
public:
  DocumentBuilder() = delete;

  // One root per document found: the documents of the key itself first, then
  // those of its parent concept's key, and so on up to the root concept;
  // within one key sorted by attachment identifier. Every tree reaches down
  // to every scalar; its texts, flags and links are set.
  //
  // A concept, club or any_concept value anywhere raises
  // PanicErrors::unhandledType ("Tavik.DocumentBuilder", "buildNode"); a
  // document nesting deeper than StreamReadingHelper::MaxDepth raises
  // StreamErrors::nestingTooDeep; errors of the store and of Path::at pass
  // through. Nothing is answered when the build fails.
  static std::vector<std::shared_ptr<DocumentNode>>
  documents(const std::shared_ptr<ValueKey> &key, const std::shared_ptr<AttachmentGetting> &getting);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
