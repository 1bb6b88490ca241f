/*
 * Writes definitions as HTML into _stream, one piece per call, and returns the accumulated text
 * from str(). The free functions turn types and literals into strings and leave the stream alone;
 * the render methods place those strings between the tags they open and close. User types become
 * links whose target is the qualified name, the same string that the concept, club, enumeration
 * and structure blocks carry. Calls that begin and end a namespace must come in pairs, since one
 * opens elements the other closes.
 */
#include "Tavik_KQMDefinitionsRendererHtml.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_HtmlRenderer.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsInspector.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_Lexicon.h"

namespace Tavik {

const std::string KQMDefinitionsRendererHtml::Component = "Tavik.KQMDefinitionsRendererHtml";

namespace {

using H = HtmlRenderer;

// A link to the definition of a user type: the anchor is the qualified name,
// the text as the caller names the type.
std::string kqmHtmlTypeLink(const TypeName &typeName, const std::string &text) {
  // The target and the text need different escapes because they land in different HTML contexts.
  // The target must equal what the definition blocks pass to odiv, whichever form the text takes.
  return H::type_ref(H::escapeAttribute(typeName.representation()), H::escape(text));
}

// The HTML of a type; linkText names a user type for its link.
template <class LinkText>
std::string kqmHtmlConvertType(const std::shared_ptr<KQMType> &type, const LinkText &linkText,
                               const std::string &context) {
  // Members are converted with the same linkText and context, so a nested type keeps the caller's
  // naming rule and its errors name the same operation.
  const auto convert = [&](const std::shared_ptr<KQMType> &member) {
    return kqmHtmlConvertType(member, linkText, context);
  };
  const auto boxed = [&](const std::string &word, const std::shared_ptr<KQMType> &element) {
    return H::tavik_type(word) + H::och() + convert(element) + H::cch();
  };
  // The separator goes before each member but the first, so three members get two separators and
  // an empty list gets none.
  const auto joined = [&](const std::string &word, const std::vector<KQMTypePtr> &members) {
    std::string out = H::tavik_type(word) + H::och();
    for (size_t i = 0; i < members.size(); ++i) {
      if (i > 0)
        out += H::cmsp();
      out += convert(members[i]);
    }
    return out + H::cch();
  };
  const KQMType *raw = type.get();
  if (const auto *reference = dynamic_cast<const KQMTypeReference *>(raw)) {
    // Built-in domains become plain words and user types become links. There is no default case,
    // so a domain value outside this list leaves the switch and ends in the throw below.
    switch (reference->domain) {
    case KQMTypeReferenceDomain::Any:
    case KQMTypeReferenceDomain::Primitive:
    case KQMTypeReferenceDomain::AnyConcept: return H::tavik_type(H::escape(reference->typeName.name()));
    case KQMTypeReferenceDomain::Concept:
    case KQMTypeReferenceDomain::Club:
    case KQMTypeReferenceDomain::Enumeration:
    case KQMTypeReferenceDomain::Structure:
      return kqmHtmlTypeLink(reference->typeName, linkText(reference->typeName));
    }
  } else if (const auto *key = dynamic_cast<const KQMTypeKey *>(raw)) {
    return boxed(Lexicon::Key, key->elementType);
  } else if (const auto *vec = dynamic_cast<const KQMTypeVec *>(raw)) {
    return H::tavik_type(Lexicon::Vec) + H::och() + convert(vec->elementType) + H::cmsp() +
           H::number(vec->size) + H::cch();
  } else if (const auto *mat = dynamic_cast<const KQMTypeMat *>(raw)) {
    // Columns come before rows: 4 columns and 3 rows print as 4, then 3.
    return H::tavik_type(Lexicon::Mat) + H::och() + convert(mat->elementType) + H::cmsp() +
           H::number(mat->columns) + H::cmsp() + H::number(mat->rows) + H::cch();
  } else if (const auto *tuple = dynamic_cast<const KQMTypeTuple *>(raw)) {
    return joined(Lexicon::Tuple, tuple->types);
  } else if (const auto *variant = dynamic_cast<const KQMTypeVariant *>(raw)) {
    return joined(Lexicon::Variant, variant->types);
  } else if (const auto *optional = dynamic_cast<const KQMTypeOptional *>(raw)) {
    return boxed(Lexicon::Optional, optional->elementType);
  } else if (const auto *vector = dynamic_cast<const KQMTypeVector *>(raw)) {
    return boxed(Lexicon::Vector, vector->elementType);
  } else if (const auto *set = dynamic_cast<const KQMTypeSet *>(raw)) {
    return boxed(Lexicon::Set, set->elementType);
  } else if (const auto *map = dynamic_cast<const KQMTypeMap *>(raw)) {
    return H::tavik_type(Lexicon::Map) + H::och() + convert(map->keyType) + H::cmsp() +
           convert(map->elementType) + H::cch();
  } else if (const auto *xarray = dynamic_cast<const KQMTypeXArray *>(raw)) {
    return boxed(Lexicon::XArray, xarray->elementType);
  }
  // Reached when no cast matches, so a new KQMType class needs its own branch above.
  throw KQMErrors::unhandledType(KQMDefinitionsRendererHtml::Component, context, type->representation());
}

std::string kqmHtmlConvertTypeIn(const NameSpace &nameSpace, const std::shared_ptr<KQMType> &type) {
  return kqmHtmlConvertType(
      type, [&](const TypeName &typeName) { return typeName.representationIn(nameSpace); }, "convertTypeIn");
}

// Function pools are rendered outside the namespace blocks, so the inspector, not a namespace,
// chooses the text for a user type here.
std::string kqmHtmlConvertTypeGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector,
                                     const std::shared_ptr<KQMType> &type) {
  return kqmHtmlConvertType(
      type, [&](const TypeName &typeName) { return inspector->representation(typeName); }, "convertType");
}

std::string kqmHtmlConvertLiteral(const std::shared_ptr<KQMLiteral> &literal) {
  if (const auto *value = dynamic_cast<const KQMLiteralValue *>(literal.get())) {
    switch (value->domain) {
    // None marks the absence of a value; renderStructure tests for it first, so that no equals
    // sign is left without a value.
    case KQMLiteralDomain::None: return "";
    case KQMLiteralDomain::Boolean: return H::boolean(H::escape(value->value));
    case KQMLiteralDomain::Integer:
    case KQMLiteralDomain::Float:
    case KQMLiteralDomain::Double: return H::number(H::escape(value->value));
    case KQMLiteralDomain::String: return H::string("\"" + H::escape(value->value) + "\"");
    case KQMLiteralDomain::UUId: return H::uuid(H::escape(value->value));
    // A case named Red gives .Red, without the name of its enumeration.
    case KQMLiteralDomain::EnumerationCase: return "." + H::escape(value->value);
    }
  } else if (const auto *list = dynamic_cast<const KQMLiteralList *>(literal.get())) {
    // Members are converted by recursion, so lists may nest. Integers 1 and 2 give both numbers
    // with ", " between them, inside obr and cbr; an empty list gives just that pair.
    std::string out = H::obr();
    for (size_t i = 0; i < list->members.size(); ++i) {
      if (i > 0)
        out += ", ";
      out += kqmHtmlConvertLiteral(list->members[i]);
    }
    return out + H::cbr();
  }
  // A null literal fails both casts and ends here too, which is why the text falls back to the
  // word null.
  throw KQMErrors::unhandledLiteral(KQMDefinitionsRendererHtml::Component, "convertLiteral",
                                    literal ? literal->representation() : std::string("null"));
}

} // namespace

