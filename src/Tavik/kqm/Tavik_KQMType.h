#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMTypeReferenceDomain.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class KQMDefinitionsInspector;

// A type expression of the KQM language held in a model: a tree of immutable
// nodes whose leaves are references (KQMTypeReference) and whose inner nodes
// are the language's type constructors. Nodes are fixed at make and may be
// shared between parents, models and threads. The factories refuse a null
// member (ContainerErrors::unexpectedNullValue) and check nothing else: a key
// of a structure or a vec of strings is the producer's to avoid.
//
// Each node writes itself as KQM source text in three modes: plain (every
// user type qualified), relative to a namespace (its own types bare), and in
// the global view of a model (a short name that is unique in the model bare).
class KQMType {
public:
  KQMType() = default;
  virtual ~KQMType();

  KQMType(const KQMType &) = delete;
  KQMType &operator=(const KQMType &) = delete;

  virtual std::string representation() const = 0;
  virtual std::string representationIn(const NameSpace &nameSpace) const = 0;
  // Refuses a null inspector (ContainerErrors::unexpectedNullValue).
  virtual std::string
  representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const = 0;

public:
  // The component that its errors name.
  static const std::string Component;
};

// Names a type: a primitive, any, any_concept, or a user concept, club,
// enumeration or structure. The domain says which; the texts use the name only.
class KQMTypeReference final : public KQMType {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMTypeReference(Token, TypeName typeName, KQMTypeReferenceDomain domain);

  static std::shared_ptr<KQMTypeReference> make(TypeName typeName, KQMTypeReferenceDomain domain);

  // Process-wide singletons of the built-in names, in the global namespace.
  static std::shared_ptr<KQMTypeReference> Any();
  static std::shared_ptr<KQMTypeReference> AnyConcept();
  static std::shared_ptr<KQMTypeReference> Void();
  static std::shared_ptr<KQMTypeReference> Bool();
  static std::shared_ptr<KQMTypeReference> UInt8();
  static std::shared_ptr<KQMTypeReference> UInt16();
  static std::shared_ptr<KQMTypeReference> UInt32();
  static std::shared_ptr<KQMTypeReference> UInt64();
  static std::shared_ptr<KQMTypeReference> Int8();
  static std::shared_ptr<KQMTypeReference> Int16();
  static std::shared_ptr<KQMTypeReference> Int32();
  static std::shared_ptr<KQMTypeReference> Int64();
  static std::shared_ptr<KQMTypeReference> Float();
  static std::shared_ptr<KQMTypeReference> Double();
  static std::shared_ptr<KQMTypeReference> BlobId();
  static std::shared_ptr<KQMTypeReference> CommitId();
  static std::shared_ptr<KQMTypeReference> UUID();
  static std::shared_ptr<KQMTypeReference> String();
  static std::shared_ptr<KQMTypeReference> Blob();

  // The singleton of that exact, case-sensitive keyword ("any", "any_concept"
  // or a primitive name); anything else raises
  // KQMErrors::unknownPrimitiveIdentifier.
  static std::shared_ptr<KQMTypeReference> byName(const std::string &name);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string
  representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const override;

  const TypeName typeName;
  const KQMTypeReferenceDomain domain;
};

using KQMTypePtr = std::shared_ptr<KQMType>;
using KQMTypeReferencePtr = std::shared_ptr<KQMTypeReference>;

// vec<element, size>
class KQMTypeVec final : public KQMType {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMTypeVec(Token, KQMTypeReferencePtr elementType, uint64_t size);
  static std::shared_ptr<KQMTypeVec> make(KQMTypeReferencePtr elementType, uint64_t size);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string
  representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const override;

  const KQMTypeReferencePtr elementType;
  const uint64_t size;
};

// mat<element, columns, rows>
class KQMTypeMat final : public KQMType {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMTypeMat(Token, KQMTypeReferencePtr elementType, uint64_t columns, uint64_t rows);
  static std::shared_ptr<KQMTypeMat> make(KQMTypeReferencePtr elementType, uint64_t columns, uint64_t rows);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string
  representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const override;

  const KQMTypeReferencePtr elementType;
  const uint64_t columns;
  const uint64_t rows;
};

// tuple<types...>
class KQMTypeTuple final : public KQMType {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMTypeTuple(Token, std::vector<KQMTypePtr> types);
  static std::shared_ptr<KQMTypeTuple> make(std::vector<KQMTypePtr> types);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string
  representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const override;

  const std::vector<KQMTypePtr> types;
};

// optional<element>
class KQMTypeOptional final : public KQMType {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMTypeOptional(Token, KQMTypePtr elementType);
  static std::shared_ptr<KQMTypeOptional> make(KQMTypePtr elementType);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string
  representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const override;

  const KQMTypePtr elementType;
};

// vector<element>
class KQMTypeVector final : public KQMType {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMTypeVector(Token, KQMTypePtr elementType);
  static std::shared_ptr<KQMTypeVector> make(KQMTypePtr elementType);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string
  representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const override;

  const KQMTypePtr elementType;
};

// set<element>
class KQMTypeSet final : public KQMType {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMTypeSet(Token, KQMTypePtr elementType);
  static std::shared_ptr<KQMTypeSet> make(KQMTypePtr elementType);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string
  representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const override;

  const KQMTypePtr elementType;
};

// map<key, element>
class KQMTypeMap final : public KQMType {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMTypeMap(Token, KQMTypePtr keyType, KQMTypePtr elementType);
  static std::shared_ptr<KQMTypeMap> make(KQMTypePtr keyType, KQMTypePtr elementType);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string
  representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const override;

  const KQMTypePtr keyType;
  const KQMTypePtr elementType;
};

// xarray<element>
class KQMTypeXArray final : public KQMType {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMTypeXArray(Token, KQMTypePtr elementType);
  static std::shared_ptr<KQMTypeXArray> make(KQMTypePtr elementType);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string
  representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const override;

  const KQMTypePtr elementType;
};

// variant<types...>, members in their given order, repeats kept.
class KQMTypeVariant final : public KQMType {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMTypeVariant(Token, std::vector<KQMTypePtr> types);
  static std::shared_ptr<KQMTypeVariant> make(std::vector<KQMTypePtr> types);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string
  representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const override;

  const std::vector<KQMTypePtr> types;
};

// key<reference>
class KQMTypeKey final : public KQMType {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMTypeKey(Token, KQMTypeReferencePtr elementType);
  static std::shared_ptr<KQMTypeKey> make(KQMTypeReferencePtr elementType);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string
  representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector) const override;

  const KQMTypeReferencePtr elementType;
};

} // namespace Tavik
