/*
 * Turns a parsed tree of KQM definitions into the KQMDefinitions model. Converter::convert makes
 * one TreeConverter per call, which walks the tree kind by kind and builds model objects in tree
 * order. Types, names and literals go through the recursive helpers convertType, convertTypeName
 * and convertValue. Names are expected to have been resolved in the nodes beforehand; one that is
 * missing where it is needed ends the conversion with an exception, and the partly built model is
 * dropped.
 */
#include "Tavik_KQMPConverter.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_KQMConvertErrors.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMPDefinitions.h"
#include "Tavik_KQMPDefinitionsInspector.h"
#include "Tavik_KQMPLiteral.h"
#include "Tavik_KQMPNode.h"
#include "Tavik_KQMPNodeType.h"
#include "Tavik_StringHelper.h"

#include <Token.h>

#include <map>

namespace Tavik::KQMP {

const std::string Converter::Component = "Tavik.KQMP.Converter";

namespace {

// The text between a docstring's triple quotes, as written; empty without one.
std::string documentation(const antlr4::Token *docString) {
  // A definition without a docstring has a null token here, which is normal input and not an
  // error.
  if (!docString) {
    return std::string();
  }
  return StringHelper::trim(docString->getText(), 3);
}

// A name the checkers resolved; trees that skipped them may lack one.
const TypeName &resolved(const std::optional<TypeName> &typeName, const std::string &written) {
  if (!typeName) {
    throw KQMConvertErrors::unresolvedTypeName(Converter::Component, "convertTypeName",
                                               TypeName(NameSpace::Global(), written));
  }
  return *typeName;
}

class TreeConverter {
public:
  // Sharing ownership of the tree keeps its nodes alive for the raw pointers and name references
  // used during the conversion.
  explicit TreeConverter(std::shared_ptr<const Definitions> tree) : _tree(std::move(tree)) {}