KQMDefinitionsRendererHtml::KQMDefinitionsRendererHtml(
    Token, std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration)
    : _configuration(std::move(configuration)) {}

std::shared_ptr<KQMDefinitionsRendererHtml>
KQMDefinitionsRendererHtml::make(std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration) {
  // _renderDocumentation and _renderRuntimeId read the configuration without a null test, so a
  // missing one is refused here.
  if (!configuration)
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  return std::make_shared<KQMDefinitionsRendererHtml>(Token(), std::move(configuration));
}

// Writes nothing when documentation is switched off or the text is empty, so callers need no test
// of their own.
void KQMDefinitionsRendererHtml::_renderDocumentation(const std::string &text) {
  if (_configuration->renderDocumentation && !text.empty())
    _stream << H::docstr(H::escape(text), "");
}

// Returns a string instead of writing to _stream, so callers can place it inside a chain of <<
// operators. The result is empty when runtime ids are switched off, which leaves the line as it
// was.
std::string KQMDefinitionsRendererHtml::_renderRuntimeId(const UUId &runtimeId) const {
  if (!_configuration->renderRuntimeId)
    return "";
  return H::sp() + H::span("clr_comment", "// Runtime ID " + runtimeId.curlyBracedGuidString());
}

void KQMDefinitionsRendererHtml::renderRegionBegin(const std::string &text) {
  _stream << H::odiv("clr_comment") << H::escape(text) << H::cdiv() << "\n";
}

