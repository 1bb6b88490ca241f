/*
 * Answers what a written type name denotes by looking it up in two hash maps filled from one
 * parse's definitions. make() builds the inspector and fills the maps before anyone can call
 * query(). One map leads from a type's full representation to its node, the other from its bare
 * name to every node that shares it. query() picks a map or a built-in word, and the _result
 * functions wrap the outcome in a Result, whose accessors hand out the node as its concrete kind.
 * The maps are not refreshed, so a definition added to the tree after make() is not found.
 */
#include "Tavik_KQMPDefinitionsInspector.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StringHelper.h"

namespace Tavik::KQMP {

const std::string DefinitionsInspector::Component = "Tavik.KQMP.DefinitionsInspector";

namespace {

// Tries in turn the four kinds that the maps can hold. A null node fails every cast, as a node of
// another kind does, and ends in the panic.
TypeName typeNameOf(const std::shared_ptr<Node> &node) {
  if (auto c = std::dynamic_pointer_cast<NodeConcept>(node)) {
    return c->typeName();
  }
  if (auto c = std::dynamic_pointer_cast<NodeClub>(node)) {
    return c->typeName();
  }
  if (auto e = std::dynamic_pointer_cast<NodeEnumeration>(node)) {
    return e->typeName();
  }
  if (auto s = std::dynamic_pointer_cast<NodeStructure>(node)) {
    return s->typeName();
  }
  throw PanicErrors::panic(DefinitionsInspector::Component, "typeName", "Result::Type is not handled");
}
} // namespace

bool DefinitionsInspector::Result::isAbstraction() const {
  // The word any_concept yields type AnyConcept and no node, so it passes this test by and is
  // recognised by its text below.
  if (isKnown() && (type == Type::Concept || type == Type::Club)) {
    return true;
  }
  return Lexicon::isAnyConcept(name);
}

std::shared_ptr<NodeConcept> DefinitionsInspector::Result::asConcept() const {
  // Only the type is tested: unknown and ambiguous results keep Type::None and so panic here as
  // well, as in the three accessors below.
  if (type != Type::Concept) {
    throw PanicErrors::panic(Component, "asConcept", "not a concept");
  }
  return std::dynamic_pointer_cast<NodeConcept>(node);
}

std::shared_ptr<NodeClub> DefinitionsInspector::Result::asClub() const {
  if (type != Type::Club) {
    throw PanicErrors::panic(Component, "asClub", "not a club");
  }
  return std::dynamic_pointer_cast<NodeClub>(node);
}

std::shared_ptr<NodeEnumeration> DefinitionsInspector::Result::asEnumeration() const {
  if (type != Type::Enumeration) {
    throw PanicErrors::panic(Component, "asEnumeration", "not a enum");
  }
  return std::dynamic_pointer_cast<NodeEnumeration>(node);
}

std::shared_ptr<NodeStructure> DefinitionsInspector::Result::asStructure() const {
  if (type != Type::Structure) {
    throw PanicErrors::panic(Component, "asStructure", "not a struct");
  }
  return std::dynamic_pointer_cast<NodeStructure>(node);
}

TypeName DefinitionsInspector::Result::typeName() const {
  switch (type) {
  case Type::Concept:
  case Type::Club:
  case Type::Enumeration:
  case Type::Structure: return typeNameOf(node);
  // Built-in words carry no node, so the type name is made from the text that was looked up.
  case Type::Any:
  case Type::AnyConcept:
  case Type::Primitive: return TypeName(name);
  default: break;
  }
  throw PanicErrors::panic(Component, "typeName", "Result::Type is not handled");
}

DefinitionsInspector::DefinitionsInspector(Token, std::shared_ptr<const Definitions> definitions)
    : _definitions(std::move(definitions)) {}

std::shared_ptr<DefinitionsInspector>
DefinitionsInspector::make(std::shared_ptr<const Definitions> definitions) {
  // Checked before construction, because _populateMaps() dereferences the pointer without a test
  // of its own.
  if (!definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  auto inspector = std::make_shared<DefinitionsInspector>(Token(), std::move(definitions));
  // Token is private to the class, so outside code has to come through make() and cannot get an
  // inspector whose maps were not filled.
  inspector->_populateMaps();
  return inspector;
}

void DefinitionsInspector::_populateMaps() {
  // An upper bound for both maps, since types that share a key share an entry: 2 concepts, 1 club
  // and 3 structures reserve room for 6, and the fill needs no rehash.
  const size_t named = _definitions->concepts.size() + _definitions->clubs.size() +
                       _definitions->enumerations.size() + _definitions->structures.size();
  _qualifiedNames.reserve(named);
  _shortNames.reserve(named);
  // The order of the four loops matters: it decides which node keeps a qualified name defined
  // twice, and the order in which candidates are listed.
  for (const auto &node : _definitions->concepts) {
    _registerTypeName(node->typeName(), node);
  }
  for (const auto &node : _definitions->clubs) {
    _registerTypeName(node->typeName(), node);
  }
  for (const auto &node : _definitions->enumerations) {
    _registerTypeName(node->typeName(), node);
  }
  for (const auto &node : _definitions->structures) {
    _registerTypeName(node->typeName(), node);
  }
}

void DefinitionsInspector::_registerTypeName(const TypeName &typeName, const std::shared_ptr<Node> &node) {
  // emplace() keeps the entry that is already there, so of two definitions with one qualified name
  // the first registered stays and the second is ignored.
  _qualifiedNames.emplace(typeName.representation(), node);
  // Here nothing is dropped: A::X and B::X both stand under "X", which makes a bare X ambiguous in
  // the global namespace.
  _shortNames[typeName.name()].push_back(node);
}

DefinitionsInspector::Result DefinitionsInspector::_resultFound(const std::string &name, Result::Type type) {
  Result result;
  result.status = Result::Found;
  result.type = type;
  result.name = name;
  return result;
}

DefinitionsInspector::Result DefinitionsInspector::_resultFound(const std::string &name,
                                                                const std::shared_ptr<Node> &node) {
  // A node of none of the four kinds would give a found result of Type::None; this does not arise,
  // because _populateMaps() registers only these four.
  Result::Type type = Result::Type::None;
  if (std::dynamic_pointer_cast<NodeConcept>(node)) {
    type = Result::Type::Concept;
  } else if (std::dynamic_pointer_cast<NodeClub>(node)) {
    type = Result::Type::Club;
  } else if (std::dynamic_pointer_cast<NodeEnumeration>(node)) {
    type = Result::Type::Enumeration;
  } else if (std::dynamic_pointer_cast<NodeStructure>(node)) {
    type = Result::Type::Structure;
  }
  Result result = _resultFound(name, type);
  result.node = node;
  return result;
}

DefinitionsInspector::Result DefinitionsInspector::_resultNotFound(const std::string &name) {
  Result result;
  result.status = Result::Unknown;
  result.name = name;
  return result;
}

DefinitionsInspector::Result
DefinitionsInspector::_resultAmbiguous(const std::string &name,
                                       const std::vector<std::shared_ptr<Node>> &nodes) {
  Result result;
  result.status = Result::Ambiguous;
  result.name = name;
  // Candidates come out in registration order. Type and node stay unset, so the accessors panic on
  // such a result.
  for (const auto &node : nodes) {
    result.candidates.push_back(typeNameOf(node).representation());
  }
  return result;
}

DefinitionsInspector::Result DefinitionsInspector::_lookupQualified(const std::string &name) const {
  auto it = _qualifiedNames.find(name);
  if (it == _qualifiedNames.end()) {
    return _resultNotFound(name);
  }
  return _resultFound(name, it->second);
}

DefinitionsInspector::Result DefinitionsInspector::query(const std::string &name,
                                                         const NameSpace &nameSpace) const {
  // A qualified name ignores the given namespace and skips the built-in words, so a user type
  // named like a built-in word can still be reached this way.
  if (StringHelper::isExplicitTypeIdentifier(name)) {
    return _lookupQualified(name);
  }
  if (Lexicon::isAny(name)) {
    return _resultFound(name, Result::Type::Any);
  }
  if (Lexicon::isAnyConcept(name)) {
    return _resultFound(name, Result::Type::AnyConcept);
  }
  if (Lexicon::isPrimitive(name)) {
    return _resultFound(name, Result::Type::Primitive);
  }
  // With no namespace to complete the name, the number of types that share it decides: none is
  // unknown, one is found, more are ambiguous.
  if (nameSpace.isGlobal()) {
    auto it = _shortNames.find(name);
    if (it == _shortNames.end() || it->second.empty()) {
      return _resultNotFound(name);
    }
    if (it->second.size() == 1) {
      return _resultFound(name, it->second.front());
    }
    return _resultAmbiguous(name, it->second);
  }
  // There is no second try in _shortNames: X read inside A is looked up as A::X, and a B::X does
  // not help.
  return _lookupQualified(nameSpace.representation(name));
}

} // namespace Tavik::KQMP
