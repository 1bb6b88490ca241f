#include "Tavik_BlobPackDescriptor.h"

#include "Tavik_BlobLayoutErrors.h"
#include "Tavik_BlobPackDescriptorErrors.h"

namespace Tavik {

const std::string BlobPackDescriptor::Component = "Tavik.BlobPackDescriptor";

namespace {

// The name field of a pack entry is 32 bytes and always ends with a NUL.
constexpr std::size_t MaxNameLength = 31;

} // namespace

std::shared_ptr<BlobPackDescriptor> BlobPackDescriptor::make() {
  return std::make_shared<BlobPackDescriptor>(Token());
}

void BlobPackDescriptor::addRegion(const std::string &name, const BlobLayout &layout, uint64_t count) {
  if (name.size() > MaxNameLength) {
    throw BlobPackDescriptorErrors::nameToolLong(Component, name);
  }
  if (name.find('\0') != std::string::npos) {
    throw BlobPackDescriptorErrors::nameHoldsNul(Component);
  }
  for (const Region &region : _regions) {
    if (region.name == name) {
      throw BlobPackDescriptorErrors::nameAlreadyRegistered(Component, name);
    }
  }
  // A layout the pack reader would refuse is refused here, before it is written.
  layout.byteCount();
  if (layout.components() == 0) {
    throw BlobLayoutErrors::unexpectedLayoutComponents(Component);
  }
  _regions.push_back(Region{name, layout, count});
}

} // namespace Tavik
