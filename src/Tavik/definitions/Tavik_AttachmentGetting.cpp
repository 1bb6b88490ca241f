/*
 * Answers has by fetching the document through get and testing the optional for nil.
 */
#include "Tavik_AttachmentGetting.h"

#include "Tavik_ValueOptional.h"

namespace Tavik {

bool AttachmentGetting::has(const std::shared_ptr<Attachment> &attachment,
                            const std::shared_ptr<ValueKey const> &key) {
  return !get(attachment, key)->isNil();
}

} // namespace Tavik
