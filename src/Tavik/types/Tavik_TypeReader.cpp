/*
 * Decodes a type by recursive descent: a code byte picks the kind, then whatever that kind needs
 * (element types, dimensions, a member count or a runtime id) is taken from the stream in a fixed
 * order. Nested types go back through Reader::read, so one depth counter covers the whole tree,
 * while the free function read makes a fresh Reader for each top-level type. Parameterless kinds
 * need nothing but their code, and user types are looked up in the Definitions by id. The
 * dimension checks stand outside the Reader and take the component and operation to name, so that
 * other code can raise the same errors under its own name.
 */
#include "Tavik_TypeReader.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"

#include <vector>

namespace Tavik::TypeReader {

const std::string Component = "Tavik.TypeReader";

namespace {

// The bound is inclusive: members() refuses a count above it, so 256 members pass and 257 do not.
constexpr uint64_t MaxVariantMembers = 256;

class Reader {
public:
  Reader(StreamReading &stream, const Definitions *definitions)
      : _stream(stream), _definitions(definitions) {}

  // Nested types must come through here and not call readType directly, since this is where the
  // guard counts a level. Without it, a long run of one-byte wrappers such as optional would
  // recurse as deep as the input is long.
  std::shared_ptr<Type> read() {
    StreamDepthGuard guard(_depth, Component, "readType");
    return readType();
  }

private:
  std::shared_ptr<Type> readType() {
    // Any byte value can arrive here. One that matches no case leaves the switch and reaches the
    // throw at the end.
    const auto code = static_cast<TypeCode>(_stream.readUInt8());
    switch (code) {
    case TypeCode::Void: return TypeVoid::Instance();
    case TypeCode::Bool: return TypeBool::Instance();
    case TypeCode::UInt8: return TypeUInt8::Instance();
    case TypeCode::UInt16: return TypeUInt16::Instance();
    case TypeCode::UInt32: return TypeUInt32::Instance();
    case TypeCode::UInt64: return TypeUInt64::Instance();
    case TypeCode::Int8: return TypeInt8::Instance();
    case TypeCode::Int16: return TypeInt16::Instance();
    case TypeCode::Int32: return TypeInt32::Instance();
    case TypeCode::Int64: return TypeInt64::Instance();
    case TypeCode::Float: return TypeFloat::Instance();
    case TypeCode::Double: return TypeDouble::Instance();
    case TypeCode::BlobId: return TypeBlobId::Instance();
    case TypeCode::CommitId: return TypeCommitId::Instance();
    case TypeCode::UUId: return TypeUUId::Instance();
    case TypeCode::String: return TypeString::Instance();
    case TypeCode::Blob: return TypeBlob::Instance();
    case TypeCode::Any: return TypeAny::Instance();
    case TypeCode::AnyConcept: return TypeAnyConcept::Instance();
    case TypeCode::Vec: {
      // The element is read into a local first because the stream holds it before the size. As two
      // arguments of one call the reads could run in either order.
      auto element = read();
      const uint64_t size = checkDimension(_stream.readUInt64(), Component, "readType");
      return TypeVec::make(std::move(element), size);
    }
    case TypeCode::Mat: {
      auto element = read();
      const uint64_t columns = checkDimension(_stream.readUInt64(), Component, "readType");
      const uint64_t rows = checkDimension(_stream.readUInt64(), Component, "readType");
      // Both dimensions have to pass checkDimension before this product is formed. 4096 by 4096 is
      // exactly 2^24 elements and passes; 4097 by 4096 is 16781312 and is refused, though each
      // dimension alone is allowed.
      checkMatDimensions(columns, rows, Component, "readType");
      return TypeMat::make(std::move(element), columns, rows);
    }
    // No count exceeds UINT64_MAX, so a tuple has no limit here and its count is bounded by the
    // data alone.
    case TypeCode::Tuple: return TypeTuple::make(members(UINT64_MAX));
    case TypeCode::Variant: return TypeVariant::make(members(MaxVariantMembers));
    case TypeCode::Optional: return TypeOptional::make(read());
    case TypeCode::Vector: return TypeVector::make(read());
    // The bytes can spell a set of a concept or club; it is TypeSet::make that refuses such an
    // element, not the reader.
    case TypeCode::Set: return TypeSet::make(read());
    case TypeCode::XArray: return TypeXArray::make(read());
    case TypeCode::Map: {
      // Key and element have the same static type, so reading them in the wrong order would swap
      // them without a compile error. The two statements fix the order.
      auto key = read();
      auto element = read();
      return TypeMap::make(std::move(key), std::move(element));
    }
    case TypeCode::Key: return TypeKey::make(read());
    // Since C++17 the object expression is evaluated before the arguments, so registry() runs
    // before this readUUId. Without definitions it reads the id itself and throws, and the id is
    // not consumed twice.
    case TypeCode::Enumeration: return registry("TypeEnumeration").checkEnumeration(_stream.readUUId());
    case TypeCode::Structure: return registry("TypeStructure").checkStructure(_stream.readUUId());
    case TypeCode::Concept: return registry("TypeConcept").checkConcept(_stream.readUUId());
    case TypeCode::Club: return registry("TypeClub").checkClub(_stream.readUUId());
    }
    throw PanicErrors::unhandledTypeCode(Component, "readType", code);
  }

