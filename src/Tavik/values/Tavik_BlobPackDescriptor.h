#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

// The regions a new BlobPack lays out, in order: each a name (at most 31
// bytes, no NUL byte, unique), a layout and a count of elements. A pack only
// reads the descriptor, which can be used again.
class BlobPackDescriptor {
  struct Token {
    explicit Token() = default;
  };

public:
  struct Region {
    std::string name;
    BlobLayout layout;
    uint64_t count;
  };

  explicit BlobPackDescriptor(Token) {}

  static std::shared_ptr<BlobPackDescriptor> make();

  // Appends a region. Checks in this order and on failure leaves the list
  // unchanged: a name of 32 bytes or more (BlobPackDescriptorErrors::
  // nameToolLong), a name holding a NUL byte (nameHoldsNul), a name already in
  // the list, compared byte for byte (nameAlreadyRegistered), then the layout:
  // an unknown data type raises the layout's panic, no component
  // BlobLayoutErrors::unexpectedLayoutComponents.
  void addRegion(const std::string &name, const BlobLayout &layout, uint64_t count);

  const std::vector<Region> &regions() const { return _regions; }

private:
  std::vector<Region> _regions;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
