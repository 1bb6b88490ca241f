/*
 * Builds default values from types and copies existing values, choosing by type code in both
 * cases. create returns shared constants for the simple kinds and passes the container kinds to
 * ValueContainers, while a variant makes it call itself. copy hands immutable values back as they
 * are and sends the mutable ones to the copy of their own class, which may come back here for
 * nested values, as ValueAny does.
 */
#include "Tavik_Value.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_Type.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueContainers.h"
#include "Tavik_ValueDefaults.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVoid.h"

namespace Tavik {

const std::string Value::Component = "Tavik.Value";

namespace {} // namespace

std::shared_ptr<Value> Value::create(const std::shared_ptr<Type> &type) {
  if (!type) {
    throw TypeErrors::unexpectedNullType(Component, "create");
  }
  // Runs before anything is built, and again for the nested type when a variant calls create.
  ValueDefaults::check(*type, Component, "create");
  switch (type->typeCode) {
  case TypeCode::Void: return ValueVoid::Instance();
  case TypeCode::Bool: return ValueBool::False();
  case TypeCode::UInt8: return ValueUInt8::Zero();
  case TypeCode::UInt16: return ValueUInt16::Zero();
  case TypeCode::UInt32: return ValueUInt32::Zero();
  case TypeCode::UInt64: return ValueUInt64::Zero();
  case TypeCode::Int8: return ValueInt8::Zero();
  case TypeCode::Int16: return ValueInt16::Zero();
  case TypeCode::Int32: return ValueInt32::Zero();
  case TypeCode::Int64: return ValueInt64::Zero();
  case TypeCode::Float: return ValueFloat::Zero();
  case TypeCode::Double: return ValueDouble::Zero();
  case TypeCode::BlobId: return ValueBlobId::Invalid();
  case TypeCode::CommitId: return ValueCommitId::Invalid();
  case TypeCode::UUId: return ValueUUId::Invalid();
  case TypeCode::String: return ValueString::Empty();
  case TypeCode::Blob: return ValueBlob::Empty();
  case TypeCode::Optional: return ValueOptional::make(TypeOptional::cast(type));
  // The box starts empty: make takes the null that wrap would refuse.
  case TypeCode::Any: return ValueAny::make(nullptr);
  case TypeCode::Variant: {
    // A variant has to hold something, so it starts with the default of its first type: one of
    // string and int32 starts with the empty string. If the first type is itself a variant, the
    // call descends again.
    auto variant = TypeVariant::cast(type);
    return ValueVariant::make(variant, create(variant->types.at(0)));
  }
  case TypeCode::Enumeration: return ValueEnumeration::make(TypeEnumeration::cast(type));
  case TypeCode::Key: return ValueKey::make(TypeKey::cast(type));
  case TypeCode::Concept:
  case TypeCode::Club:
  case TypeCode::AnyConcept: throw TypeErrors::expectedAbstractionKey(Component, "create", type);
  case TypeCode::Vec:
  case TypeCode::Mat:
  case TypeCode::Tuple:
  case TypeCode::Vector:
  case TypeCode::Set:
  case TypeCode::Map:
  case TypeCode::XArray:
  case TypeCode::Structure: return ValueContainers::create(type);
  default: throw PanicErrors::unhandledType(Component, "create", type);
  }
}

// An Any that holds an Any that holds a string gives two new boxes around the same string object,
// since each box calls back here for its content.
std::shared_ptr<Value> Value::copy(const std::shared_ptr<Value const> &value) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Component, "copy");
  }
  const auto code = static_cast<uint8_t>(value->typeCode());
  // The comparison relies on the order of the codes: those up to Blob must all be immutable kinds.
  // Enumeration and Key are immutable too but come later, so they are named singly. A mutable kind
  // placed below Blob would be shared instead of copied.
  if (code <= static_cast<uint8_t>(TypeCode::Blob) || value->typeCode() == TypeCode::Enumeration ||
      value->typeCode() == TypeCode::Key) {
    // Dropping const is needed only for the return type; the caller gets the very object it passed
    // in.
    return std::const_pointer_cast<Value>(value);
  }
  switch (value->typeCode()) {
  case TypeCode::Optional: return static_cast<const ValueOptional &>(*value).copy();
  case TypeCode::Any: return static_cast<const ValueAny &>(*value).copy();
  case TypeCode::Variant: return static_cast<const ValueVariant &>(*value).copy();
  case TypeCode::Vec:
  case TypeCode::Mat:
  case TypeCode::Tuple:
  case TypeCode::Vector:
  case TypeCode::Set:
  case TypeCode::Map:
  case TypeCode::XArray:
  case TypeCode::Structure: return ValueContainers::copy(*value);
  default: throw PanicErrors::unhandledType(Component, "copy", value->type());
  }
}

// Only a null pointer gives no text. A ValueAny that holds nothing is still a value and gives "="
// followed by its nil text.
std::string StringHelper::defaultValue(const std::shared_ptr<const Value> &value) {
  return value ? "=" + value->representation() : std::string();
}

} // namespace Tavik
