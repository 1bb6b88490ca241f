/*
 * Picks the container class that matches a type code, to build a default value from a type or to
 * copy an existing value. Both functions are plain switches over the same eight kinds and raise
 * unhandledType for any other, so a new container kind needs a case in each. They keep no state of
 * their own.
 */
#include "Tavik_ValueContainers.h"

#include "Tavik_PanicErrors.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueXArray.h"

namespace Tavik::ValueContainers {

const std::string Component = "Tavik.Value";

std::shared_ptr<Value> create(const std::shared_ptr<Type> &type) {
  // The type is read at once, so it must not be null.
  switch (type->typeCode) {
  case TypeCode::Vec: return ValueVec::make(TypeVec::cast(type));
  case TypeCode::Mat: return ValueMat::make(TypeMat::cast(type));
  case TypeCode::Tuple: {
    auto tupleType = TypeTuple::cast(type);
    std::vector<std::shared_ptr<Value>> members;
    members.reserve(tupleType->types.size());
    // A tuple needs a value for each member, in type order. Going through Value::create lets
    // members be of other kinds; a tuple within a tuple comes back here, one call level per
    // nesting.
    for (const auto &member : tupleType->types)
      members.push_back(Value::create(member));
    return ValueTuple::make(tupleType, std::move(members));
  }
  case TypeCode::Vector:
    return ValueVector::make(TypeVector::cast(type), false, StreamBinaryCodec::Instance());
  case TypeCode::Set: return ValueSet::make(TypeSet::cast(type));
  case TypeCode::Map: return ValueMap::make(TypeMap::cast(type));
  case TypeCode::XArray: return ValueXArray::make(TypeXArray::cast(type));
  case TypeCode::Structure: return ValueStructure::make(TypeStructure::cast(type));
  default: throw PanicErrors::unhandledType(Component, "create", type);
  }
}

std::shared_ptr<Value> copy(const Value &value) {
  // The casts below are unchecked and rely on typeCode() naming the value's real class; a wrong
  // pairing would be undefined behaviour.
  switch (value.typeCode()) {
  case TypeCode::Vec: return static_cast<const ValueVec &>(value).copy();
  case TypeCode::Mat: return static_cast<const ValueMat &>(value).copy();
  case TypeCode::Tuple: return static_cast<const ValueTuple &>(value).copy();
  case TypeCode::Vector: return static_cast<const ValueVector &>(value).copy();
  case TypeCode::Set: return static_cast<const ValueSet &>(value).copy();
  case TypeCode::Map: return static_cast<const ValueMap &>(value).copy();
  case TypeCode::XArray: return static_cast<const ValueXArray &>(value).copy();
  case TypeCode::Structure: return static_cast<const ValueStructure &>(value).copy();
  // Boxes such as any end here too, as they have no case above.
  default: throw PanicErrors::unhandledType(Component, "copy", value.type());
  }
}

} // namespace Tavik::ValueContainers