// The closing text is ignored; a region ends with the ed() markup alone.
void KQMDefinitionsRendererHtml::renderRegionEnd(const std::string &) { _stream << H::ed(); }

// Leaves its odiv and obr open for renderNameSpaceEnd to close; the definitions of the namespace
// go between the two calls.
void KQMDefinitionsRendererHtml::renderNameSpaceBegin(const NameSpace &nameSpace) {
  _stream << H::odiv("definition") << H::keyword(Lexicon::Namespace) << H::sp()
          << H::user_type(H::escape(nameSpace.name)) << H::sp()
          << H::curlyBracedGUID(nameSpace.uuid.uuidString()) << H::sp() << H::obr() << "\n";
}

void KQMDefinitionsRendererHtml::renderNameSpaceEnd(const NameSpace &nameSpace) {
  _stream << "\n"
          << H::cbr() << ";" << H::span("clr_comment", H::sp() + "// ns " + H::escape(nameSpace.name))
          << H::cdiv() << H::ed();
}

void KQMDefinitionsRendererHtml::renderConcept(const std::shared_ptr<KQMConcept> &concept_,
                                               const NameSpace &nameSpace) {
  // Documentation is written before the div opens, so it stands outside the element that carries
  // the qualified name.
  _renderDocumentation(concept_->documentation);
  _stream << H::odiv("definition", H::escapeAttribute(concept_->typeName.representation()))
          << H::keyword(Lexicon::Concept) << H::sp() << H::user_type(H::escape(concept_->typeName.name()));
  // The concept's own name is bare because the surrounding block gives the namespace, while the
  // parent may belong to another one and is named as seen from nameSpace.
  if (concept_->parent)
    _stream << H::sp() << H::keyword(Lexicon::Isa) << H::sp()
            << kqmHtmlTypeLink(concept_->parent->typeName,
                               concept_->parent->typeName.representationIn(nameSpace));
  _stream << ";" << _renderRuntimeId(concept_->runtimeId) << H::cdiv() << "\n";
}

void KQMDefinitionsRendererHtml::renderClub(const std::shared_ptr<KQMClub> &club,
                                            const NameSpace &nameSpace) {
  _renderDocumentation(club->documentation);
  _stream << H::odiv("definition", H::escapeAttribute(club->typeName.representation()))
          << H::keyword(Lexicon::Club) << H::sp() << H::user_type(H::escape(club->typeName.name())) << H::sp()
          << ";" << _renderRuntimeId(club->runtimeId) << H::cdiv() << "\n";
  // Membership lines name the club as seen from nameSpace, unlike the bare name in the definition
  // line above; the text is made once for all members.
  const std::string clubName = H::user_type(H::escape(club->typeName.representationIn(nameSpace)));
  for (const auto &member : club->members)
    _stream << H::odiv() << H::keyword(Lexicon::Membership) << H::sp() << clubName << H::sp()
            << kqmHtmlTypeLink(member->typeName, member->typeName.representationIn(nameSpace)) << ";"
            << H::cdiv() << "\n";
  // This closing markup belongs to the member lines, so a club without members writes none.
  if (!club->members.empty())
    _stream << H::ed();
}

