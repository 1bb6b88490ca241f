#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Type;
class TypeConcept;
class TypeEnumerationDescriptor;
class TypeName;
class TypeStructureDescriptor;

// Runtime ids: the MD5 digest of a canonical byte sequence, read as a UUId.
// The bytes are those the "StreamBinary" codec writes for the same calls. Ids
// are stored in files and exchanged with peers: the sequences below must never
// change. Pure functions; any thread.
namespace TypeHasher {

// The component that its errors name.
extern const std::string Component;

using TypePtr = std::shared_ptr<Type>;

// Built-in kinds: a code byte, then the members' stored ids (no count).
UUId hashPrimitive(const std::string &name);
UUId hashVec(const TypePtr &elementType, const uint64_t &size);
UUId hashMat(const TypePtr &elementType, const uint64_t &columns, const uint64_t &rows);
UUId hashTuple(const std::vector<TypePtr> &types);
UUId hashOptional(const TypePtr &elementType);
UUId hashVector(const TypePtr &elementType);
UUId hashSet(const TypePtr &elementType);
UUId hashMap(const TypePtr &keyType, const TypePtr &elementType);
UUId hashXArray(const TypePtr &elementType);
UUId hashVariant(const std::vector<TypePtr> &types);
UUId hashKey(const TypePtr &elementType);

// User types: no code byte; the namespace id, the plain name, then the content.
UUId hashConcept(const TypeName &typeName, const std::shared_ptr<TypeConcept> &parent);
UUId hashClub(const TypeName &typeName);
UUId hashEnumeration(const TypeName &typeName,
                     const std::shared_ptr<const TypeEnumerationDescriptor> &descriptor);
// Field defaults enter in their binary value form (ValueWriter::write).
UUId hashStructure(const TypeName &typeName,
                   const std::shared_ptr<const TypeStructureDescriptor> &descriptor);
UUId hashAttachment(const TypeName &typeName, const TypePtr &keyType, const TypePtr &documentType);

} // namespace TypeHasher
} // namespace Tavik
