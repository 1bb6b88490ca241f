/*
 * Writes the container kinds by switching on the type code, emitting any count or id the kind
 * needs, then handing each nested value back to write, which is the recursion for nested
 * containers. Vec and mat are the exception: their numeric array writes itself. Kinds whose length
 * varies put a count before their elements, while tuples and structures write only their members.
 * Order on the stream is the format, so reordering these calls changes the bytes.
 */
#include "Tavik_ValueWriterContainers.h"

#include "Tavik_NumericArray.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueWriter.h"
#include "Tavik_ValueXArray.h"

namespace Tavik::ValueWriter {

namespace {
const std::string Component = "Tavik.ValueWriter";
} // namespace

void writeContainer(const Value &value, const std::shared_ptr<StreamWriting> &stream) {
  switch (value.typeCode()) {
  case TypeCode::Vec:
    return static_cast<const ValueVec &>(value).array()->write("writeVec", stream);
  case TypeCode::Mat:
    return static_cast<const ValueMat &>(value).array()->write("writeMat", stream);
  // No count is written, so whoever reads the stream must already know the member count from the
  // tuple's type.
  case TypeCode::Tuple:
    for (const auto &member : static_cast<const ValueTuple &>(value).members())
      write(member, stream);
    return;
  case TypeCode::Vector: {
    const auto &vector = static_cast<const ValueVector &>(value);
    uint64_t n = vector.size();
    stream->writeUInt64(n);
    for (uint64_t i = 0; i < n; ++i)
      write(vector.at(i), stream);
    return;
  }
  case TypeCode::Set: {
    const auto &set = static_cast<const ValueSet &>(value);
    stream->writeUInt64(set.size());
    for (const auto &element : set.elements())
      write(element, stream);
    return;
  }
  case TypeCode::Map: {
    const auto &map = static_cast<const ValueMap &>(value);
    stream->writeUInt64(map.size());
    for (const auto &[key, element] : map.entries()) {
      write(key, stream);
      write(element, stream);
    }
    return;
  }
  // Three counted sections in order: positions, disabled positions, then position and element
  // pairs. The end marker is among the positions: an array holding one value at p writes 2, p, the
  // invalid id, 0, 1, p, value.
  case TypeCode::XArray: {
    auto memento = static_cast<const ValueXArray &>(value).memento();
    stream->writeUInt64(memento.positions.size());
    for (const auto &position : memento.positions)
      stream->writeUUId(position);
    stream->writeUInt64(memento.deletedPositions.size());
    for (const auto &position : memento.deletedPositions)
      stream->writeUUId(position);
    stream->writeUInt64(memento.elements.size());
    for (const auto &[position, element] : memento.elements) {
      stream->writeUUId(position);
      write(element, stream);
    }
    return;
  }
  // Members go out in the field order of the type, without names or a count, so that order is part
  // of the format.
  case TypeCode::Structure: {
    const auto &structure = static_cast<const ValueStructure &>(value);
    for (const auto &field : std::static_pointer_cast<TypeStructure>(structure.type())->fields())
      write(structure.at(field->name()), stream);
    return;
  }
  default:
    throw PanicErrors::unhandledType(Component, "writeValue", value.type());
  }
}

} // namespace Tavik::ValueWriter
