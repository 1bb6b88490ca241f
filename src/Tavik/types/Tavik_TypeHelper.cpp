/*
 * Sorts type codes into groups and maps them to their words and primitive singletons. The range
 * tests compare the numeric value of a code, so they rest on the order of the TypeCode
 * enumerators: a kind inserted in the middle would shift the groups. Type comparison needs no walk
 * over members, because the runtime id already covers them.
 */
#include "Tavik_TypeHelper.h"

#include "Tavik_Lexicon.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeXArray.h"

namespace Tavik {

// The address test settles the common case of a shared object. Otherwise two separately built
// types match by kind and id. The kind is compared too, because user types are hashed without a
// code byte and the id alone does not carry it.
bool TypeHelper::sameType(const Type &a, const Type &b) {
  return &a == &b || (a.typeCode == b.typeCode && a.runtimeId == b.runtimeId);
}

const std::string TypeHelper::Component = "Tavik.TypeHelper";

namespace {

// Gives the code as a plain number, which the scoped enumerators need before they can be compared
// with the bounds below.
uint8_t byte(TypeCode code) { return static_cast<uint8_t>(code); }

} // namespace

// The switch has no default, so a compiler can warn when a new enumerator lacks a case. The throw
// after it is reached only by a value that matches no case, such as a cast byte of 33.
std::string TypeHelper::to_string(TypeCode code) {
  switch (code) {
  case TypeCode::Void: return Lexicon::Void;
  case TypeCode::Bool: return Lexicon::Bool;
  case TypeCode::UInt8: return Lexicon::UInt8;
  case TypeCode::UInt16: return Lexicon::UInt16;
  case TypeCode::UInt32: return Lexicon::UInt32;
  case TypeCode::UInt64: return Lexicon::UInt64;
  case TypeCode::Int8: return Lexicon::Int8;
  case TypeCode::Int16: return Lexicon::Int16;
  case TypeCode::Int32: return Lexicon::Int32;
  case TypeCode::Int64: return Lexicon::Int64;
  case TypeCode::Float: return Lexicon::Float;
  case TypeCode::Double: return Lexicon::Double;
  case TypeCode::BlobId: return Lexicon::BlobId;
  case TypeCode::CommitId: return Lexicon::CommitId;
  case TypeCode::UUId: return Lexicon::UUId;
  case TypeCode::String: return Lexicon::String;
  case TypeCode::Blob: return Lexicon::Blob;
  case TypeCode::Vec: return Lexicon::Vec;
  case TypeCode::Mat: return Lexicon::Mat;
  case TypeCode::Tuple: return Lexicon::Tuple;
  case TypeCode::Optional: return Lexicon::Optional;
  case TypeCode::Vector: return Lexicon::Vector;
  case TypeCode::Set: return Lexicon::Set;
  case TypeCode::Map: return Lexicon::Map;
  case TypeCode::XArray: return Lexicon::XArray;
  case TypeCode::Any: return Lexicon::Any;
  case TypeCode::Variant: return Lexicon::Variant;
  case TypeCode::Enumeration: return Lexicon::Enumeration;
  case TypeCode::Structure: return Lexicon::Structure;
  case TypeCode::Key: return Lexicon::Key;
  case TypeCode::Concept: return Lexicon::Concept;
  case TypeCode::Club: return Lexicon::Club;
  case TypeCode::AnyConcept: return Lexicon::AnyConcept;
  }
  throw PanicErrors::unhandledTypeCode(Component, "to_string", code);
}

std::string StringHelper::str(TypeCode code) {
  if (byte(code) > byte(TypeCode::AnyConcept)) {
    return "???";
  }
  return TypeHelper::to_string(code);
}

// The cases must cover the same codes as isPrimitive, 0 to 16. Callers have to test the result,
// since vec (17) and everything above it give null.
std::shared_ptr<TypePrimitive> TypeHelper::queryPrimitive(TypeCode code) {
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
  default: return nullptr;
  }
}

// The byte is unsigned, so no lower bound is needed. The groups nest: Int32 passes all but isReal,
// Double (11) is compact and numeric but no integer, Bool (1) is compact but not numeric, and
// BlobId (12) is only primitive.
bool TypeHelper::isPrimitive(TypeCode code) { return byte(code) <= 16; }
bool TypeHelper::isCompact(TypeCode code) { return byte(code) >= 1 && byte(code) <= 11; }
bool TypeHelper::isNumeric(TypeCode code) { return byte(code) >= 2 && byte(code) <= 11; }
bool TypeHelper::isInteger(TypeCode code) { return byte(code) >= 2 && byte(code) <= 9; }
bool TypeHelper::isReal(TypeCode code) { return code == TypeCode::Float || code == TypeCode::Double; }

// Runs from Tuple to Variant, so the boxes count as containers, while vec (17) and mat (18) do
// not.
bool TypeHelper::isContainer(TypeCode code) { return byte(code) >= 19 && byte(code) <= 26; }

bool TypeHelper::isBox(TypeCode code) {
  return code == TypeCode::Optional || code == TypeCode::Any || code == TypeCode::Variant;
}

// Cuts across the other groups: Optional is a box but not compound, and Concept is an abstraction
// but not compound.
bool TypeHelper::isCompound(TypeCode code) {
  return code == TypeCode::Any || code == TypeCode::Variant || code == TypeCode::Club ||
         code == TypeCode::AnyConcept;
}

bool TypeHelper::isAbstraction(TypeCode code) { return byte(code) >= 30 && byte(code) <= 32; }

// Worked out once per type object, however its members are shared.
bool TypeHelper::useSetOrMap(const std::shared_ptr<Type> &type) {
  // The null test must come before the dereference below.
  if (!type) {
    throw TypeErrors::unexpectedNullType(Component, "useSetOrMap");
  }
  return TypeFactsHelper::usesSetOrMap(*type);
}

} // namespace Tavik
