/*
 * Writes a type to a stream as a recursive sequence of type codes and fields. write and
 * writeForDigest differ only in the readable flag they pass to writeType, which checks the stream,
 * the nesting depth and the form size before a Writer walks the type. The Writer puts down a
 * type's code first and then descends into its parts, so the code tells what follows. For a vector
 * of a tuple of two primitives it writes code 21, code 19, the count 2 and the two member codes.
 */
#include "Tavik_TypeWriter.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeFormSizeHelper.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"

#include <vector>

namespace Tavik::TypeWriter {

const std::string Component = "Tavik.TypeWriter";

namespace {

class Writer {
public:
  Writer(StreamWriting &stream, bool readable) : _stream(stream), _readable(readable) {}

  void write(const std::shared_ptr<Type> &type) {
    if (!type) {
      throw TypeErrors::unexpectedNullType(Component, "writeType");
    }
    const auto code = static_cast<uint8_t>(type->typeCode);
    // Without this check a code past AnyConcept would reach the default case and be written as if
    // it had no fields.
    if (code > static_cast<uint8_t>(TypeCode::AnyConcept)) {
      throw PanicErrors::unhandledType(Component, "writeType", type);
    }
    _stream.writeUInt8(code);
    switch (type->typeCode) {
    case TypeCode::Vec: {
      const auto &vec = static_cast<const TypeVec &>(*type);
      if (_readable) {
        TypeReader::checkWrittenDimensions(vec, Component, "writeType");
      }
      write(vec.elementType);
      _stream.writeUInt64(vec.size);
      return;
    }
    case TypeCode::Mat: {
      const auto &mat = static_cast<const TypeMat &>(*type);
      if (_readable) {
        TypeReader::checkWrittenDimensions(mat, Component, "writeType");
      }
      write(mat.elementType);
      // Columns come before rows. Both are uint64, so swapping them would change the meaning but
      // not the length of the form.
      _stream.writeUInt64(mat.columns);
      _stream.writeUInt64(mat.rows);
      return;
    }
    case TypeCode::Tuple: members(static_cast<const TypeTuple &>(*type).types); return;
    case TypeCode::Variant: members(static_cast<const TypeVariant &>(*type).types); return;
    case TypeCode::Optional: write(static_cast<const TypeOptional &>(*type).elementType); return;
    case TypeCode::Vector: write(static_cast<const TypeVector &>(*type).elementType); return;
    case TypeCode::Set: write(static_cast<const TypeSet &>(*type).elementType); return;
    case TypeCode::XArray: write(static_cast<const TypeXArray &>(*type).elementType); return;
    case TypeCode::Key: write(static_cast<const TypeKey &>(*type).elementType); return;
    case TypeCode::Map: {
      const auto &map = static_cast<const TypeMap &>(*type);
      // The key type goes first; both parts are full type forms, so only their order tells them
      // apart.
      write(map.keyType);
      write(map.elementType);
      return;
    }
    case TypeCode::Enumeration:
    case TypeCode::Structure:
    case TypeCode::Concept:
    case TypeCode::Club: _stream.writeUUId(type->runtimeId); return;
    default:
      // Primitives, any and any_concept: the code says everything.
      return;
    }
  }

private:
  void members(const std::vector<std::shared_ptr<Type>> &types) {
    // The count goes first, since the members carry no end mark. An empty tuple is its code and
    // the count 0.
    _stream.writeUInt64(types.size());
    for (const auto &member : types) {
      write(member);
    }
  }

  StreamWriting &_stream;
  const bool _readable;
};

// A null type passes the two guarded checks and is then refused by Writer::write. The depth check
// also bounds the recursion of Writer, which follows the nesting of the type.
void writeType(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamWriting> &stream,
               bool readable) {
  if (!stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "writeType");
  }
  // Only the vector of a map's entries can pass the bound (by one level):
  // what the reader would refuse is not written.
  if (type && type->depth > StreamReadingHelper::MaxDepth) {
    throw StreamReadingHelper::nestingTooDeep(Component, "writeType");
  }
  if (type) {
    TypeFormSizeHelper::checkBinary(*type, Component, "writeType");
  }
  Writer(*stream, readable).write(type);
}

} // namespace

void write(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamWriting> &stream) {
  writeType(type, stream, true);
}

void writeForDigest(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamWriting> &stream) {
  writeType(type, stream, false);
}

} // namespace Tavik::TypeWriter
