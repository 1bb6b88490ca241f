#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_NameIndex.h"
#include "Tavik_Type.h"
#include "Tavik_TypeName.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

// One case of an enumeration; shared by the descriptor and every enumeration made from it.
class TypeEnumerationCase {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeEnumerationCase(Token, std::string name, std::string documentation);

  static std::shared_ptr<TypeEnumerationCase> make(std::string name, std::string documentation);

  const std::string &name() const { return _name; }
  const std::string &documentation() const { return _documentation; }
  // "." + name
  std::string description() const;

private:
  std::string _name;
  std::string _documentation;
};

// The cases of an enumeration as a program declares them, checked one by one.
class TypeEnumerationDescriptor {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeEnumerationDescriptor(Token, std::string name, std::string documentation);

  static std::shared_ptr<TypeEnumerationDescriptor> make(std::string name, std::string documentation);

  const std::string &name() const { return _name; }
  const std::string &documentation() const { return _documentation; }
  const std::vector<std::shared_ptr<TypeEnumerationCase>> &cases() const { return _cases; }

  // Refuses a 257th case (code 31), then a name already used (code 30); a
  // refused case leaves the descriptor unchanged.
  void addCase(std::string name, std::string documentation);

  // {.a, .b}:Name
  std::string description() const;

private:
  std::string _name;
  std::string _documentation;
  std::vector<std::shared_ptr<TypeEnumerationCase>> _cases;
  NameIndex<TypeEnumerationCase> _caseIndex;

public:
  // The component that its errors name.
  static const std::string Component;
};

// A named, ordered list of at most 256 cases (code 27); a case's position is
// its index, stored as one byte. Immutable.
class TypeEnumeration final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeEnumeration(Token, TypeName typeName, const UUId &runtimeId,
                  const std::shared_ptr<const TypeEnumerationDescriptor> &descriptor);

  // Takes the descriptor's documentation and cases; checks nothing else.
  static std::shared_ptr<TypeEnumeration>
  make(TypeName typeName, const UUId &runtimeId,
       const std::shared_ptr<const TypeEnumerationDescriptor> &descriptor);
  static std::shared_ptr<TypeEnumeration> cast(const std::shared_ptr<Type> &type);

  const TypeName &typeName() const { return _typeName; }
  const std::string &documentation() const { return _documentation; }
  const std::vector<std::shared_ptr<TypeEnumerationCase>> &cases() const { return _cases; }

  // Null for an unknown name.
  std::shared_ptr<TypeEnumerationCase> query(const std::string &name) const;
  // Code 33 for an unknown name, code 34 for an index past the last case.
  std::shared_ptr<TypeEnumerationCase> check(const std::string &operation, const std::string &name) const;
  std::shared_ptr<TypeEnumerationCase> check(const std::string &operation, uint8_t index) const;
  // The position of the first case of that name (code 33 when there is none).
  uint8_t index(const std::shared_ptr<TypeEnumerationCase> &enumerationCase) const;

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  // {.a, .b}:Name
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

private:
  TypeName _typeName;
  std::string _documentation;
  std::vector<std::shared_ptr<TypeEnumerationCase>> _cases;
  NameIndex<TypeEnumerationCase> _caseIndex;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