  std::shared_ptr<KQMDefinitions> convert() {
    const Definitions &tree = *_tree;
    auto model = KQMDefinitions::make();
    model->concepts.reserve(tree.concepts.size());
    for (const auto &node : tree.concepts) {
      KQMTypeReferencePtr parent;
      // Either sign of a parent is enough. A token without a resolved name makes resolved throw,
      // while a resolved name without a token is still converted. With neither, the concept gets a
      // null parent.
      if (node->parentToken || node->parentTypeName) {
        parent = KQMTypeReference::make(resolved(node->parentTypeName, node->getParentIdentifier()),
                                        KQMTypeReferenceDomain::Concept);
      }
      // Concepts, clubs, enumerations, structures and attachments are made with UUId::Invalid();
      // the two kinds of function pool take their uuid from the node instead.
      model->concepts.push_back(KQMConcept::make(node->typeName(), std::move(parent),
                                                 documentation(node->docStringToken), UUId::Invalid()));
    }
    model->clubs.reserve(tree.clubs.size());
    // Each club's memberships, in the order they were written.
    std::map<TypeName, std::vector<const NodeMembership *>> memberships;
    // With no clubs in the tree the memberships are skipped unresolved, so a missing name among
    // them raises nothing.
    if (!tree.clubs.empty()) {
      for (const auto &membership : tree.memberships) {
        memberships[resolved(membership->clubTypeName, membership->clubIdentifier())].push_back(
            membership.get());
      }
    }
    for (const auto &node : tree.clubs) {
      const TypeName clubName = node->typeName();
      std::vector<KQMTypeReferencePtr> members;
      // A club that no membership names is still added to the model, with an empty member list.
      if (auto found = memberships.find(clubName); found != memberships.end()) {
        for (const auto *membership : found->second) {
          members.push_back(
              KQMTypeReference::make(resolved(membership->conceptTypeName, membership->conceptIdentifier()),
                                     KQMTypeReferenceDomain::Concept));
        }
      }
      model->clubs.push_back(
          KQMClub::make(clubName, std::move(members), documentation(node->docStringToken), UUId::Invalid()));
    }
    model->enumerations.reserve(tree.enumerations.size());
    for (const auto &node : tree.enumerations) {
      std::vector<std::shared_ptr<KQMEnumerationCase>> cases;
      cases.reserve(node->cases.size());
      for (const auto &c : node->cases) {
        cases.push_back(KQMEnumerationCase::make(c->identifier(), documentation(c->docStringToken)));
      }
      model->enumerations.push_back(KQMEnumeration::make(
          node->typeName(), std::move(cases), documentation(node->docStringToken), UUId::Invalid()));
    }
    model->structures.reserve(tree.structures.size());
    for (const auto &node : tree.structures) {
      std::vector<std::shared_ptr<KQMStructureField>> fields;
      fields.reserve(node->fields.size());
      for (const auto &field : node->fields) {
        auto type = convertType(field->type);
        // A field without a default has a null literal, which convertValue turns into a literal of
        // domain None, so the model field still receives a literal object.
        fields.push_back(KQMStructureField::make(field->identifier(), std::move(type),
                                                 convertValue(field->defaultValue),
                                                 documentation(field->docStringToken)));
      }
      model->structures.push_back(KQMStructure::make(node->typeName(), std::move(fields),
                                                     documentation(node->docStringToken), UUId::Invalid()));
    }
    model->attachments.reserve(tree.attachments.size());
    for (const auto &node : tree.attachments) {
      // The key is converted in its own statement before the document type, so when both are
      // unsound the key's error is the one raised.
      auto key = convertTypeName(resolved(node->keyTypeName, node->keyTypeIdentifier()), node->keyKind);
      auto document = convertType(node->documentType);
      model->attachments.push_back(KQMAttachment::make(node->typeName(), std::move(key), std::move(document),
                                                       documentation(node->docStringToken), UUId::Invalid()));
    }
    model->functionPools.reserve(tree.functionPools.size());
    for (const auto &node : tree.functionPools) {
      std::vector<std::shared_ptr<KQMFunction>> functions;
      functions.reserve(node->functions.size());
      for (const auto &function : node->functions) {
        functions.push_back(KQMFunction::make(
            convertFunctionPrototype(function->identifier(), function->parameters, function->returnType),
            documentation(function->docStringToken)));
      }
      // The prototypes were built by the same helper that serves attachment function pools; those
      // differ in also carrying isMutable for each function.
      model->functionPools.push_back(KQMFunctionPool::make(
          node->uuid(), node->identifier(), std::move(functions), documentation(node->docStringToken)));
    }
    model->attachmentFunctionPools.reserve(tree.attachmentFunctionPools.size());
    for (const auto &node : tree.attachmentFunctionPools) {
      std::vector<std::shared_ptr<KQMAttachmentFunction>> functions;
      functions.reserve(node->functions.size());
      for (const auto &function : node->functions) {
        functions.push_back(KQMAttachmentFunction::make(
            function->isMutable,
            convertFunctionPrototype(function->identifier(), function->parameters, function->returnType),
            documentation(function->docStringToken)));
      }
      model->attachmentFunctionPools.push_back(KQMAttachmentFunctionPool::make(
          node->uuid(), node->identifier(), std::move(functions), documentation(node->docStringToken)));
    }
    return model;
  }

private:
  std::vector<KQMTypePtr> convertTypes(const std::vector<std::shared_ptr<Node>> &nodes) {
    std::vector<KQMTypePtr> types;
    types.reserve(nodes.size());
    for (const auto &node : nodes) {
      types.push_back(convertType(node));
    }
    return types;
  }