// The namespace is not needed, as the enumeration and its cases are written with bare names and no
// other type is mentioned.
void KQMDefinitionsRendererHtml::renderEnumeration(const std::shared_ptr<KQMEnumeration> &enumeration,
                                                   const NameSpace &) {
  _renderDocumentation(enumeration->documentation);
  _stream << H::odiv("definition", H::escapeAttribute(enumeration->typeName.representation()))
          << H::keyword(Lexicon::Enumeration) << H::sp()
          << H::user_type(H::escape(enumeration->typeName.name())) << H::obr()
          << _renderRuntimeId(enumeration->runtimeId) << "\n";
  const auto &cases = enumeration->cases;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (!cases[i]->documentation.empty())
      _stream << H::docstr(H::escape(cases[i]->documentation), "indented");
    // A comma follows each case but the last: with three cases, i + 1 < 3 holds for i at 0 and 1.
    _stream << H::odiv("indented") << H::span() << H::escape(cases[i]->name)
            << (i + 1 < cases.size() ? "," : "") << H::cdiv() << "\n";
  }
  _stream << H::cbr() << ";\n" << H::cdiv() << "\n";
}

void KQMDefinitionsRendererHtml::renderStructure(const std::shared_ptr<KQMStructure> &structure,
                                                 const NameSpace &nameSpace) {
  _renderDocumentation(structure->documentation);
  _stream << H::odiv("definition", H::escapeAttribute(structure->typeName.representation()))
          << H::keyword(Lexicon::Structure) << H::sp() << H::user_type(H::escape(structure->typeName.name()))
          << H::obr() << _renderRuntimeId(structure->runtimeId) << "\n";
  for (const auto &field : structure->fields) {
    // docstr is called directly because _renderDocumentation cannot pass the indented style, so
    // the switch has to be tested again here.
    if (_configuration->renderDocumentation && !field->documentation.empty())
      _stream << H::docstr(H::escape(field->documentation), "indented");
    _stream << H::odiv("indented") << kqmHtmlConvertTypeIn(nameSpace, field->type) << H::sp()
            << H::key(H::escape(field->name));
    // Two forms count as a default: a value whose domain is not None, and a list, even an empty
    // one. A null defaultValue fails both casts, and the field then ends right after its name.
    const auto *value = dynamic_cast<const KQMLiteralValue *>(field->defaultValue.get());
    const bool list = dynamic_cast<const KQMLiteralList *>(field->defaultValue.get()) != nullptr;
    if ((value && value->domain != KQMLiteralDomain::None) || list)
      _stream << H::sp() << H::op("=") << H::sp() << kqmHtmlConvertLiteral(field->defaultValue);
    _stream << ";" << H::cdiv() << "\n";
  }
  _stream << H::cbr() << ";\n" << H::cdiv() << "\n";
}

// Opens a namespace block of its own, because the walker has closed the type blocks before it
// calls this. The walker passes the attachment's own namespace, so the name taken from nameSpace
// and the uuid taken from the type name belong together.
void KQMDefinitionsRendererHtml::renderAttachment(const std::shared_ptr<KQMAttachment> &attachment,
                                                  const NameSpace &nameSpace) {
  _stream << H::odiv("clr_comment") << "// Definition " << H::cdiv() << "\n";
  _stream << H::odiv("definition") << H::keyword(Lexicon::Namespace) << H::sp() << H::escape(nameSpace.name)
          << H::sp() << H::curlyBracedGUID(attachment->typeName.nameSpace().uuid.uuidString()) << H::sp()
          << H::obr();
  _renderDocumentation(attachment->documentation);
  _stream << H::odiv("definition", H::escapeAttribute(attachment->identifier()))
          << H::keyword(Lexicon::Attachment) << H::och()
          << kqmHtmlConvertTypeIn(nameSpace, attachment->keyType) << H::cmsp()
          << kqmHtmlConvertTypeIn(nameSpace, attachment->documentType) << H::cch() << H::sp()
          << H::escape(attachment->typeName.name()) << H::sp() << ";"
          << _renderRuntimeId(attachment->runtimeId) << H::cdiv() << "\n";
  _stream << "\n" << H::cbr() << ";" << H::cdiv() << "\n";
}

