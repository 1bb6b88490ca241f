/*
 * Derives the runtime ids of types and attachments: each function feeds a fixed sequence of items
 * to a fresh MD5 state and takes the digest as the id. Unnamed composite types start with their
 * type code and add the runtime ids of their members, which must therefore be set beforehand.
 * Named ones start with the name space's uuid and the name. What is written, and in which order,
 * defines the id, so changing either gives existing types new ids.
 */
#include "Tavik_TypeHasher.h"

#include "Tavik_HashMD5.h"
#include "Tavik_StreamHasher.h"
#include "Tavik_Type.h"
#include "Tavik_TypeCode.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeWriter.h"
#include "Tavik_ValueWriter.h"

namespace Tavik::TypeHasher {

const std::string Component = "Tavik.TypeHasher";

namespace {

// One fresh MD5 state per id.
class Hasher {
public:
  Hasher() : _hashing(HashMD5::make()), _stream(StreamHasher::make(_hashing)) {}

  void code(TypeCode code) { _stream->writeUInt8(static_cast<uint8_t>(code)); }
  // Writes the member's runtime id, not its form, so the cost does not grow with the member's
  // nesting. The operation names the calling function in the error for a null member.
  void id(const TypePtr &type, const char *operation) {
    if (!type) {
      throw TypeErrors::unexpectedNullType(Component, operation);
    }
    _stream->writeUUId(type->runtimeId);
  }
  void number(uint64_t value) { _stream->writeUInt64(value); }
  void name(const std::string &name) { _stream->writeString(name); }
  void nameSpace(const NameSpace &nameSpace) { _stream->writeUUId(nameSpace.uuid); }
  void typeName(const TypeName &typeName) {
    nameSpace(typeName.nameSpace());
    name(typeName.name());
  }
  void type(const TypePtr &type) { TypeWriter::writeForDigest(type, _stream); }
  void value(const std::shared_ptr<const Value> &value) { ValueWriter::write(value, _stream); }

  // Covers what has been written so far, so it comes after the last write.
  UUId uuidFromHash() const { return _hashing->digestUUId(); }

private:
  // Declared before _stream because members are initialised in this order and the stream is made
  // from it.
  std::shared_ptr<HashMD5> _hashing;
  std::shared_ptr<StreamWriting> _stream;
};

// The leading code keeps vector<T> and set<T> apart, since both go on with the same element id.
UUId hashOne(TypeCode code, const TypePtr &elementType, const char *operation) {
  Hasher hasher;
  hasher.code(code);
  hasher.id(elementType, operation);
  return hasher.uuidFromHash();
}

// The order of the members counts: tuple<A, B> and tuple<B, A> get different ids. An empty list
// hashes the code alone.
UUId hashMembers(TypeCode code, const std::vector<TypePtr> &types, const char *operation) {
  Hasher hasher;
  hasher.code(code);
  for (const auto &type : types) {
    hasher.id(type, operation);
  }
  return hasher.uuidFromHash();
}

} // namespace

UUId hashPrimitive(const std::string &name) {
  Hasher hasher;
  hasher.nameSpace(NameSpace::Global());
  hasher.name(name);
  return hasher.uuidFromHash();
}

UUId hashVec(const TypePtr &elementType, const uint64_t &size) {
  Hasher hasher;
  hasher.code(TypeCode::Vec);
  hasher.id(elementType, "hashVec");
  hasher.number(size);
  return hasher.uuidFromHash();
}

// Columns go before rows, so a mat of 2 columns and 3 rows differs from one of 3 columns and 2
// rows.
UUId hashMat(const TypePtr &elementType, const uint64_t &columns, const uint64_t &rows) {
  Hasher hasher;
  hasher.code(TypeCode::Mat);
  hasher.id(elementType, "hashMat");
  hasher.number(columns);
  hasher.number(rows);
  return hasher.uuidFromHash();
}

UUId hashTuple(const std::vector<TypePtr> &types) { return hashMembers(TypeCode::Tuple, types, "hashTuple"); }
UUId hashOptional(const TypePtr &elementType) {
  return hashOne(TypeCode::Optional, elementType, "hashOptional");
}
UUId hashVector(const TypePtr &elementType) { return hashOne(TypeCode::Vector, elementType, "hashVector"); }
UUId hashSet(const TypePtr &elementType) { return hashOne(TypeCode::Set, elementType, "hashSet"); }

UUId hashMap(const TypePtr &keyType, const TypePtr &elementType) {
  Hasher hasher;
  hasher.code(TypeCode::Map);
  hasher.id(keyType, "hashMap");
  hasher.id(elementType, "hashMap");
  return hasher.uuidFromHash();
}

UUId hashXArray(const TypePtr &elementType) { return hashOne(TypeCode::XArray, elementType, "hashXArray"); }
UUId hashVariant(const std::vector<TypePtr> &types) {
  return hashMembers(TypeCode::Variant, types, "hashVariant");
}
UUId hashKey(const TypePtr &elementType) { return hashOne(TypeCode::Key, elementType, "hashKey"); }

UUId hashConcept(const TypeName &typeName, const std::shared_ptr<TypeConcept> &parent) {
  Hasher hasher;
  hasher.typeName(typeName);
  // A concept without a parent hashes its type name alone; nothing marks the absence.
  if (parent) {
    hasher.id(parent, "hashConcept");
  }
  return hasher.uuidFromHash();
}

UUId hashClub(const TypeName &typeName) {
  Hasher hasher;
  hasher.typeName(typeName);
  return hasher.uuidFromHash();
}

UUId hashEnumeration(const TypeName &typeName,
                     const std::shared_ptr<const TypeEnumerationDescriptor> &descriptor) {
  if (!descriptor) {
    throw TypeErrors::unexpectedNullType(Component, "hashEnumeration");
  }
  Hasher hasher;
  hasher.typeName(typeName);
  // Names enter in declaration order, so renaming, reordering or appending a case changes the id.
  for (const auto &enumerationCase : descriptor->cases()) {
    hasher.name(enumerationCase->name());
  }
  return hasher.uuidFromHash();
}

UUId hashStructure(const TypeName &typeName,
                   const std::shared_ptr<const TypeStructureDescriptor> &descriptor) {
  if (!descriptor) {
    throw TypeErrors::unexpectedNullType(Component, "hashStructure");
  }
  Hasher hasher;
  hasher.typeName(typeName);
  for (const auto &field : descriptor->fields()) {
    hasher.name(field->name());
    // The field's type is written out by TypeWriter, where hashTuple and the like take just the
    // member's runtime id.
    hasher.type(field->type());
    // A default value is part of the identity: adding, changing or dropping one gives the
    // structure another id.
    if (field->defaultValue()) {
      hasher.value(field->defaultValue());
    }
  }
  return hasher.uuidFromHash();
}

UUId hashAttachment(const TypeName &typeName, const TypePtr &keyType, const TypePtr &documentType) {
  Hasher hasher;
  hasher.typeName(typeName);
  // The key type precedes the document type, so swapping the two yields a different id.
  hasher.type(keyType);
  hasher.type(documentType);
  return hasher.uuidFromHash();
}

} // namespace Tavik::TypeHasher
