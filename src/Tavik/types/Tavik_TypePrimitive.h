#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"
#include "Tavik_TypeName.h"

#include <memory>
#include <string>

namespace Tavik {

// Base of the seventeen parameterless types (codes 0 to 16). Each exists once
// per process, handed out by its class's Instance(); all four texts are the
// bare kind word.
class TypePrimitive : public Type {
public:
  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  // The kind word in the global namespace.
  const TypeName typeName;

protected:
  TypePrimitive(TypeCode typeCode, TypeName typeName, const UUId &runtimeId);
};

#define TAVIK_DECLARE_PRIMITIVE_TYPE(ClassName)                                                              \
  class ClassName final : public TypePrimitive {                                                             \
    struct Token {                                                                                           \
      explicit Token() = default;                                                                            \
    };                                                                                                       \
                                                                                                             \
  public:                                                                                                    \
    ClassName(Token, TypeName typeName, const UUId &runtimeId);                                              \
    /* The process's one object of the class; safe under concurrent first use. */                            \
    static std::shared_ptr<ClassName> Instance();                                                            \
  };

TAVIK_DECLARE_PRIMITIVE_TYPE(TypeVoid)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeBool)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeUInt8)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeUInt16)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeUInt32)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeUInt64)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeInt8)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeInt16)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeInt32)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeInt64)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeFloat)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeDouble)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeBlobId)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeCommitId)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeUUId)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeString)
TAVIK_DECLARE_PRIMITIVE_TYPE(TypeBlob)

#undef TAVIK_DECLARE_PRIMITIVE_TYPE

} // namespace Tavik
