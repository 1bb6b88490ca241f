/*
 * Converts blob layouts to and from text and works out their element sizes. One table serves both
 * directions: parsing searches it by name and takes the index as the data type number, while the
 * text and size methods use that number as the index.
 */
#include "Tavik_BlobLayout.h"

#include "Tavik_BlobLayoutErrors.h"
#include "Tavik_NumericParser.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StringHelper.h"

#include <array>

namespace Tavik {

const std::string BlobLayout::Component = "Tavik.BlobLayout";

namespace {

struct DataTypeRow {
  const char *name;
  uint64_t bytes;
};

// The order must match the numbers of BlobLayout::DataType: "float" stands at index 9, which is
// DataType::Float. A row moved here would give names and sizes to the wrong type.
constexpr std::array<DataTypeRow, 11> kDataTypes = {{
    {"uchar", 1},
    {"ushort", 2},
    {"uint", 4},
    {"ulong", 8},
    {"char", 1},
    {"short", 2},
    {"int", 4},
    {"long", 8},
    {"half", 2},
    {"float", 4},
    {"double", 8},
}};

BlobLayout::DataType lookUp(const std::string &name) {
  for (size_t i = 0; i < kDataTypes.size(); ++i) {
    if (name == kDataTypes[i].name) {
      return static_cast<BlobLayout::DataType>(i);
    }
  }
  throw BlobLayoutErrors::unknownLayoutDataType(BlobLayout::Component, name);
}

// The range check is needed because the public constructor accepts any DataType value.
const DataTypeRow &row(BlobLayout::DataType dataType, const char *operation) {
  auto index = static_cast<int32_t>(dataType);
  if (index < 0 || index >= static_cast<int32_t>(kDataTypes.size())) {
    throw PanicErrors::panic(BlobLayout::Component, operation, "unhandled DataType");
  }
  return kDataTypes[static_cast<size_t>(index)];
}

} // namespace

BlobLayout BlobLayout::make(const std::string &dataTypeName, uint8_t components) {
  DataType dataType = lookUp(dataTypeName);
  if (components == 0) {
    throw BlobLayoutErrors::unexpectedLayoutComponents(Component);
  }
  return BlobLayout(dataType, components);
}

// "float-3" splits into "float" and "3". Both "float" and "float-3-1" raise
// missingLayoutComponent, since exactly two parts are required.
BlobLayout BlobLayout::parse(const std::string &representation) {
  auto parts = StringHelper::split(representation, '-');
  if (parts.size() != 2) {
    throw BlobLayoutErrors::missingLayoutComponent(Component, representation);
  }
  DataType dataType = lookUp(parts[0]);
  uint8_t components = NumericParser::checkUInt8(Component, "parse", parts[1]);
  if (components == 0) {
    throw BlobLayoutErrors::unexpectedLayoutComponents(Component);
  }
  return BlobLayout(dataType, components);
}

std::string BlobLayout::representation() const {
  return std::string(row(_dataType, "to_string").name) + "-" + std::to_string(_components);
}

std::string BlobLayout::dataTypeRepresentation() const { return row(_dataType, "to_string").name; }

uint64_t BlobLayout::dataTypeByteCount() const { return row(_dataType, "sizeOf").bytes; }

// For float-3 this is 4 * 3 = 12; the largest result for a table type is 8 * 255 = 2040, so it
// cannot overflow.
uint64_t BlobLayout::byteCount() const { return dataTypeByteCount() * _components; }

} // namespace Tavik
