/*
 * Moves values of fixed-size types directly between memory and the bytes a codec stores, without
 * running the codec for each value. make flattens the type into a list of steps with byte offsets
 * and keeps it only if a probe value comes out of the codec as the very same bytes. put and take
 * then walk these steps to write or build a value, and valid tests the fixed bytes and enumeration
 * indexes that take does not check itself. For searching, prepare turns a value into a Match once,
 * and matches compares it with the bytes of an element without building a value.
 */
#include "Tavik_ValueElementLayout.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_Error.h"
#include "Tavik_NumericArray.h"
#include "Tavik_StreamToken.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVec.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVec.h"

#include <cstring>

namespace Tavik {

const std::string ValueElementLayout::Component = "Tavik.ValueElementLayout";

// How a step's bytes are handled. Number and Identifier each cover several kinds, so the step
// keeps its TypeCode beside this.
enum class Op : uint8_t { Bool, Number, Identifier, Enumeration, Array, Tuple, Structure };

// One node of the element type, in pre-order: a leaf's payload lies at
// [offset, offset + width); a tuple's or structure's members follow it, and
// next is the step after its last member. The type pointers point into the
// type the layout was made for, which keeps them alive; a Bool, Number or
// Identifier step keeps none, so that its layout serves every type of its
// kind.
struct ValueElementLayout::Step {
  Op op;
  TypeCode code;    // the kind of the value at this node
  TypeCode element; // the number kind of a Number or of an Array's elements
  // Counted from the start of the whole element, not from the parent, so one base pointer serves
  // every level of the recursion.
  uint64_t offset = 0;
  // In bytes; it stays 0 for a Tuple or Structure, whose bytes belong to the steps of its members.
  uint64_t width = 0;
  uint64_t count = 0; // members of a Tuple or Structure, numbers of an Array, cases of an Enumeration
  // For a tuple of a bool, a tuple of two numbers and a float, the steps are 0 to 5. The inner
  // tuple is step 2 and its next is 5, the float; the outer tuple's next is 6, one past the end.
  std::size_t next = 0;
  const Type *type = nullptr; // of an Array, Tuple or Structure
  const TypeEnumeration *enumeration = nullptr;
  const TypeTuple *tuple = nullptr;
  const TypeStructure *structure = nullptr;
};

namespace {

using Step = ValueElementLayout::Step;

// The token that "StreamTokenBinary" writes ahead of a one-call kind.
StreamToken tokenOf(TypeCode code) {
  switch (code) {
  case TypeCode::Bool: return StreamToken::Bool;
  case TypeCode::UInt8: return StreamToken::UInt8;
  case TypeCode::UInt16: return StreamToken::UInt16;
  case TypeCode::UInt32: return StreamToken::UInt32;
  case TypeCode::UInt64: return StreamToken::UInt64;
  case TypeCode::Int8: return StreamToken::Int8;
  case TypeCode::Int16: return StreamToken::Int16;
  case TypeCode::Int32: return StreamToken::Int32;
  case TypeCode::Int64: return StreamToken::Int64;
  case TypeCode::Float: return StreamToken::Float;
  case TypeCode::Double: return StreamToken::Double;
  case TypeCode::BlobId: return StreamToken::BlobId;
  case TypeCode::CommitId: return StreamToken::CommitId;
  case TypeCode::UUId: return StreamToken::UUId;
  // An enumeration is written as its case index in one byte, hence the token of a UInt8.
  case TypeCode::Enumeration: return StreamToken::UInt8;
  default: return StreamToken::Unused;
  }
}

// The steps of a type, laid out either as "StreamBinary" and "StreamRaw" lay
// out fields (payloads only) or as "StreamTokenBinary" does (a token ahead of
// each field, a header ahead of each array). Which of them, if any, is the
// store codec's is decided by the element size and then by a probe.
class Compiler {
public:
  explicit Compiler(bool tokens) : _tokens(tokens) {}

