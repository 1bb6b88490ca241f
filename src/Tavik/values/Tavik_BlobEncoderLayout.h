#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobLayout.h"

#include <memory>
#include <string>

namespace Tavik {

class Type;

// Which typed value stands for one element of a blob layout: a scalar of the
// data type's numeric kind for one component, else a vec of that kind with the
// component count as its size. "half" elements are uint16 values holding the
// raw 16-bit pattern. Immutable.
class BlobEncoderLayout {
  struct Token {
    explicit Token() = default;
  };

public:
  BlobEncoderLayout(Token, BlobLayout blobLayout, std::shared_ptr<Type> elementType,
                    std::shared_ptr<Type> type);

  // An unknown data type raises PanicErrors::panic (code 10, operation
  // "elementType_"); a component count of 0 raises
  // BlobLayoutErrors::unexpectedLayoutComponents.
  static std::shared_ptr<BlobEncoderLayout> make(const BlobLayout &layout);

  const BlobLayout &blobLayout() const { return _blobLayout; }
  // The primitive type singleton of one scalar.
  const std::shared_ptr<Type> &elementType() const { return _elementType; }
  // The type of one element: elementType() or vec<elementType(), components>.
  const std::shared_ptr<Type> &type() const { return _type; }

private:
  BlobLayout _blobLayout;
  std::shared_ptr<Type> _elementType;
  std::shared_ptr<Type> _type;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
