/*
 * Computes a successor for a value of any kind the switch handles. The public method starts a
 * depth counter at 0 and calls a recursive function that branches on the type code. Numbers step
 * by one, ids are made anew, and containers are copied, then either grown or advanced in their
 * first element. Nested values return to the same function, through nextAs where the declared type
 * may be a variant. The counter is the only state the calls share.
 */
#include "Tavik_Nexter.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueXArray.h"

#include <limits>

namespace Tavik {

const std::string Nexter::Component = "Tavik.Nexter";

namespace {

const std::string Next = "next";

// Plus one in the type's own width: unsigned arithmetic wraps, and the signed
// kinds wrap through it in two's complement without overflowing.
template <class V> std::shared_ptr<Value> plusOne(const Value &value) {
  using T = decltype(V::value);
  using U = std::make_unsigned_t<T>;
  // Types narrower than int are promoted for the addition, so the sum is cut back to U before it
  // becomes T: Int8 127 gives 128, which reads as -128, and UInt8 255 gives 0.
  return V::make(static_cast<T>(static_cast<U>(static_cast<U>(valueAs<V>(value).value) + U(1))));
}

template <class V> std::shared_ptr<Value> realPlusOne(const Value &value) {
  using T = decltype(V::value);
  const T x = valueAs<V>(value).value;
  // The largest finite value goes to the lowest, much as the integer kinds wrap; adding 1 to it
  // would round back to the same value.
  return V::make(x == std::numeric_limits<T>::max() ? -x : static_cast<T>(x + T(1)));
}

// Declared ahead because next and nextAs call each other.
std::shared_ptr<Value> next(const std::shared_ptr<Value const> &value, uint64_t &depth);

// The successor of an element that must stay of type `type`: a variant
// element's successor is the held value's, wrapped again.
std::shared_ptr<Value> nextAs(const std::shared_ptr<Value const> &value, const std::shared_ptr<Type> &type,
                              uint64_t &depth) {
  std::shared_ptr<Value> successor = next(value, depth);
  // next answers a variant with the bare successor of what it holds: a variant holding UInt8 4
  // comes back as UInt8 5 and is wrapped again here, so that it still fits the slot it came from.
  if (type->typeCode == TypeCode::Variant && successor->typeCode() != TypeCode::Variant) {
    return ValueVariant::make(TypeVariant::cast(type), std::move(successor));
  }
  return successor;
}

std::shared_ptr<Value> next(const std::shared_ptr<Value const> &value, uint64_t &depth) {
  // Nested elements enter here too, so a null inside a container raises the same error as a null
  // argument.
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Nexter::Component, Next);
  }
  // The guard lives until this call returns and so spans the recursion below; nested calls get the
  // same depth variable by reference.
  StreamDepthGuard guard(depth, Nexter::Component, Next);
  const Value &v = *value;
  switch (v.typeCode()) {
  case TypeCode::Void: return ValueVoid::Instance();
  case TypeCode::Bool: return ValueBool::from(!valueAs<ValueBool>(v).value);
  case TypeCode::UInt8: return plusOne<ValueUInt8>(v);
  case TypeCode::UInt16: return plusOne<ValueUInt16>(v);
  case TypeCode::UInt32: return plusOne<ValueUInt32>(v);
  case TypeCode::UInt64: return plusOne<ValueUInt64>(v);
  case TypeCode::Int8: return plusOne<ValueInt8>(v);
  case TypeCode::Int16: return plusOne<ValueInt16>(v);
  case TypeCode::Int32: return plusOne<ValueInt32>(v);
  case TypeCode::Int64: return plusOne<ValueInt64>(v);
  case TypeCode::Float: return realPlusOne<ValueFloat>(v);
  case TypeCode::Double: return realPlusOne<ValueDouble>(v);
  // The three id kinds take nothing from the old value: the successor is a newly made id.
  case TypeCode::BlobId: return ValueBlobId::make();
  case TypeCode::CommitId: return ValueCommitId::make();
  case TypeCode::UUId: return ValueUUId::make(UUId::create());
  case TypeCode::String: return ValueString::make(valueAs<ValueString>(v).value + "+");
  // The bytes are copied first, so the given blob keeps its length; the successor has the old
  // bytes followed by one zero byte.
  case TypeCode::Blob: {
    Blob bytes = valueAs<ValueBlob>(v).value;
    bytes.push_back(0);
    return ValueBlob::make(std::move(bytes));
  }
  case TypeCode::Vec: {
    std::shared_ptr<ValueVec> copy = valueAs<ValueVec>(v).copy();
    // Like a tuple without members, a vec of size 0 has no first element.
    if (copy->size() > 0) {
      // Only the first element moves: (1, 2, 3) becomes (2, 2, 3).
      copy->set(0, next(copy->at(0), depth));
    }
    return copy;
  }
  case TypeCode::Mat: {
    std::shared_ptr<ValueMat> copy = valueAs<ValueMat>(v).copy();
    if (copy->size() > 0) {
      copy->set(uint64_t(0), next(copy->at(uint64_t(0)), depth));
    }
    return copy;
  }
  case TypeCode::Tuple: {
    std::shared_ptr<ValueTuple> copy = valueAs<ValueTuple>(v).copy();
    if (copy->size() > 0) {
      // The declared member type is needed so that a variant member goes back wrapped. The other
      // members stay as they are.
      std::shared_ptr<Type> memberType = TypeTuple::cast(copy->type())->types.at(0);
      copy->set(0, nextAs(copy->at(0), memberType, depth));
    }
    return copy;
  }
  case TypeCode::Optional: {
    const ValueOptional &optional = valueAs<ValueOptional>(v);
    const std::shared_ptr<TypeOptional> &type = optional.typeOptional();
    // Nil holds nothing to advance, so its successor holds a newly created element. A set optional
    // advances what it holds and does not return to nil.
    if (optional.isNil()) {
      return ValueOptional::make(type, Value::create(type->elementType));
    }
    return ValueOptional::make(type, nextAs(optional.unwrap(), type->elementType, depth));
  }
  case TypeCode::Vector: {
    std::shared_ptr<ValueVector> copy = valueAs<ValueVector>(v).copy();
    // Grows by one created element and leaves the present ones alone, so an empty vector needs no
    // case of its own.
    copy->append(Value::create(TypeVector::cast(copy->type())->elementType));
    return copy;
  }
  case TypeCode::Set: {
    std::shared_ptr<ValueSet> copy = valueAs<ValueSet>(v).copy();
    const std::shared_ptr<Type> elementType = TypeSet::cast(copy->type())->elementType;
    if (copy->empty()) {
      copy->add(Value::create(elementType));
    } else {
      // Starting from the largest element gives a value beyond those present: {1, 4} becomes {1,
      // 4, 5}.
      copy->add(nextAs(copy->max(), elementType, depth));
    }
    return copy;
  }
  case TypeCode::Map: {
    std::shared_ptr<ValueMap> copy = valueAs<ValueMap>(v).copy();
    const std::shared_ptr<TypeMap> type = TypeMap::cast(copy->type());
    // Keys follow the rule of the set: with 4 as the largest key the new entry gets key 5, and an
    // empty map starts with a created key.
    std::shared_ptr<Value const> key =
        copy->empty() ? Value::create(type->keyType) : nextAs(copy->keys()->max(), type->keyType, depth);
    copy->set(key, Value::create(type->elementType));
    return copy;
  }
  case TypeCode::XArray: {
    std::shared_ptr<ValueXArray> copy = valueAs<ValueXArray>(v).copy();
    copy->append(Value::create(TypeXArray::cast(copy->type())->elementType));
    return copy;
  }
  case TypeCode::Any: {
    const ValueAny &any = valueAs<ValueAny>(v);
    // An empty Any has no type to go by, so the sequence starts at UInt64 0; otherwise the held
    // value advances and is wrapped again.
    if (any.isNil()) {
      return ValueAny::make(ValueUInt64::make(0));
    }
    return ValueAny::make(next(any.unwrap(), depth));
  }
  // The result is not wrapped; callers that must keep the variant go through nextAs.
  case TypeCode::Variant: return next(valueAs<ValueVariant>(v).unwrap(), depth);
  case TypeCode::Enumeration: {
    const ValueEnumeration &enumeration = valueAs<ValueEnumeration>(v);
    const auto &type = enumeration.typeEnumeration;
    const uint64_t index = type->index(enumeration.enumerationCase);
    // Steps through cases() in order and wraps at the end: with 3 cases, index 2 goes to (2 + 1) %
    // 3 = 0.
    return ValueEnumeration::make(type, type->cases().at((index + 1) % type->cases().size()));
  }
  case TypeCode::Structure: {
    std::shared_ptr<ValueStructure> copy = valueAs<ValueStructure>(v).copy();
    const auto &fields = TypeStructure::cast(copy->type())->fields();
    // Only the first field advances, read and written back by name; a structure without fields
    // gives a plain copy.
    if (!fields.empty()) {
      const std::string &name = fields.front()->name();
      copy->set(name, nextAs(copy->read(name), fields.front()->type(), depth));
    }
    return copy;
  }
  // The key type is kept, while the instance id is replaced by a new one.
  case TypeCode::Key: return ValueKey::make(valueAs<ValueKey>(v).typeKey, UUId::create());
  default: break;
  }
  // Reached by a type code without a case above, so a new kind of value needs its own case in this
  // switch.
  throw PanicErrors::unhandledType(Nexter::Component, Next, v.type());
}

} // namespace

std::shared_ptr<Value> Nexter::next(const std::shared_ptr<Value const> &value) {
  uint64_t depth = 0;
  // The qualified name is needed: inside the class a plain next would find this one-argument
  // method and not the recursive function.
  return Tavik::next(value, depth);
}

} // namespace Tavik
