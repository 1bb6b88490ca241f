#include "Tavik_TypeSizer.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamSizing.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypePartsHelper.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVec.h"

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tavik::TypeSizer {

const std::string Component = "Tavik.TypeSizer";

namespace {

// No codec spends more than 16 bytes per element and header byte together, so
// a count below this bound gives an exact width.
constexpr uint64_t MaxArrayCount = UINT64_MAX / 16;

// The members of a tuple and the field types of a structure, which the walks
// below visit with explicit stacks: a structure's field may be a structure
// in turn, as far as the registry goes, so these walks never recurse.
struct TypeSizerParts {
  static bool holdsParts(const Type &type) {
    return type.typeCode == TypeCode::Tuple || type.typeCode == TypeCode::Structure;
  }
  static std::size_t count(const Type &type) {
    return type.typeCode == TypeCode::Tuple ? static_cast<const TypeTuple &>(type).types.size()
                                            : static_cast<const TypeStructure &>(type).fields().size();
  }
  static const Type &at(const Type &type, std::size_t i) {
    return type.typeCode == TypeCode::Tuple ? *static_cast<const TypeTuple &>(type).types[i]
                                            : *static_cast<const TypeStructure &>(type).fields()[i]->type();
  }
};

// Whether a type is of fixed size, worked out once per type object:
// structures whose fields share a type are reached along many paths (2^n for
// n levels of two fields).
bool sized(const Type &type) { return TypeFactsHelper::isSized(type); }

class Sizer {
public:
  Sizer(const std::shared_ptr<Type> &whole, StreamSizing &sizing) : _whole(whole), _sizing(sizing) {}

  uint64_t size(const Type &type) {
    if (!TypeSizerParts::holdsParts(type))
      return whole(type);
    if (auto known = _sizes.find(&type); known != _sizes.end())
      return known->second;
    // As SizedWalk: each frame a tuple or structure, its next part and the
    // sum so far; a part not yet sized is pushed, and added once known.
    struct Frame {
      const Type *type;
      std::size_t next;
      uint64_t total;
    };
    std::vector<Frame> stack{{&type, 0, 0}};
    while (!stack.empty()) {
      Frame &frame = stack.back();
      bool pushed = false;
      for (; frame.next < TypeSizerParts::count(*frame.type); ++frame.next) {
        const Type &part = TypeSizerParts::at(*frame.type, frame.next);
        uint64_t width = 0;
        if (!TypeSizerParts::holdsParts(part)) {
          width = whole(part);
        } else if (auto known = _sizes.find(&part); known != _sizes.end()) {
          width = known->second;
        } else {
          pushed = true;
          break;
        }
        frame.total = add(frame.total, width);
      }
      if (pushed) {
        const Type *part = &TypeSizerParts::at(*frame.type, frame.next);
        stack.push_back({part, 0, 0});
        continue;
      }
      _sizes.emplace(frame.type, frame.total);
      stack.pop_back();
    }
    return _sizes.at(&type);
  }

private:
  // A type that holds no tuple or structure.
  uint64_t whole(const Type &type) {
    switch (type.typeCode) {
    case TypeCode::Bool: return _sizing.sizeOfBool();
    case TypeCode::UInt8: return _sizing.sizeOfUInt8();
    case TypeCode::UInt16: return _sizing.sizeOfUInt16();
    case TypeCode::UInt32: return _sizing.sizeOfUInt32();
    case TypeCode::UInt64: return _sizing.sizeOfUInt64();
    case TypeCode::Int8: return _sizing.sizeOfInt8();
    case TypeCode::Int16: return _sizing.sizeOfInt16();
    case TypeCode::Int32: return _sizing.sizeOfInt32();
    case TypeCode::Int64: return _sizing.sizeOfInt64();
    case TypeCode::Float: return _sizing.sizeOfFloat();
    case TypeCode::Double: return _sizing.sizeOfDouble();
    case TypeCode::BlobId: return _sizing.sizeOfBlobId();
    case TypeCode::CommitId: return _sizing.sizeOfCommitId();
    case TypeCode::UUId: return _sizing.sizeOfUUId();
    case TypeCode::Enumeration: return _sizing.sizeOfUInt8();
    case TypeCode::Vec: {
      const auto &vec = static_cast<const TypeVec &>(type);
      return array(vec.elementType->typeCode, vec.size);
    }
    case TypeCode::Mat: {
      const auto &mat = static_cast<const TypeMat &>(type);
      return array(mat.elementType->typeCode, mat.size());
    }
    default:
      // isSized was checked on the whole type first.
      throw TypeErrors::notFixedSize(Component, "sizeOf", _whole);
    }
  }

  uint64_t array(TypeCode code, uint64_t count) {
    if (count > MaxArrayCount) {
      throw TypeErrors::sizeOverflow(Component, "sizeOf", _whole);
    }
    switch (code) {
    case TypeCode::UInt8: return _sizing.sizeOfUInt8s(count);
    case TypeCode::UInt16: return _sizing.sizeOfUInt16s(count);
    case TypeCode::UInt32: return _sizing.sizeOfUInt32s(count);
    case TypeCode::UInt64: return _sizing.sizeOfUInt64s(count);
    case TypeCode::Int8: return _sizing.sizeOfInt8s(count);
    case TypeCode::Int16: return _sizing.sizeOfInt16s(count);
    case TypeCode::Int32: return _sizing.sizeOfInt32s(count);
    case TypeCode::Int64: return _sizing.sizeOfInt64s(count);
    case TypeCode::Float: return _sizing.sizeOfFloats(count);
    case TypeCode::Double: return _sizing.sizeOfDoubles(count);
    default: throw PanicErrors::unhandledTypeCode(Component, "sizeOfArray", code);
    }
  }

  uint64_t add(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
      throw TypeErrors::sizeOverflow(Component, "sizeOf", _whole);
    }
    return sum;
  }

  const std::shared_ptr<Type> &_whole;
  StreamSizing &_sizing;
  // Tuples and structures already sized in this walk, which reaches a shared
  // part once per path to it.
  std::unordered_map<const Type *, uint64_t> _sizes;
};

} // namespace