  // Appends the steps of type and everything under it. False means that some node has no layout
  // here; steps already added stay in the list, so the compiler has to be dropped after a false,
  // as make does.
  bool add(const std::shared_ptr<Type> &type) {
    const TypeCode code = type->typeCode;
    Step step{};
    step.code = code;
    step.element = code;
    switch (code) {
    case TypeCode::Bool: step.op = Op::Bool; return leaf(std::move(step), 1);
    // The widths here must agree with the ids' own byte arrays: _put copies bytes.size() and _take
    // loads the whole Bytes type, and neither looks at step.width.
    case TypeCode::BlobId:
    case TypeCode::CommitId: step.op = Op::Identifier; return leaf(std::move(step), 20);
    case TypeCode::UUId: step.op = Op::Identifier; return leaf(std::move(step), 16);
    case TypeCode::Enumeration:
      step.op = Op::Enumeration;
      step.enumeration = TypeEnumeration::cast(type).get();
      // The index takes one byte, so 256 cases, numbered 0 to 255, are the most that fit.
      step.count = step.enumeration->cases().size();
      // A type without cases has no value to probe with.
      if (step.count == 0 || step.count > 256)
        return false;
      return leaf(std::move(step), 1);
    case TypeCode::Vec:
    case TypeCode::Mat: {
      step.op = Op::Array;
      step.type = type.get();
      if (code == TypeCode::Vec) {
        const auto &vec = static_cast<const TypeVec &>(*type);
        step.element = vec.elementType->typeCode;
        step.count = vec.size;
      } else {
        const auto &mat = static_cast<const TypeMat &>(*type);
        step.element = mat.elementType->typeCode;
        step.count = mat.size();
      }
      // A width of 0 marks an element kind that is not a number, for which there is no flat form.
      const uint64_t width = TypeHelper::numberWidth(step.element);
      if (width == 0)
        return false;
      if (_tokens) {
        // Array, the element token, then the count as a token UInt64 and
        // eight little-endian bytes.
        fix(uint8_t(StreamToken::Array));
        fix(uint8_t(tokenOf(step.element)));
        fix(uint8_t(StreamToken::UInt64));
        // The lowest byte goes first: a count of 300, which is 0x12c, becomes 0x2c, 0x01 and six
        // zeros.
        for (int i = 0; i < 8; ++i)
          fix(uint8_t(step.count >> (8 * i)));
      }
      // Taken after the header, so that it points at the first number. A lone vec of three floats
      // has offset 11 and 23 bytes in all with tokens, but offset 0 and 12 bytes without.
      step.offset = _size;
      step.width = step.count * width;
      step.next = _steps.size() + 1;
      _size += step.width;
      _steps.push_back(std::move(step));
      return true;
    }
    case TypeCode::Tuple: {
      step.op = Op::Tuple;
      step.type = type.get();
      step.tuple = TypeTuple::cast(type).get();
      step.count = step.tuple->types.size();
      // An index rather than a reference, because adding the members can reallocate _steps. The
      // loop below is not affected by that: it runs over the list inside the type, not over the
      // steps.
      const std::size_t at = _steps.size();
      _steps.push_back(std::move(step));
      for (const auto &member : _steps[at].tuple->types)
        if (!add(member))
          return false;
      // Known only once all members, with their own members, have been added.
      _steps[at].next = _steps.size();
      return true;
    }
    case TypeCode::Structure: {
      step.op = Op::Structure;
      step.type = type.get();
      step.structure = TypeStructure::cast(type).get();
      step.count = step.structure->fields().size();
      const std::size_t at = _steps.size();
      _steps.push_back(std::move(step));
      // Only the types of the fields matter, in their declared order; names take no bytes.
      for (const auto &field : _steps[at].structure->fields())
        if (!add(field->type()))
          return false;
      _steps[at].next = _steps.size();
      return true;
    }
    default:
      if (TypeHelper::numberWidth(code) == 0)
        return false;
      step.op = Op::Number;
      return leaf(std::move(step), TypeHelper::numberWidth(code));
    }
  }

  std::vector<Step> &steps() { return _steps; }
  uint64_t size() const { return _size; }
  const Blob &pattern() const { return _pattern; }
  const std::vector<uint64_t> &fixed() const { return _fixed; }

private:
  // The token goes first and moves _size on, so offset names the payload. With tokens, a lone bool
  // has its token at 0, its payload at 1 and a size of 2.
  bool leaf(Step step, uint64_t width) {
    if (_tokens)
      fix(uint8_t(tokenOf(step.code)));
    step.offset = _size;
    step.width = width;
    step.next = _steps.size() + 1;
    _size += width;
    _steps.push_back(std::move(step));
    return true;
  }