  // Tries the node classes one after another and recurses into element types, so the model type
  // nests as the tree does. An optional around a vec, for example, takes two calls: the inner one
  // returns a KQMTypeVec and the outer one wraps it in a KQMTypeOptional. A null node, at the top
  // or as an element, throws, and so does a node of a class not listed here.
  KQMTypePtr convertType(const std::shared_ptr<Node> &node) {
    if (!node) {
      throw ContainerErrors::unexpectedNullValue(Converter::Component, "convertType");
    }
    if (auto p = std::dynamic_pointer_cast<NodeTypeKey>(node)) {
      return KQMTypeKey::make(
          convertTypeName(resolved(p->elementTypeName, p->elementIdentifier), p->elementKind));
    }
    // The element of a vec or mat is looked up by its written name, without the resolved name and
    // kind that keys and references use. The casts check no range, so this relies on
    // CheckerTypeReference having reported non-numeric elements and unsound dimensions.
    if (auto p = std::dynamic_pointer_cast<NodeTypeVec>(node)) {
      return KQMTypeVec::make(KQMTypeReference::byName(p->elementIdentifier), static_cast<uint64_t>(p->size));
    }
    if (auto p = std::dynamic_pointer_cast<NodeTypeMat>(node)) {
      return KQMTypeMat::make(KQMTypeReference::byName(p->elementIdentifier),
                              static_cast<uint64_t>(p->columns), static_cast<uint64_t>(p->rows));
    }
    if (auto p = std::dynamic_pointer_cast<NodeTypeTuple>(node)) {
      return KQMTypeTuple::make(convertTypes(p->types));
    }
    if (auto p = std::dynamic_pointer_cast<NodeTypeOptional>(node)) {
      return KQMTypeOptional::make(convertType(p->elementType));
    }
    if (auto p = std::dynamic_pointer_cast<NodeTypeVector>(node)) {
      return KQMTypeVector::make(convertType(p->elementType));
    }
    if (auto p = std::dynamic_pointer_cast<NodeTypeSet>(node)) {
      return KQMTypeSet::make(convertType(p->elementType));
    }
    if (auto p = std::dynamic_pointer_cast<NodeTypeMap>(node)) {
      // Arguments of a single call are evaluated in an unspecified order. Converting the key first
      // settles which error is raised when both key and element fail.
      auto key = convertType(p->keyType);
      return KQMTypeMap::make(std::move(key), convertType(p->elementType));
    }
    if (auto p = std::dynamic_pointer_cast<NodeTypeVariant>(node)) {
      return KQMTypeVariant::make(convertTypes(p->types));
    }
    if (auto p = std::dynamic_pointer_cast<NodeTypeXArray>(node)) {
      return KQMTypeXArray::make(convertType(p->elementType));
    }
    if (auto p = std::dynamic_pointer_cast<NodeTypeReference>(node)) {
      return convertTypeName(resolved(p->referencedTypeName, p->typeIdentifier), p->referencedKind);
    }
    throw KQMConvertErrors::unsupportedType(Converter::Component, "convertType", node->identifier());
  }

  // The kind the reference checker recorded with the name; a tree whose names
  // were set without it has the name looked up again.
  KQMTypeReferencePtr convertTypeName(const TypeName &typeName, NameKind kind) {
    // The inspector is built on the first name that lacks a kind and kept for later ones, so a
    // tree with recorded kinds never pays for it. The name is already resolved, so its full
    // representation is queried from the global namespace. If the query does not know it, kind
    // stays None and the throw at the end is reached.
    if (kind == NameKind::None) {
      if (!_inspector) {
        _inspector = DefinitionsInspector::make(_tree);
      }
      const auto answer = _inspector->query(typeName.representation(), NameSpace::Global());
      if (answer.isKnown()) {
        kind = answer.type;
      }
    }
    // There is no default case, so a compiler that warns about unhandled enumerators will point
    // here when a NameKind is added. Primitive passes on the bare name without its namespace; the
    // four kinds a document defines keep the full type name and differ in their domain.
    switch (kind) {
    case NameKind::Any: return KQMTypeReference::Any();
    case NameKind::AnyConcept: return KQMTypeReference::AnyConcept();
    case NameKind::Primitive: return KQMTypeReference::byName(typeName.name());
    case NameKind::Concept: return KQMTypeReference::make(typeName, KQMTypeReferenceDomain::Concept);
    case NameKind::Club: return KQMTypeReference::make(typeName, KQMTypeReferenceDomain::Club);
    case NameKind::Enumeration: return KQMTypeReference::make(typeName, KQMTypeReferenceDomain::Enumeration);
    case NameKind::Structure: return KQMTypeReference::make(typeName, KQMTypeReferenceDomain::Structure);
    case NameKind::None: break;
    }
    throw KQMConvertErrors::unresolvedTypeName(Converter::Component, "convertTypeName", typeName);
  }