bool isSized(const std::shared_ptr<Type> &type) { return type && sized(*type); }

uint64_t sizeOf(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamSizing> &sizing) {
  if (!type) {
    throw TypeErrors::unexpectedNullType(Component, "sizeOf");
  }
  if (!sized(*type)) {
    throw TypeErrors::notFixedSize(Component, "sizeOf", type);
  }
  if (!sizing) {
    throw ContainerErrors::unexpectedNullValue(Component, "sizeOf");
  }
  return Sizer(type, *sizing).size(*type);
}

uint64_t leastSizeOfWhole(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamSizing> &sizing) {
  const StreamSizing &size = *sizing;
  switch (type->typeCode) {
  case TypeCode::Void: return 0;
  case TypeCode::String:
  case TypeCode::Blob:
  case TypeCode::Vector:
  case TypeCode::Set:
  case TypeCode::Map: return size.sizeOfUInt64();
  case TypeCode::XArray: return 3 * size.sizeOfUInt64() + size.sizeOfUUId();
  case TypeCode::Optional:
  case TypeCode::Any: return size.sizeOfBool();
  case TypeCode::Variant: return size.sizeOfUInt8();
  case TypeCode::Key: return 2 * size.sizeOfUUId();
  default: return isSized(type) ? sizeOf(type, sizing) : 0;
  }
}

// Each tuple and structure once, parts first: a part shared along many
// paths is added up once per path to it but worked out once.
uint64_t leastSize(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamSizing> &sizing) {
  std::unordered_map<const Type *, uint64_t> memo;
  return TypePartsHelper::walk<uint64_t>(
      type, memo, [](const Type &t, auto &&f) { TypePartsHelper::forParts(t, false, f); },
      [](const Type &t) { return TypePartsHelper::hasParts(t, false); },
      [&sizing](const std::shared_ptr<Type> &leaf) { return leastSizeOfWhole(leaf, sizing); },
      [](const Type &, const std::vector<uint64_t> &parts) {
        uint64_t total = 0;
        for (uint64_t part : parts)
          total = StreamReadingHelper::saturatingAdd(total, part);
        return total;
      });
}

} // namespace Tavik::TypeSizer