  // The count comes from outside: members are read one by one, so a count
  // larger than the data ends at the end of the stream, not in an allocation.
  std::vector<std::shared_ptr<Type>> members(uint64_t limit) {
    const uint64_t count = _stream.readUInt64();
    if (count > limit) {
      // Only the variant has a limit; refusing here spares reading 2^64 members.
      throw TypeErrors::tooManyVariantTypes("Tavik.TypeVariant", count);
    }
    std::vector<std::shared_ptr<Type>> types;
    for (uint64_t i = 0; i < count; ++i) {
      types.push_back(read());
    }
    return types;
  }

  const Definitions &registry(const char *kind) {
    if (_definitions == nullptr) {
      // Without a registry no user type can be resolved; the id is consumed
      // first so the error names it.
      throw TypeErrors::unregisteredRuntimeId(Component, "readType", _stream.readUUId(), kind);
    }
    return *_definitions;
  }

  StreamReading &_stream;
  const Definitions *_definitions;
  // Shared by the nested read() calls of this Reader through their guards; it starts at 0 for each
  // top-level type.
  uint64_t _depth = 0;
};

} // namespace

uint64_t checkDimension(uint64_t dimension, const std::string &component, const std::string &operation) {
  // MaxDimension itself passes, and so does zero.
  if (dimension > MaxDimension) {
    throw TypeErrors::dimensionTooLarge(component, operation, dimension, MaxDimension);
  }
  return dimension;
}

void checkMatDimensions(uint64_t columns, uint64_t rows, const std::string &component,
                        const std::string &operation) {
  // Dimensions that passed checkDimension multiply within 64 bits.
  if (columns * rows > MaxDimension) {
    throw TypeErrors::elementCountTooLarge(component, operation, columns, rows, MaxDimension);
  }
}

void checkWrittenDimensions(const Type &type, const std::string &component, const std::string &operation) {
  // Kept apart from checkDimension because a write raises a different error for the same bound.
  const auto check = [&](uint64_t dimension) {
    if (dimension > MaxDimension) {
      throw TypeErrors::dimensionTooLargeToWrite(component, operation, dimension, MaxDimension);
    }
  };
  // Only the type passed in is looked at: element types are not visited, and kinds other than vec
  // and mat return unchecked.
  if (type.typeCode == TypeCode::Vec) {
    check(static_cast<const TypeVec &>(type).size);
  } else if (type.typeCode == TypeCode::Mat) {
    const auto &mat = static_cast<const TypeMat &>(type);
    check(mat.columns);
    check(mat.rows);
    // The two checks above keep this product within 2^48, so it cannot wrap round to a small
    // number and pass.
    if (mat.columns * mat.rows > MaxDimension) {
      throw TypeErrors::elementCountTooLargeToWrite(component, operation, mat.columns, mat.rows,
                                                    MaxDimension);
    }
  }
}

std::shared_ptr<Type> read(const std::shared_ptr<StreamReading> &stream,
                           const std::shared_ptr<const Definitions> &definitions) {
  // Only the stream is required. Null definitions are accepted, and built-in types still read; the
  // first user type met then raises unregisteredRuntimeId.
  if (!stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "readType");
  }
  return Reader(*stream, definitions.get()).read();
}

} // namespace Tavik::TypeReader
