#pragma once

#include "Tavik_AttachmentGetting.h"

namespace Tavik {

// A document store handed to attachment mutating functions; what a function
// changes through it is that function's business.
class AttachmentMutating : public AttachmentGetting {
public:
  ~AttachmentMutating() override = default;
};

} // namespace Tavik
