#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"
#include "Tavik_TypeCode.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class Attachment;
class FunctionPrototype;
class Type;
class TypeClub;
class TypeConcept;
class TypeName;

// Everything that goes wrong with types. Codes and messages travel to remote
// clients and Python users: they are part of the interface. Builders never
// throw; the caller throws what they return. Mismatch builders take the given
// item before the expected one and print the expected one first.
namespace TypeErrors {

extern const std::string Domain; // "TypeErrors"

using TypePtr = std::shared_ptr<Type>;

Error expectedAbstractionType(const std::string &component, const std::string &operation,
                              const TypePtr &type); // 0
Error expectedAbstractionKey(const std::string &component, const std::string &operation,
                             const TypePtr &type); // 1

Error conceptWithoutParent(const std::string &component, const std::shared_ptr<TypeConcept> &concept_); // 10
Error notAConceptDescendant(const std::string &component, const std::shared_ptr<TypeConcept> &concept_,
                            const std::shared_ptr<TypeConcept> &other); // 11

Error notAClubMember(const std::string &component, const std::shared_ptr<TypeClub> &club,
                     const std::shared_ptr<TypeConcept> &concept_);                             // 20
Error lockClubDefinitions(const std::string &component, const std::shared_ptr<TypeClub> &club); // 21

Error alreadyDefinedEnumerationCaseName(const std::string &component, const std::string &caseName); // 30
Error tooManyEnumerationCase(const std::string &component);                                         // 31
Error emptyEnumeration(const std::string &component, const std::string &operation,
                       const std::string &enumName); // 32
Error undefinedEnumerationCaseName(const std::string &component, const std::string &operation,
                                   const std::string &enumText, const std::string &caseName); // 33
Error invalidEnumerationIndex(const std::string &component, const std::string &operation,
                              const std::string &enumText, uint8_t index); // 34
Error invalidEnumerationValue(const std::string &component, const std::string &operation,
                              const std::string &enumText, uint8_t value); // 34

Error alreadyDefinedFieldName(const std::string &component, const std::string &fieldName); // 40
Error undefinedFieldName(const std::string &component, const std::string &structText,
                         const std::string &fieldName); // 41
Error unsupportedFieldDefaultValueType(const std::string &component, const std::string &fieldName,
                                       const TypePtr &type); // 42
Error unsupportedFieldType(const std::string &component, const std::string &fieldName,
                           const TypePtr &type); // 43

Error notANumericType(const std::string &component, const std::string &operation, const TypePtr &type); // 50
Error unexpectedTypeCode(const std::string &component, const std::string &operation, TypeCode given,
                         TypeCode expected); // 51
// 52: columns x rows x element width of a mat does not fit in 64 bits.
Error matSizeOverflow(const std::string &component, const std::string &operation, const TypePtr &elementType,
                      uint64_t columns, uint64_t rows);
// 53: a vec size or mat dimension read from outside bytes passes what a
// reader accepts (TypeReader::MaxDimension).
Error dimensionTooLarge(const std::string &component, const std::string &operation, uint64_t dimension,
                        uint64_t limit);
// 54: the columns x rows elements of a mat read from outside bytes pass what
// a reader accepts (TypeReader::MaxDimension).
Error elementCountTooLarge(const std::string &component, const std::string &operation, uint64_t columns,
                           uint64_t rows, uint64_t limit);
// 53 and 54 again, for a write: what would be written is past what a reader
// accepts, so it is refused before anything of it is written.
Error dimensionTooLargeToWrite(const std::string &component, const std::string &operation, uint64_t dimension,
                               uint64_t limit);
Error elementCountTooLargeToWrite(const std::string &component, const std::string &operation,
                                  uint64_t columns, uint64_t rows, uint64_t limit);
// 55: the default value of a type, to be made without bytes that pay for it,
// would hold more bytes in place (Type::footprint) than ValueDefaults takes.
Error defaultTooLarge(const std::string &component, const std::string &operation, const Type &type,
                      uint64_t bytes, uint64_t limit);
// The same for the defaults of one call: they would hold total bytes in
// place in all, and the count defaults of type that passed the limit add
// bytes of it.
Error defaultTooLarge(const std::string &component, const std::string &operation, const Type &type,
                      uint64_t count, uint64_t bytes, uint64_t total, uint64_t limit);
// 56: a form of a type (formWord: "binary", "JSON") would take more bytes
// than its writers write (TypeFormSizeHelper::MaxSize).
Error formTooLarge(const std::string &component, const std::string &operation, const std::string &formWord,
                   const Type &type, uint64_t size, uint64_t limit);

Error notFixedSize(const std::string &component, const std::string &operation, const TypePtr &type); // 60
// 61: the fixed size of a type does not fit in 64 bits.
Error sizeOverflow(const std::string &component, const std::string &operation, const TypePtr &type);

Error emptyVariantTypes(const std::string &component);                   // 70
Error tooManyVariantTypes(const std::string &component, uint64_t count); // 71
Error duplicateVariantType(const std::string &component, const std::string &operation,
                           const TypePtr &type); // 72
Error notAVariantIndex(const std::string &component, const std::string &operation, const TypePtr &variant,
                       uint8_t index); // 73
Error notAVariantMember(const std::string &component, const std::string &operation, const TypePtr &variant,
                        const TypePtr &type); // 74

Error registerInGlobalNameSpace(const std::string &component, const std::string &operation); // 80
Error invalidIdentifier(const std::string &component, const std::string &operation,
                        const std::string &kindWord,
                        const std::string &identifier); // 81
Error alreadyDefinedRuntimeId(const std::string &component, const std::string &operation,
                              const std::string &kindWord, const UUId &runtimeId,
                              const std::string &definitionName); // 82
// What differs, when known, follows the text as sentences of its own.
Error alreadyDefinedTypeName(const std::string &component, const std::string &operation,
                             const TypeName &typeName, const std::string &kindWord,
                             const std::string &differences = std::string()); // 83
Error alreadyDefinedAttachment(const std::string &component, const std::string &operation,
                               const TypePtr &keyType, const std::string &attachmentName); // 84
Error unregisteredRuntimeId(const std::string &component, const std::string &operation, const UUId &runtimeId,
                            const std::string &kindWord); // 85
Error conflictInDefinitions(const std::string &component, const std::string &operation, const UUId &runtimeId,
                            const TypePtr &type, const TypePtr &other); // 86
Error conflictInAttachmentDefinition(const std::string &component, const std::string &operation,
                                     const UUId &runtimeId, const std::shared_ptr<Attachment> &attachment,
                                     const std::shared_ptr<Attachment> &other); // 86
Error mismatchRuntimeId(const std::string &component, const std::string &operation,
                        const std::string &subject, const UUId &given, const UUId &expected); // 86
Error collectorDefinitions(const std::string &component, const std::string &operation);       // 88

Error unknownTypeName(const std::string &component, const std::string &operation,
                      const TypeName &typeName); // 90
Error unknownAttachmentIdentifier(const std::string &component, const std::string &operation,
                                  const std::string &identifier); // 91
Error unknownPoolUUID(const std::string &component, const std::string &operation, const std::string &poolKind,
                      const UUId &poolId); // 92

Error unexpectedFunctionPrototype(const std::string &component, const std::string &operation,
                                  const std::shared_ptr<FunctionPrototype> &given,
                                  const std::shared_ptr<FunctionPrototype> &expected); // 100

Error unexpectedType(const std::string &component, const std::string &operation, const TypePtr &given,
                     const TypePtr &expected); // 110
Error unexpectedType(const std::string &component, const std::string &operation, const TypePtr &given,
                     const Type *expected); // 110
Error unexpectedType(const std::string &component, const std::string &operation, const TypePtr &given,
                     const std::string &expected); // 110
// 111: a null pointer where a type is required.
Error unexpectedNullType(const std::string &component, const std::string &operation);

Error reservedTerm(const std::string &component, const std::string &term, const std::string &usage); // 120

} // namespace TypeErrors
} // namespace Tavik
