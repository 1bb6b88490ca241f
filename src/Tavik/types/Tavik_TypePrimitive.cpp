/*
 * Defines the primitive types, one class and one shared object per kind. A macro writes the
 * constructor and the Instance method of a class, and the common base supplies the texts from the
 * type name. The word from the Lexicon serves both as that name and as the input of the runtime
 * id.
 */
#include "Tavik_TypePrimitive.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeHasher.h"

#include <utility>

namespace Tavik {

// Passes no depth to Type, unlike the types built over an element, and takes the id ready-made
// from Instance.
TypePrimitive::TypePrimitive(TypeCode typeCode, TypeName typeName, const UUId &runtimeId)
    : Type(typeCode, runtimeId), typeName(std::move(typeName)) {}

std::string TypePrimitive::representationIn(const NameSpace &nameSpace) const {
  return typeName.representationIn(nameSpace);
}

// The three methods below and here all end in representationIn, so a primitive's description and
// representation are the same text.
std::string TypePrimitive::representation() const { return representationIn(NameSpace::Global()); }
std::string TypePrimitive::description() const { return representation(); }
std::string TypePrimitive::descriptionIn(const NameSpace &nameSpace) const {
  return representationIn(nameSpace);
}

// The local static is initialised on the first call, exactly once even when several threads arrive
// together, and later calls return the same object. Changing a Lexicon word would change the
// runtime id as well as the printed name, and with it the match with ids already stored in files.
// Code and Word are separate parameters because one names a TypeCode enumerator and the other a
// Lexicon entry.
#define TAVIK_DEFINE_PRIMITIVE_TYPE(ClassName, Code, Word)                                                   \
  ClassName::ClassName(Token, TypeName typeName, const UUId &runtimeId)                                      \
      : TypePrimitive(TypeCode::Code, std::move(typeName), runtimeId) {}                                     \
                                                                                                             \
  std::shared_ptr<ClassName> ClassName::Instance() {                                                         \
    static const std::shared_ptr<ClassName> instance = [] {                                                  \
      const std::string word = Lexicon::Word;                                                                \
      return std::make_shared<ClassName>(Token{}, TypeName(word), TypeHasher::hashPrimitive(word));          \
    }();                                                                                                     \
    return instance;                                                                                         \
  }

// A new primitive needs a line here and also a case in TypeHelper::to_string and in
// TypeHelper::queryPrimitive, along with a code inside the range that isPrimitive tests.
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeVoid, Void, Void)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeBool, Bool, Bool)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeUInt8, UInt8, UInt8)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeUInt16, UInt16, UInt16)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeUInt32, UInt32, UInt32)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeUInt64, UInt64, UInt64)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeInt8, Int8, Int8)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeInt16, Int16, Int16)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeInt32, Int32, Int32)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeInt64, Int64, Int64)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeFloat, Float, Float)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeDouble, Double, Double)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeBlobId, BlobId, BlobId)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeCommitId, CommitId, CommitId)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeUUId, UUId, UUId)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeString, String, String)
TAVIK_DEFINE_PRIMITIVE_TYPE(TypeBlob, Blob, Blob)

#undef TAVIK_DEFINE_PRIMITIVE_TYPE

} // namespace Tavik
