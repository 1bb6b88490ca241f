#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

// How a blob's bytes read as numbers: each element is `components` packed
// values of one numeric data type. Its text form is "<data type>-<count>"
// ("float-3"); a plain byte blob is "uchar-1". The data type numbers enter
// every BlobId and must not change.
class BlobLayout {
public:
  enum class DataType : int32_t {
    UChar = 0,
    UShort = 1,
    UInt = 2,
    ULong = 3,
    Char = 4,
    Short = 5,
    Int = 6,
    Long = 7,
    Half = 8,
    Float = 9,
    Double = 10,
  };

  // Unchecked: for code that rebuilds a layout from fields it has read.
  BlobLayout(DataType dataType, uint8_t components) : _dataType(dataType), _components(components) {}

  // Raises BlobLayoutErrors: an unknown name (code 2) before a count of 0 (code 3).
  static BlobLayout make(const std::string &dataTypeName, uint8_t components);
  // Raises BlobLayoutErrors codes 1 to 3 and the numeric parser's errors.
  static BlobLayout parse(const std::string &representation);

  DataType dataType() const { return _dataType; }
  uint8_t components() const { return _components; }

  std::string representation() const;
  std::string dataTypeRepresentation() const;
  // Bytes of one value of the data type.
  uint64_t dataTypeByteCount() const;
  // Bytes of one element: dataTypeByteCount() times components.
  uint64_t byteCount() const;

  bool operator==(const BlobLayout &other) const {
    return _dataType == other._dataType && _components == other._components;
  }
  // By data type number, then by count.
  bool operator<(const BlobLayout &other) const {
    if (_dataType != other._dataType) {
      return static_cast<int32_t>(_dataType) < static_cast<int32_t>(other._dataType);
    }
    return _components < other._components;
  }

private:
  DataType _dataType;
  uint8_t _components;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