  // Adds a byte that is the same in every element. The pattern reaches only as far as the last
  // such byte, so make extends it to the whole element afterwards.
  void fix(uint8_t byte) {
    _fixed.push_back(_size);
    _pattern.resize(_size + 1);
    _pattern[_size] = byte;
    ++_size;
  }

  bool _tokens;
  std::vector<Step> _steps;
  uint64_t _size = 0;
  Blob _pattern;
  std::vector<uint64_t> _fixed;
};

// Copies instead of casting the pointer, since payloads sit at any offset: a double that follows a
// bool without tokens starts at byte 1, where a direct read would be misaligned.
template <class T> T load(const uint8_t *in) {
  T value;
  std::memcpy(&value, in, sizeof(T));
  return value;
}

template <class T> void store(uint8_t *out, T value) { std::memcpy(out, &value, sizeof(T)); }

const std::string Context = "layout";

// code must be the array's own element kind. _put tests that beforehand, and _take makes the array
// from the node's element type.
const void *numbers(const NumericArray &array, TypeCode code) {
  switch (code) {
  case TypeCode::UInt8: return array.getUInt8s(Context);
  case TypeCode::UInt16: return array.getUInt16s(Context);
  case TypeCode::UInt32: return array.getUInt32s(Context);
  case TypeCode::UInt64: return array.getUInt64s(Context);
  case TypeCode::Int8: return array.getInt8s(Context);
  case TypeCode::Int16: return array.getInt16s(Context);
  case TypeCode::Int32: return array.getInt32s(Context);
  case TypeCode::Int64: return array.getInt64s(Context);
  case TypeCode::Float: return array.getFloats(Context);
  default: return array.getDoubles(Context);
  }
}

void *numbers(NumericArray &array, TypeCode code) {
  return const_cast<void *>(numbers(static_cast<const NumericArray &>(array), code));
}

// The index the writer writes for an enumeration value: the first case of the
// value's own type with the value's name. Nothing found answers false, where
// the writer would raise.
bool caseIndex(const ValueEnumeration &value, uint8_t &index) {
  if (!value.typeEnumeration || !value.enumerationCase)
    return false;
  const auto &cases = value.typeEnumeration->cases();
  const std::string &name = value.enumerationCase->name();
  // With cases named A, B, A, a value of the last case gets index 0, not 2.
  for (std::size_t i = 0; i < cases.size() && i < 256; ++i)
    if (cases[i]->name() == name) {
      index = uint8_t(i);
      return true;
    }
  return false;
}

} // namespace

// Sets the steps and the size only; make fills in the pattern, the fixed offsets and the
// comparison data before it hands the layout out.
ValueElementLayout::ValueElementLayout(Token, std::vector<Step> steps, uint64_t size)
    : _steps(std::move(steps)), _size(size) {}

// Defined here because destroying the vector of steps needs the complete Step, which only this
// file defines.
ValueElementLayout::~ValueElementLayout() = default;

// Null means that this type and codec have no layout, not that something failed.
std::shared_ptr<const ValueElementLayout>
ValueElementLayout::make(const std::shared_ptr<Type> &type,
                         const std::shared_ptr<StreamCodecInstancing> &codec, uint64_t elementSize) {
  // Payloads are copied in host order, which is the codecs' order only here.
  if (!ByteOrder::HostIsLittle || !type || !codec)
    return nullptr;
  // Known before any step is made, once per type object.
  if (TypeFactsHelper::unfoldedNodes(*type) > MaxSteps)
    return nullptr;
  // The element size picks the form: a bool of 1 byte has no token, one of 2 bytes has one. Tokens
  // make any type with a leaf or an array larger, so at most one form fits such a type, and a
  // failed probe can end the search at once.
  for (bool tokens : {false, true}) {
    Compiler compiler(tokens);
    if (!compiler.add(type) || compiler.size() != elementSize)
      continue;
    auto layout = std::make_shared<ValueElementLayout>(Token(), std::move(compiler.steps()), elementSize);
    layout->_pattern = compiler.pattern();
    layout->_pattern.resize(elementSize);
    layout->_fixed = compiler.fixed();
    std::vector<bool> fixedByte(elementSize, false);
    for (uint64_t offset : layout->_fixed)
      fixedByte[offset] = true;

    // The probe: distinct payload bytes, so that a wrong offset or byte order
    // shows; bools true, enumerations at their last case, numbers normal.
    Blob probe = layout->_pattern;
    // The bytes run 0x11, 0x22 and so on up to 0xff at i = 14, then start again with 0x11 at i =
    // 15.
    for (uint64_t i = 0; i < elementSize; ++i)
      if (!fixedByte[i])
        probe[i] = uint8_t(0x11 * (i % 15 + 1));
    for (std::size_t i = 0; i < layout->_steps.size(); ++i) {
      const Step &step = layout->_steps[i];
      if (step.op == Op::Bool) {
        // Must be exactly 1: any nonzero byte reads as true, but true is written back as 1, so a
        // byte such as 0x11 would not survive the comparison below.
        probe[step.offset] = 1;
        layout->_bools.push_back(step.offset);
      }
      if (step.op == Op::Enumeration) {
        probe[step.offset] = uint8_t(step.count - 1);
        layout->_enumerations.push_back(i);
      }
      if (step.element == TypeCode::Float || step.element == TypeCode::Double) {
        const uint64_t width = TypeHelper::numberWidth(step.element);
        // The last byte of each little-endian number holds the sign and the upper exponent bits,
        // and 0x3f there keeps the number positive and finite. Left alone, 0xee followed by 0xff
        // at the top of a float would make a NaN, whose bits need not come back unchanged.
        for (uint64_t at = step.offset; at < step.offset + step.width; at += width)
          probe[at + width - 1] = 0x3f;
      }
    }

    // What each leaf compares by, byte ranges joined across the tokens and
    // headers between them (which valid bytes and a probe's own share).
    for (std::size_t i = 0; i < layout->_steps.size(); ++i) {
      const Step &step = layout->_steps[i];
      Segment segment{step.offset, step.width, Compare::Bytes, 0};
      switch (step.op) {
      case Op::Tuple:
      case Op::Structure: continue;
      case Op::Bool: segment.compare = Compare::Bool; break;
      case Op::Enumeration: segment.compare = Compare::Case; break;
      default:
        // Floating point numbers are kept apart from the byte ranges, since equal values can
        // differ in bytes (0.0 and -0.0) and equal bytes can be unequal values (NaN).
        if (step.element == TypeCode::Float) {
          segment.compare = Compare::Floats;
          // Here length counts numbers instead of bytes, as matches expects: three floats have
          // width 12 and length 3.
          segment.length = step.width / 4;
        } else if (step.element == TypeCode::Double) {
          segment.compare = Compare::Doubles;
          segment.length = step.width / 8;
        }
      }
      // A vec or mat without numbers has nothing to compare and would only be an empty segment.
      if (segment.length == 0 && segment.compare != Compare::Case && segment.compare != Compare::Bool)
        continue;
      layout->_segments.push_back(segment);
    }
    // Slots number the enumerations in step order. _prepare visits the nodes in that same order
    // and adds one set of names for each, so slot k finds the set of the k-th enumeration.
    std::size_t slot = 0;
    std::vector<Segment> joined;
    for (auto segment : layout->_segments) {
      if (segment.compare == Compare::Case)
        segment.slot = slot++;
      if (segment.compare == Compare::Bytes && !joined.empty() && joined.back().compare == Compare::Bytes) {
        Segment &last = joined.back();
        uint64_t end = last.offset + last.length;
        bool gapFixed = true;
        for (uint64_t at = end; at < segment.offset; ++at)
          gapFixed = gapFixed && fixedByte[at];
        if (gapFixed) {
          // Two UInt32 members with tokens have payloads at 1 to 4 and 6 to 9. The token at 5 is
          // fixed, so the first segment grows to 6 + 4 - 1 = 9 bytes and one memcmp covers both.
          last.length = segment.offset + segment.length - last.offset;
          continue;
        }
      }
      joined.push_back(segment);
    }
    layout->_segments = std::move(joined);

    // The codec must write the probe value as exactly these bytes, and so
    // must the layout.
    try {
      if (!layout->valid(probe.data()))
        return nullptr;
      // Building the value from the probe tests both directions: the codec shows whether take read
      // every byte from the right place, and put then has to give back the same bytes.
      auto value = layout->take(probe.data(), type);
      if (ValueEncoder::encode(value, codec) != probe)
        return nullptr;
      Blob written(elementSize);
      if (!layout->put(*value, written.data()) || written != probe)
        return nullptr;
    } catch (const Error &) {
      return nullptr;
    }
    return layout;
  }
  return nullptr;
}

bool ValueElementLayout::put(const Value &value, uint8_t *out) const {
  // The pattern covers the whole element, payload places included, so it has to be copied before
  // _put writes the payloads. When put answers false, out may already have been changed.
  if (!_fixed.empty())
    std::memcpy(out, _pattern.data(), _size);
  return _put(0, value, out);
}

template <class Values, class Visit>
bool ValueElementLayout::_eachChild(std::size_t index, const Values &values, Visit &&visit) const {
  // The first member directly follows its parent, and each step's next leads past everything under
  // it to the following member. There must be no more values than the step has members, or child
  // would run on into unrelated steps.
  std::size_t child = index + 1;
  for (const auto &value : values) {
    if (!visit(child, value))
      return false;
    child = _steps[child].next;
  }
  return true;
}

bool ValueElementLayout::_put(std::size_t index, const Value &value, uint8_t *out) const {
  const Step &step = _steps[index];
  // The cases below choose their casts from the step, so the value's kind has to agree with it
  // first.
  if (value.code() != step.code)
    return false;
  uint8_t *at = out + step.offset;
  switch (step.op) {
  case Op::Bool: *at = valueAs<ValueBool>(value).value ? 1 : 0; return true;
  case Op::Number:
    switch (step.code) {
    case TypeCode::UInt8: store(at, valueAs<ValueUInt8>(value).value); return true;
    case TypeCode::UInt16: store(at, valueAs<ValueUInt16>(value).value); return true;
    case TypeCode::UInt32: store(at, valueAs<ValueUInt32>(value).value); return true;
    case TypeCode::UInt64: store(at, valueAs<ValueUInt64>(value).value); return true;
    case TypeCode::Int8: store(at, valueAs<ValueInt8>(value).value); return true;
    case TypeCode::Int16: store(at, valueAs<ValueInt16>(value).value); return true;
    case TypeCode::Int32: store(at, valueAs<ValueInt32>(value).value); return true;
    case TypeCode::Int64: store(at, valueAs<ValueInt64>(value).value); return true;
    case TypeCode::Float: store(at, valueAs<ValueFloat>(value).value); return true;
    default: store(at, valueAs<ValueDouble>(value).value); return true;
    }
  case Op::Identifier:
    switch (step.code) {
    case TypeCode::BlobId: {
      const auto bytes = valueAs<ValueBlobId>(value).value.bytes();
      std::memcpy(at, bytes.data(), bytes.size());
      return true;
    }
    case TypeCode::CommitId: {
      const auto bytes = valueAs<ValueCommitId>(value).value.bytes();
      std::memcpy(at, bytes.data(), bytes.size());
      return true;
    }
    default: {
      const auto &bytes = valueAs<ValueUUId>(value).value.bytes();
      std::memcpy(at, bytes.data(), bytes.size());
      return true;
    }
    }
  case Op::Enumeration: {
    uint8_t index = 0;
    if (!caseIndex(valueAs<ValueEnumeration>(value), index))
      return false;
    *at = index;
    return true;
  }
  case Op::Array: {
    const auto &array =
        step.code == TypeCode::Vec ? valueAs<ValueVec>(value).array() : valueAs<ValueMat>(value).array();
    // The array has to fit in element kind and in count of numbers, because the copy below takes
    // its length from the step.
    if (!array || array->elementTypeCode() != step.element || array->size(Context) != step.count)
      return false;
    // memcpy must not be given a null pointer even for zero bytes, and an array without numbers
    // may have nothing to point at.
    if (step.width > 0)
      std::memcpy(at, numbers(static_cast<const NumericArray &>(*array), step.element), step.width);
    return true;
  }
  case Op::Tuple: {
    // A tuple is judged by its member count and then member by member; its type object is not
    // compared here. The count comes first, so the walk cannot leave the tuple's own steps.
    const auto &members = valueAs<ValueTuple>(value).members();
    return members.size() == step.count &&
           _eachChild(index, members, [&](std::size_t child, const std::shared_ptr<const Value> &member) {
             return member && _put(child, *member, out);
           });
  }
  case Op::Structure: {
    const auto &structure = valueAs<ValueStructure>(value);
    // The writer takes each field's kind from the structure's own type.
    const auto &type = structure.typeStructure();
    // The pointer test settles the common object at once; two separate type objects still pass
    // when their runtimeId is the same.
    if (!type || (type.get() != step.structure && type->runtimeId != step.structure->runtimeId))
      return false;
    const auto values = structure.values();
    return values.size() == step.count &&
           _eachChild(index, values, [&](std::size_t child, const std::shared_ptr<const Value> &field) {
             return field && _put(child, *field, out);
           });
  }
  }
  return false;
}

// Tests only what has a limited set of values. Numbers and ids pass with any bytes, and so does a
// bool, which _take and matches both read as zero or nonzero.
bool ValueElementLayout::valid(const uint8_t *in) const {
  for (uint64_t offset : _fixed)
    if (in[offset] != _pattern[offset])
      return false;
  for (std::size_t index : _enumerations)
    if (in[_steps[index].offset] >= _steps[index].count)
      return false;
  return true;
}

// Checks nothing itself, so the bytes should have passed valid first, above all for enumeration
// indexes. type must have the same shape as the type the layout was made for.
std::shared_ptr<Value> ValueElementLayout::take(const uint8_t *in, const std::shared_ptr<Type> &type) const {
  return _take(0, in, type);
}

// type is the node's own type object, reached from the root the caller gave
// along the members, so that the value holds the same objects as one the
// reader makes.
std::shared_ptr<Value> ValueElementLayout::_take(std::size_t index, const uint8_t *in,
                                                 const std::shared_ptr<Type> &type) const {
  const Step &step = _steps[index];
  const uint8_t *at = in + step.offset;
  switch (step.op) {
  case Op::Bool: return ValueBool::from(*at != 0);
  case Op::Number:
    switch (step.code) {
    case TypeCode::UInt8: return ValueUInt8::make(load<uint8_t>(at));
    case TypeCode::UInt16: return ValueUInt16::make(load<uint16_t>(at));
    case TypeCode::UInt32: return ValueUInt32::make(load<uint32_t>(at));
    case TypeCode::UInt64: return ValueUInt64::make(load<uint64_t>(at));
    case TypeCode::Int8: return ValueInt8::make(load<int8_t>(at));
    case TypeCode::Int16: return ValueInt16::make(load<int16_t>(at));
    case TypeCode::Int32: return ValueInt32::make(load<int32_t>(at));
    case TypeCode::Int64: return ValueInt64::make(load<int64_t>(at));
    case TypeCode::Float: return ValueFloat::make(load<float>(at));
    default: return ValueDouble::make(load<double>(at));
    }
  case Op::Identifier:
    switch (step.code) {
    case TypeCode::BlobId: return ValueBlobId::make(BlobId(load<BlobId::Bytes>(at)));
    case TypeCode::CommitId: return ValueCommitId::make(CommitId(load<CommitId::Bytes>(at)));
    default: return ValueUUId::make(UUId(load<UUId::Bytes>(at)));
    }
  case Op::Enumeration: return ValueEnumeration::make(std::static_pointer_cast<TypeEnumeration>(type), *at);
  case Op::Array: {
    if (step.code == TypeCode::Vec) {
      auto vec = std::static_pointer_cast<TypeVec>(type);
      auto array = NumericArray::make(vec->elementType, step.count);
      if (step.width > 0)
        std::memcpy(numbers(*array, step.element), at, step.width);
      return ValueVec::make(vec, std::move(array));
    }
    auto mat = std::static_pointer_cast<TypeMat>(type);
    auto array = NumericArray::make(mat->elementType, step.count);
    if (step.width > 0)
      std::memcpy(numbers(*array, step.element), at, step.width);
    return ValueMat::make(mat, std::move(array));
  }
  case Op::Tuple: {
    auto tuple = std::static_pointer_cast<TypeTuple>(type);
    std::vector<std::shared_ptr<Value>> members;
    members.reserve(step.count);
    // Steps and member types advance together: member i of the type belongs to the i-th child
    // step.
    std::size_t child = index + 1;
    for (const auto &member : tuple->types) {
      members.push_back(_take(child, in, member));
      child = _steps[child].next;
    }
    return ValueTuple::make(tuple, std::move(members));
  }
  case Op::Structure: {
    auto structure = std::static_pointer_cast<TypeStructure>(type);
    // Refers into the type object, which the type parameter keeps alive after structure has been
    // moved from below.
    const auto &fields = structure->fields();
    std::size_t child = index + 1;
    // child moves on with each call, so this relies on the fields being asked for once each, in
    // order from the first.
    return ValueStructure::makeRead(std::move(structure), [&](std::size_t i) {
      auto field = _take(child, in, fields[i]->type());
      child = _steps[child].next;
      return field;
    });
  }
  }
  return nullptr;
}

bool ValueElementLayout::prepare(const Value &probe, Match &match) const {
  // Resizing and clearing let one Match be used again for another probe.
  match.bytes.resize(_size);
  match.cases.clear();
  // put runs first because _prepare follows pointers and counts without testing them. False means
  // only that this probe gives no Match.
  return put(probe, match.bytes.data()) && _prepare(0, probe, match);
}

// The probe was put, so every node has its step's kind and count.
bool ValueElementLayout::_prepare(std::size_t index, const Value &value, Match &match) const {
  const Step &step = _steps[index];
  switch (step.op) {
  case Op::Bool:
  case Op::Number:
  // Nothing to add for these: put has already checked the kind, and the bytes it wrote are what
  // gets compared.
  case Op::Identifier: return true;
  case Op::Enumeration: {
    const auto &enumeration = valueAs<ValueEnumeration>(value);
    // The set below is built from the cases of the layout's own type, so it says something about
    // the probe only if both have the same type.
    if (enumeration.typeEnumeration->runtimeId != step.enumeration->runtimeId)
      return false;
    std::bitset<256> names;
    const auto &cases = step.enumeration->cases();
    // Every case with the probe's name is marked. With cases A, B, A and a probe of A, bits 0 and
    // 2 are set, so a stored 2 matches although the probe itself was written as 0.
    for (std::size_t i = 0; i < cases.size(); ++i)
      names[i] = cases[i]->name() == enumeration.enumerationCase->name();
    match.cases.push_back(names);
    return true;
  }
  // put compared only the element kind and count, which a vec and another type could share in
  // part; the runtimeId settles the exact type.
  case Op::Array: return value.type()->runtimeId == step.type->runtimeId;
  case Op::Tuple: {
    if (value.type()->runtimeId != step.tuple->runtimeId)
      return false;
    return _eachChild(index, valueAs<ValueTuple>(value).members(),
                      [&](std::size_t child, const std::shared_ptr<const Value> &member) {
                        return _prepare(child, *member, match);
                      });
  }
  case Op::Structure: {
    const auto &structure = valueAs<ValueStructure>(value);
    if (structure.typeStructure()->runtimeId != step.structure->runtimeId)
      return false;
    return _eachChild(index, structure.values(),
                      [&](std::size_t child, const std::shared_ptr<const Value> &field) {
                        return _prepare(child, *field, match);
                      });
  }
  }
  return false;
}

// Expects a Match for which prepare answered true, and bytes that valid accepts, since joined
// ranges also run over tokens and headers.
bool ValueElementLayout::matches(const Match &match, const uint8_t *in) const {
  const uint8_t *probe = match.bytes.data();
  for (const Segment &segment : _segments) {
    const uint64_t offset = segment.offset;
    switch (segment.compare) {
    case Compare::Bytes:
      if (std::memcmp(in + offset, probe + offset, segment.length) != 0)
        return false;
      break;
    case Compare::Bool:
      // Compares truth and not bytes, so a stored 2 matches a probe's 1.
      if ((in[offset] != 0) != (probe[offset] != 0))
        return false;
      break;
    case Compare::Floats:
      // Number by number, so -0.0 matches 0.0, while a NaN on either side matches nothing, not
      // even the same bits.
      for (uint64_t i = 0; i < segment.length; ++i)
        if (!(load<float>(in + offset + 4 * i) == load<float>(probe + offset + 4 * i)))
          return false;
      break;
    case Compare::Doubles:
      for (uint64_t i = 0; i < segment.length; ++i)
        if (!(load<double>(in + offset + 8 * i) == load<double>(probe + offset + 8 * i)))
          return false;
      break;
    case Compare::Case:
      // The stored byte indexes the set directly: it cannot exceed 255, and bits beyond the last
      // case are unset.
      if (!match.cases[segment.slot][in[offset]])
        return false;
      break;
    }
  }
  // Reached at once when there are no segments, as for an empty tuple; prepare has already
  // compared the types, and nothing else could differ.
  return true;
}

} // namespace Tavik