// A pool has no namespace around it, so its div carries the pool's uuid, which is printed as well,
// and the inspector is handed on to name the types in its prototypes.
void KQMDefinitionsRendererHtml::renderFunctionPool(
    const std::shared_ptr<KQMFunctionPool> &pool, const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _renderDocumentation(pool->documentation);
  const std::string id = pool->uuid.uuidString();
  _stream << H::odiv("definition", id) << H::keyword(Lexicon::FunctionPool) << H::sp()
          << H::escape(pool->name) << H::sp() << H::curlyBracedGUID(id) << H::sp() << H::obr();
  for (const auto &function : pool->functions)
    _renderFunction(inspector, function);
  _stream << H::cbr() << ";" << H::cdiv() << "\n";
}

// Same layout as renderFunctionPool, with another keyword and with functions that may be marked
// mutable, so a change of layout concerns both.
void KQMDefinitionsRendererHtml::renderAttachmentFunctionPool(
    const std::shared_ptr<KQMAttachmentFunctionPool> &pool,
    const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _renderDocumentation(pool->documentation);
  const std::string id = pool->uuid.uuidString();
  _stream << H::odiv("definition", id) << H::keyword(Lexicon::AttachmentFunctionPool) << H::sp()
          << H::escape(pool->name) << H::sp() << H::curlyBracedGUID(id) << H::sp() << H::obr();
  for (const auto &function : pool->functions)
    _renderAttachmentFunction(inspector, function);
  _stream << H::cbr() << ";" << H::cdiv() << "\n";
}

void KQMDefinitionsRendererHtml::_renderFunction(const std::shared_ptr<KQMDefinitionsInspector> &inspector,
                                                 const std::shared_ptr<KQMFunction> &function) {
  _stream << H::odiv();
  _renderDocumentation(function->documentation);
  _renderPrototype(inspector, function->prototype);
  _stream << ";" << H::cdiv();
}

void KQMDefinitionsRendererHtml::_renderAttachmentFunction(
    const std::shared_ptr<KQMDefinitionsInspector> &inspector,
    const std::shared_ptr<KQMAttachmentFunction> &function) {
  _stream << H::odiv();
  _renderDocumentation(function->documentation);
  // The keyword stands ahead of the return type, so it has to be written before _renderPrototype
  // runs.
  if (function->isMutable)
    _stream << H::keyword(Lexicon::Mutable) << H::sp();
  _renderPrototype(inspector, function->prototype);
  _stream << ";" << H::cdiv();
}

// Shared by both function kinds; the callers add the semicolon and the surrounding div. Without
// parameters the loop writes nothing and cpa() directly follows opa().
void KQMDefinitionsRendererHtml::_renderPrototype(const std::shared_ptr<KQMDefinitionsInspector> &inspector,
                                                  const std::shared_ptr<KQMFunctionPrototype> &prototype) {
  _stream << kqmHtmlConvertTypeGlobal(inspector, prototype->returnType) << H::sp()
          << H::escape(prototype->name) << H::opa();
  for (size_t i = 0; i < prototype->parameters.size(); ++i) {
    if (i > 0)
      _stream << H::cmsp();
    _stream << kqmHtmlConvertTypeGlobal(inspector, prototype->parameters[i].type) << H::sp()
            << H::escape(prototype->parameters[i].name);
  }
  _stream << H::cpa();
}

// Copies the text so far without clearing _stream, so an object used for two renders returns both
// outputs together.
std::string KQMDefinitionsRendererHtml::str() const { return _stream.str(); }

} // namespace Tavik