  // Casting a null pointer gives null, so a missing literal fails each test below and comes out as
  // domain None with empty text. A literal of an unlisted class ends the same way. An empty list
  // does not: it becomes a KQMLiteralList without members.
  std::shared_ptr<KQMLiteral> convertValue(const std::shared_ptr<Literal> &literal) {
    if (auto list = std::dynamic_pointer_cast<LiteralList>(literal)) {
      std::vector<std::shared_ptr<KQMLiteral>> members;
      members.reserve(list->members.size());
      for (const auto &member : list->members) {
        members.push_back(convertValue(member));
      }
      return KQMLiteralList::make(std::move(members));
    }
    if (std::dynamic_pointer_cast<LiteralBoolTrue>(literal)) {
      return KQMLiteralValue::make(KQMLiteralDomain::Boolean, "true");
    }
    if (std::dynamic_pointer_cast<LiteralBoolFalse>(literal)) {
      return KQMLiteralValue::make(KQMLiteralDomain::Boolean, "false");
    }
    if (auto number = std::dynamic_pointer_cast<LiteralNumber>(literal)) {
      // Kind 1 gives Float and 2 gives Double, both with the normalized text; any other value,
      // such as 0, is taken as Integer with the text of listLiteral.
      switch (number->numberKind) {
      case 1: return KQMLiteralValue::make(KQMLiteralDomain::Float, number->normalizedText);
      case 2: return KQMLiteralValue::make(KQMLiteralDomain::Double, number->normalizedText);
      default: return KQMLiteralValue::make(KQMLiteralDomain::Integer, number->listLiteral());
      }
    }
    if (auto text = std::dynamic_pointer_cast<LiteralString>(literal)) {
      return KQMLiteralValue::make(KQMLiteralDomain::String, text->listLiteral());
    }
    if (auto uuid = std::dynamic_pointer_cast<LiteralUUId>(literal)) {
      return KQMLiteralValue::make(KQMLiteralDomain::UUId, uuid->listLiteral());
    }
    if (auto enumerationCase = std::dynamic_pointer_cast<LiteralEnumerationCase>(literal)) {
      return KQMLiteralValue::make(KQMLiteralDomain::EnumerationCase, enumerationCase->listLiteral());
    }
    return KQMLiteralValue::make(KQMLiteralDomain::None, std::string());
  }

  std::shared_ptr<KQMFunctionPrototype>
  convertFunctionPrototype(const std::string &name,
                           const std::vector<std::shared_ptr<FunctionParameter>> &parameters,
                           const std::shared_ptr<Node> &returnType) {
    std::vector<KQMFunctionPrototype::Parameter> converted;
    converted.reserve(parameters.size());
    for (const auto &parameter : parameters) {
      converted.push_back({parameter->identifier(), convertType(parameter->type)});
    }
    // Parameters are converted before the return type, in their written order, so the first
    // unsound parameter is reported ahead of an unsound result. A null return type throws in
    // convertType, so a function that returns nothing still needs a type node.
    auto result = convertType(returnType);
    return KQMFunctionPrototype::make(name, std::move(converted), std::move(result));
  }

  std::shared_ptr<const Definitions> _tree;
  std::shared_ptr<DefinitionsInspector> _inspector;
};
} // namespace

std::shared_ptr<KQMDefinitions> Converter::convert(const std::shared_ptr<const Definitions> &definitions) {
  if (!definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, "convert");
  }
  // The temporary converter lives for this call alone, so no inspector is carried over from one
  // tree to another.
  return TreeConverter(definitions).convert();
}

} // namespace Tavik::KQMP
