#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMPDefinitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tavik::KQMP {

// What a written type name denotes in one parse, read in a given namespace:
// a built-in word, a concept, club, enumeration or structure of the parse,
// nothing, or several candidates. Built-in words win over user types; inside
// a namespace a bare name denotes only that namespace's own type, and a bare
// name is ambiguous only in the global namespace (pools). Immutable once made.
class DefinitionsInspector {
  struct Token {
    explicit Token() = default;
  };

public:
  struct Result {
    enum Status : int32_t { Found = 0, Unknown = 1, Ambiguous = 2 };
    using Type = NameKind;

    int32_t status = Unknown;
    Type type = Type::None;
    // The text looked up: the qualified text for qualified names and names
    // read inside a namespace, else the written name.
    std::string name;
    // Qualified names of the candidates of an ambiguous answer.
    std::vector<std::string> candidates;
    std::shared_ptr<Node> node;

    bool isKnown() const { return status == Found; }
    bool isUnknown() const { return status == Unknown; }
    bool isAmbiguous() const { return status == Ambiguous; }
    bool isAny() const { return type == Type::Any; }
    bool isAnyConcept() const { return type == Type::AnyConcept; }
    bool isPrimitive() const { return isKnown() && type == Type::Primitive; }
    bool isConcept() const { return isKnown() && type == Type::Concept; }
    bool isClub() const { return isKnown() && type == Type::Club; }
    bool isEnumeration() const { return isKnown() && type == Type::Enumeration; }
    bool isStructure() const { return isKnown() && type == Type::Structure; }
    // A found concept or club, or the word any_concept.
    bool isAbstraction() const;

    // Panic (PanicErrors::panic) when the result is of another kind.
    std::shared_ptr<NodeConcept> asConcept() const;
    std::shared_ptr<NodeClub> asClub() const;
    std::shared_ptr<NodeEnumeration> asEnumeration() const;
    std::shared_ptr<NodeStructure> asStructure() const;
    // The node's type name, or the built-in word in the global namespace;
    // panic for an unknown or ambiguous result.
    TypeName typeName() const;
  };

  DefinitionsInspector(Token, std::shared_ptr<const Definitions> definitions);

  // Refuses null definitions (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<DefinitionsInspector> make(std::shared_ptr<const Definitions> definitions);

  // name as written (with or without "::"), nameSpace that of the node it was
  // written in. Never fails.
  Result query(const std::string &name, const NameSpace &nameSpace) const;

  // The definitions it indexes.
  const std::shared_ptr<const Definitions> &definitions() const { return _definitions; }

private:
  void _populateMaps();
  void _registerTypeName(const TypeName &typeName, const std::shared_ptr<Node> &node);
  static Result _resultFound(const std::string &name, Result::Type type);
  static Result _resultFound(const std::string &name, const std::shared_ptr<Node> &node);
  static Result _resultNotFound(const std::string &name);
  static Result _resultAmbiguous(const std::string &name, const std::vector<std::shared_ptr<Node>> &nodes);
  Result _lookupQualified(const std::string &name) const;

  std::shared_ptr<const Definitions> _definitions;
  std::unordered_map<std::string, std::shared_ptr<Node>> _qualifiedNames;
  std::unordered_map<std::string, std::vector<std::shared_ptr<Node>>> _shortNames;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik::KQMP
