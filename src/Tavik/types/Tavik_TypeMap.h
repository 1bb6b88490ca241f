#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"

#include <memory>
#include <string>

namespace Tavik {

class TypeSet;
class TypeTuple;
class TypeVector;

// A map from keys of one type to elements of another (code 23). The derived
// types through which the value model hands out its contents are built once,
// by make.
class TypeMap final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeMap(Token, std::shared_ptr<Type> keyType, std::shared_ptr<Type> elementType,
          std::shared_ptr<TypeTuple> itemType, std::shared_ptr<TypeVector> itemsType,
          std::shared_ptr<TypeSet> keysType, std::shared_ptr<TypeVector> valuesType);

  // Refuses a null or abstraction key, then element (the key is reported first).
  static std::shared_ptr<TypeMap> make(std::shared_ptr<Type> keyType, std::shared_ptr<Type> elementType);
  static std::shared_ptr<TypeMap> cast(const std::shared_ptr<Type> &type);

  // Key and element types both primitive (codes 0 to 16).
  bool isPrimitive() const;

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  const std::shared_ptr<Type> keyType;
  const std::shared_ptr<Type> elementType;
  const std::shared_ptr<TypeTuple> itemType;    // tuple<key, element>
  const std::shared_ptr<TypeVector> itemsType;  // vector<tuple<key, element>>
  const std::shared_ptr<TypeSet> keysType;      // set<key>
  const std::shared_ptr<TypeVector> valuesType; // vector<element>

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
