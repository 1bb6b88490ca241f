/*
 * Turns the parts of a KQM model into HTML text that gathers in one string stream, from which
 * str() copies the result. The free functions at the top build strings for types and literals
 * without touching the stream, and the member functions write a definition around those strings.
 * renderNameSpaceEnd closes the div that renderNameSpaceBegin leaves open, so the two must stand
 * as a pair around the definitions between them, while an attachment brings a namespace block of
 * its own. The configuration's flags for documentation and runtime ids are read at the moment of
 * writing.
 */
#include "Tavik_KQMDefinitionsRendererHtml.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_HtmlRenderer.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsInspector.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_Lexicon.h"

namespace Tavik {

// The free functions below pass this name to their errors as well, so it has to be reachable from
// outside the class.
const std::string KQMDefinitionsRendererHtml::Component = "Tavik.KQMDefinitionsRendererHtml";

namespace {

// A link to the definition of a user type: the anchor is the qualified name,
// the text as the caller names the type.
std::string kqmHtmlTypeLink(const TypeName &typeName, const std::string &text) {
  // The anchor must be the same text that the render methods give as the id of a definition's div,
  // which is representation() passed through escapeAttribute. A change on one side alone would
  // leave links that lead nowhere.
  return HtmlRenderer::type_ref(HtmlRenderer::escapeAttribute(typeName.representation()),
                                HtmlRenderer::escape(text));
}

// The HTML of a type; linkText names a user type for its link.
template <class LinkText>
std::string kqmHtmlConvertType(const std::shared_ptr<KQMType> &type, const LinkText &linkText,
                               const std::string &context) {
  // Nested types go through this lambda, so that they keep the naming rule and the error context
  // of the outermost call. A user type inside a vector of optionals is named by the same linkText
  // as one that stands alone.
  const auto convert = [&](const std::shared_ptr<KQMType> &member) {
    return kqmHtmlConvertType(member, linkText, context);
  };
  // Covers the types with one element. A vector of optional T is one boxed call whose convert step
  // makes the second one.
  const auto boxed = [&](const std::string &word, const std::shared_ptr<KQMType> &element) {
    return HtmlRenderer::tavik_type(word) + HtmlRenderer::och() + convert(element) + HtmlRenderer::cch();
  };
  // The separator goes before each member but the first, so three members get two separators. An
  // empty member list yields the word and a bare pair of brackets.
  const auto joined = [&](const std::string &word, const std::vector<KQMTypePtr> &members) {
    std::string out = HtmlRenderer::tavik_type(word) + HtmlRenderer::och();
    for (size_t i = 0; i < members.size(); ++i) {
      if (i > 0)
        out += HtmlRenderer::cmsp();
      out += convert(members[i]);
    }
    return out + HtmlRenderer::cch();
  };
  // The casts below need no share in the ownership, because the caller's shared pointer keeps the
  // type alive for the whole call.
  const KQMType *raw = type.get();
  if (const auto *reference = dynamic_cast<const KQMTypeReference *>(raw)) {
    // The switch has no default: a domain that none of the cases names leaves it and reaches the
    // throw at the end of the function.
    switch (reference->domain) {
    case KQMTypeReferenceDomain::Any:
    case KQMTypeReferenceDomain::Primitive:
    case KQMTypeReferenceDomain::AnyConcept:
      // Built-in types have no definition in the document to link to, so they become coloured
      // words, whereas the user types below become links.
      return HtmlRenderer::tavik_type(HtmlRenderer::escape(reference->typeName.name()));
    case KQMTypeReferenceDomain::Concept:
    case KQMTypeReferenceDomain::Club:
    case KQMTypeReferenceDomain::Enumeration:
    case KQMTypeReferenceDomain::Structure:
      return kqmHtmlTypeLink(reference->typeName, linkText(reference->typeName));
    }
  } else if (const auto *key = dynamic_cast<const KQMTypeKey *>(raw)) {
    // A key's element is a reference type, and boxed takes it as a general type, so the concept or
    // club that it names becomes a link too.
    return boxed(Lexicon::Key, key->elementType);
  } else if (const auto *vec = dynamic_cast<const KQMTypeVec *>(raw)) {
    // The size follows the element type: a vec of 3 floats shows the float first and then 3.
    return HtmlRenderer::tavik_type(Lexicon::Vec) + HtmlRenderer::och() + convert(vec->elementType) +
           HtmlRenderer::cmsp() + HtmlRenderer::number(vec->size) + HtmlRenderer::cch();
  } else if (const auto *mat = dynamic_cast<const KQMTypeMat *>(raw)) {
    // Columns come before rows, in the same order as the text renderer writes them. A mat of 2
    // columns and 3 rows ends in 2, 3.
    return HtmlRenderer::tavik_type(Lexicon::Mat) + HtmlRenderer::och() + convert(mat->elementType) +
           HtmlRenderer::cmsp() + HtmlRenderer::number(mat->columns) + HtmlRenderer::cmsp() +
           HtmlRenderer::number(mat->rows) + HtmlRenderer::cch();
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
    return HtmlRenderer::tavik_type(Lexicon::Map) + HtmlRenderer::och() + convert(map->keyType) +
           HtmlRenderer::cmsp() + convert(map->elementType) + HtmlRenderer::cch();
  } else if (const auto *xarray = dynamic_cast<const KQMTypeXArray *>(raw)) {
    return boxed(Lexicon::XArray, xarray->elementType);
  }
  // The context is the operation name that one of the two wrappers below passed in, so the error
  // tells which of the two views met the type.
  throw KQMErrors::unhandledType(KQMDefinitionsRendererHtml::Component, context, type->representation());
}

// The view used inside a namespace: linkText asks the type name for its form as seen from
// nameSpace, while the link's target stays the full name.
std::string kqmHtmlConvertTypeIn(const NameSpace &nameSpace, const std::shared_ptr<KQMType> &type) {
  return kqmHtmlConvertType(
      type, [&](const TypeName &typeName) { return typeName.representationIn(nameSpace); }, "convertTypeIn");
}

// The view used for function prototypes, which belong to no namespace: the inspector decides how a
// user type is called, and the link's target is again the full name.
std::string kqmHtmlConvertTypeGlobal(const std::shared_ptr<KQMDefinitionsInspector> &inspector,
                                     const std::shared_ptr<KQMType> &type) {
  return kqmHtmlConvertType(
      type, [&](const TypeName &typeName) { return inspector->representation(typeName); }, "convertType");
}

// Builds the markup of a default value, calling itself for the members of a list. The nesting of
// the calls therefore follows the nesting of the literal.
std::string kqmHtmlConvertLiteral(const std::shared_ptr<KQMLiteral> &literal) {
  if (const auto *value = dynamic_cast<const KQMLiteralValue *>(literal.get())) {
    switch (value->domain) {
    // A none has no text. renderStructure tests for it before it writes the equals sign, so a
    // field without a default does not end in a lone sign.
    case KQMLiteralDomain::None: return "";
    case KQMLiteralDomain::Boolean: return HtmlRenderer::boolean(HtmlRenderer::escape(value->value));
    case KQMLiteralDomain::Integer:
    case KQMLiteralDomain::Float:
    case KQMLiteralDomain::Double: return HtmlRenderer::number(HtmlRenderer::escape(value->value));
    case KQMLiteralDomain::String:
      return HtmlRenderer::string("\"" + HtmlRenderer::escape(value->value) + "\"");
    case KQMLiteralDomain::UUId: return HtmlRenderer::uuid(HtmlRenderer::escape(value->value));
    // The dot is the notation of a case, put in front of the escaped name: a case red is shown as
    // .red.
    case KQMLiteralDomain::EnumerationCase: return "." + HtmlRenderer::escape(value->value);
    }
  } else if (const auto *list = dynamic_cast<const KQMLiteralList *>(literal.get())) {
    // The commas go between members, so a list of 1, 2 and 3 reads {1, 2, 3}, and a member that is
    // a list brings its own braces.
    std::string out = HtmlRenderer::obr();
    for (size_t i = 0; i < list->members.size(); ++i) {
      if (i > 0)
        out += ", ";
      out += kqmHtmlConvertLiteral(list->members[i]);
    }
    return out + HtmlRenderer::cbr();
  }
  // A null literal fails both casts and ends up here too, hence the test before its representation
  // is asked for.
  throw KQMErrors::unhandledLiteral(KQMDefinitionsRendererHtml::Component, "convertLiteral",
                                    literal ? literal->representation() : std::string("null"));
}

} // namespace

KQMDefinitionsRendererHtml::KQMDefinitionsRendererHtml(
    Token, std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration)
    : _configuration(std::move(configuration)) {}

std::shared_ptr<KQMDefinitionsRendererHtml>
KQMDefinitionsRendererHtml::make(std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration) {
  // Tested once here, because the methods read the flags through _configuration without looking at
  // the pointer again.
  if (!configuration)
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  return std::make_shared<KQMDefinitionsRendererHtml>(Token(), std::move(configuration));
}

// An empty text writes nothing, so that a definition without documentation gets no empty block
// above it.
void KQMDefinitionsRendererHtml::_renderDocumentation(const std::string &text) {
  if (_configuration->renderDocumentation && !text.empty())
    _stream << HtmlRenderer::docstr(HtmlRenderer::escape(text), "");
}

// Returns a string and leaves the stream alone, so that callers can put the result in the middle
// of a chain of insertions. With the flag off it is empty and the chain needs no branch.
std::string KQMDefinitionsRendererHtml::_renderRuntimeId(const UUId &runtimeId) const {
  if (!_configuration->renderRuntimeId)
    return "";
  return HtmlRenderer::sp() +
         HtmlRenderer::span("clr_comment", "// Runtime ID " + runtimeId.curlyBracedGuidString());
}

// The title's div is closed at once, so the definitions of a region are not nested in it and
// renderRegionEnd has no div to close.
void KQMDefinitionsRendererHtml::renderRegionBegin(const std::string &text) {
  _stream << HtmlRenderer::odiv("clr_comment") << HtmlRenderer::escape(text) << HtmlRenderer::cdiv() << "\n";
}

void KQMDefinitionsRendererHtml::renderRegionEnd(const std::string &) { _stream << HtmlRenderer::ed(); }

// Leaves its div open on purpose: the definitions written next are nested in it until
// renderNameSpaceEnd closes it.
void KQMDefinitionsRendererHtml::renderNameSpaceBegin(const NameSpace &nameSpace) {
  _stream << HtmlRenderer::odiv("definition") << HtmlRenderer::keyword(Lexicon::Namespace)
          << HtmlRenderer::sp() << HtmlRenderer::user_type(HtmlRenderer::escape(nameSpace.name))
          << HtmlRenderer::sp() << HtmlRenderer::curlyBracedGUID(nameSpace.uuid.uuidString())
          << HtmlRenderer::sp() << HtmlRenderer::obr() << "\n";
}

// Writes the closing brace and closes the div left open by renderNameSpaceBegin. Called without
// that begin, it would close some enclosing div instead.
void KQMDefinitionsRendererHtml::renderNameSpaceEnd(const NameSpace &nameSpace) {
  _stream << "\n"
          << HtmlRenderer::cbr() << ";"
          << HtmlRenderer::span("clr_comment",
                                HtmlRenderer::sp() + "// ns " + HtmlRenderer::escape(nameSpace.name))
          << HtmlRenderer::cdiv() << HtmlRenderer::ed();
}

// The div's id is the full name, while the visible name is the bare one, since the enclosing
// namespace block already shows the rest. Links from other definitions find the concept by that
// id.
void KQMDefinitionsRendererHtml::renderConcept(const std::shared_ptr<KQMConcept> &concept_,
                                               const NameSpace &nameSpace) {
  _renderDocumentation(concept_->documentation);
  _stream << HtmlRenderer::odiv("definition",
                                HtmlRenderer::escapeAttribute(concept_->typeName.representation()))
          << HtmlRenderer::keyword(Lexicon::Concept) << HtmlRenderer::sp()
          << HtmlRenderer::user_type(HtmlRenderer::escape(concept_->typeName.name()));
  // A root concept has no parent and goes straight to the semicolon. Otherwise the parent is a
  // link whose text is shortened to how it reads from nameSpace.
  if (concept_->parent)
    _stream << HtmlRenderer::sp() << HtmlRenderer::keyword(Lexicon::Isa) << HtmlRenderer::sp()
            << kqmHtmlTypeLink(concept_->parent->typeName,
                               concept_->parent->typeName.representationIn(nameSpace));
  _stream << ";" << _renderRuntimeId(concept_->runtimeId) << HtmlRenderer::cdiv() << "\n";
}

void KQMDefinitionsRendererHtml::renderClub(const std::shared_ptr<KQMClub> &club,
                                            const NameSpace &nameSpace) {
  _renderDocumentation(club->documentation);
  _stream << HtmlRenderer::odiv("definition", HtmlRenderer::escapeAttribute(club->typeName.representation()))
          << HtmlRenderer::keyword(Lexicon::Club) << HtmlRenderer::sp()
          << HtmlRenderer::user_type(HtmlRenderer::escape(club->typeName.name())) << HtmlRenderer::sp() << ";"
          << _renderRuntimeId(club->runtimeId) << HtmlRenderer::cdiv() << "\n";
  // The club's name is the same in each membership line, so it is built once before the loop. It
  // is coloured text and not a link, as the club's own definition stands directly above.
  const std::string clubName =
      HtmlRenderer::user_type(HtmlRenderer::escape(club->typeName.representationIn(nameSpace)));
  for (const auto &member : club->members)
    _stream << HtmlRenderer::odiv() << HtmlRenderer::keyword(Lexicon::Membership) << HtmlRenderer::sp()
            << clubName << HtmlRenderer::sp()
            << kqmHtmlTypeLink(member->typeName, member->typeName.representationIn(nameSpace)) << ";"
            << HtmlRenderer::cdiv() << "\n";
  // The closing mark belongs to the membership lines, so a club without members goes without it.
  if (!club->members.empty())
    _stream << HtmlRenderer::ed();
}

// The namespace is not needed, because cases hold no types whose names would depend on it.
void KQMDefinitionsRendererHtml::renderEnumeration(const std::shared_ptr<KQMEnumeration> &enumeration,
                                                   const NameSpace &) {
  _renderDocumentation(enumeration->documentation);
  _stream << HtmlRenderer::odiv("definition",
                                HtmlRenderer::escapeAttribute(enumeration->typeName.representation()))
          << HtmlRenderer::keyword(Lexicon::Enumeration) << HtmlRenderer::sp()
          << HtmlRenderer::user_type(HtmlRenderer::escape(enumeration->typeName.name()))
          << HtmlRenderer::obr() << _renderRuntimeId(enumeration->runtimeId) << "\n";
  const auto &cases = enumeration->cases;
  // The index is kept to find the last case, which gets no comma: with three cases, those at 0 and
  // 1 get one.
  for (size_t i = 0; i < cases.size(); ++i) {
    if (!cases[i]->documentation.empty())
      _stream << HtmlRenderer::docstr(HtmlRenderer::escape(cases[i]->documentation), "indented");
    _stream << HtmlRenderer::odiv("indented") << HtmlRenderer::span() << HtmlRenderer::escape(cases[i]->name)
            << (i + 1 < cases.size() ? "," : "") << HtmlRenderer::cdiv() << "\n";
  }
  _stream << HtmlRenderer::cbr() << ";\n" << HtmlRenderer::cdiv() << "\n";
}

// Writes one line for a field: its type as seen from nameSpace, its name and, if there is one, its
// default.
void KQMDefinitionsRendererHtml::renderStructure(const std::shared_ptr<KQMStructure> &structure,
                                                 const NameSpace &nameSpace) {
  _renderDocumentation(structure->documentation);
  _stream << HtmlRenderer::odiv("definition",
                                HtmlRenderer::escapeAttribute(structure->typeName.representation()))
          << HtmlRenderer::keyword(Lexicon::Structure) << HtmlRenderer::sp()
          << HtmlRenderer::user_type(HtmlRenderer::escape(structure->typeName.name())) << HtmlRenderer::obr()
          << _renderRuntimeId(structure->runtimeId) << "\n";
  for (const auto &field : structure->fields) {
    if (_configuration->renderDocumentation && !field->documentation.empty())
      _stream << HtmlRenderer::docstr(HtmlRenderer::escape(field->documentation), "indented");
    _stream << HtmlRenderer::odiv("indented") << kqmHtmlConvertTypeIn(nameSpace, field->type)
            << HtmlRenderer::sp() << HtmlRenderer::key(HtmlRenderer::escape(field->name));
    // A cast of a null default gives null, so a field without a literal fails both tests and is
    // written without an equals sign. A list passes by being a list, even with no members.
    const auto *value = dynamic_cast<const KQMLiteralValue *>(field->defaultValue.get());
    const bool list = dynamic_cast<const KQMLiteralList *>(field->defaultValue.get()) != nullptr;
    if ((value && value->domain != KQMLiteralDomain::None) || list)
      _stream << HtmlRenderer::sp() << HtmlRenderer::op("=") << HtmlRenderer::sp()
              << kqmHtmlConvertLiteral(field->defaultValue);
    _stream << ";" << HtmlRenderer::cdiv() << "\n";
  }
  _stream << HtmlRenderer::cbr() << ";\n" << HtmlRenderer::cdiv() << "\n";
}

// Opens a namespace block for this one attachment, so it does not rely on renderNameSpaceBegin.
// Two divs are open while the definition is written, and the inner one is closed before the
// closing brace of the block.
void KQMDefinitionsRendererHtml::renderAttachment(const std::shared_ptr<KQMAttachment> &attachment,
                                                  const NameSpace &nameSpace) {
  _stream << HtmlRenderer::odiv("clr_comment") << "// Definition " << HtmlRenderer::cdiv() << "\n";
  _stream << HtmlRenderer::odiv("definition") << HtmlRenderer::keyword(Lexicon::Namespace)
          << HtmlRenderer::sp() << HtmlRenderer::escape(nameSpace.name) << HtmlRenderer::sp()
          << HtmlRenderer::curlyBracedGUID(attachment->typeName.nameSpace().uuid.uuidString())
          << HtmlRenderer::sp() << HtmlRenderer::obr();
  // Written after the namespace's opening brace, so that the documentation stands inside the block
  // and right above the attachment.
  _renderDocumentation(attachment->documentation);
  _stream << HtmlRenderer::odiv("definition", HtmlRenderer::escapeAttribute(attachment->identifier()))
          << HtmlRenderer::keyword(Lexicon::Attachment) << HtmlRenderer::och()
          << kqmHtmlConvertTypeIn(nameSpace, attachment->keyType) << HtmlRenderer::cmsp()
          << kqmHtmlConvertTypeIn(nameSpace, attachment->documentType) << HtmlRenderer::cch()
          << HtmlRenderer::sp() << HtmlRenderer::escape(attachment->typeName.name()) << HtmlRenderer::sp()
          << ";" << _renderRuntimeId(attachment->runtimeId) << HtmlRenderer::cdiv() << "\n";
  _stream << "\n" << HtmlRenderer::cbr() << ";" << HtmlRenderer::cdiv() << "\n";
}

void KQMDefinitionsRendererHtml::renderFunctionPool(
    const std::shared_ptr<KQMFunctionPool> &pool, const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _renderDocumentation(pool->documentation);
  // The pool's id serves twice, as the id of the div and, in braces, as the visible text. Pools
  // are told apart by it, since they have no type name.
  const std::string id = pool->uuid.uuidString();
  _stream << HtmlRenderer::odiv("definition", id) << HtmlRenderer::keyword(Lexicon::FunctionPool)
          << HtmlRenderer::sp() << HtmlRenderer::escape(pool->name) << HtmlRenderer::sp()
          << HtmlRenderer::curlyBracedGUID(id) << HtmlRenderer::sp() << HtmlRenderer::obr();
  for (const auto &function : pool->functions)
    _renderFunction(inspector, function);
  _stream << HtmlRenderer::cbr() << ";" << HtmlRenderer::cdiv() << "\n";
}

void KQMDefinitionsRendererHtml::renderAttachmentFunctionPool(
    const std::shared_ptr<KQMAttachmentFunctionPool> &pool,
    const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _renderDocumentation(pool->documentation);
  const std::string id = pool->uuid.uuidString();
  _stream << HtmlRenderer::odiv("definition", id) << HtmlRenderer::keyword(Lexicon::AttachmentFunctionPool)
          << HtmlRenderer::sp() << HtmlRenderer::escape(pool->name) << HtmlRenderer::sp()
          << HtmlRenderer::curlyBracedGUID(id) << HtmlRenderer::sp() << HtmlRenderer::obr();
  for (const auto &function : pool->functions)
    _renderAttachmentFunction(inspector, function);
  _stream << HtmlRenderer::cbr() << ";" << HtmlRenderer::cdiv() << "\n";
}

// The documentation goes inside the function's div, unlike that of the definitions above, which
// precedes theirs.
void KQMDefinitionsRendererHtml::_renderFunction(const std::shared_ptr<KQMDefinitionsInspector> &inspector,
                                                 const std::shared_ptr<KQMFunction> &function) {
  _stream << HtmlRenderer::odiv();
  _renderDocumentation(function->documentation);
  _renderPrototype(inspector, function->prototype);
  _stream << ";" << HtmlRenderer::cdiv();
}

// Differs from _renderFunction in the mutable keyword alone, which has to come before the return
// type.
void KQMDefinitionsRendererHtml::_renderAttachmentFunction(
    const std::shared_ptr<KQMDefinitionsInspector> &inspector,
    const std::shared_ptr<KQMAttachmentFunction> &function) {
  _stream << HtmlRenderer::odiv();
  _renderDocumentation(function->documentation);
  if (function->isMutable)
    _stream << HtmlRenderer::keyword(Lexicon::Mutable) << HtmlRenderer::sp();
  _renderPrototype(inspector, function->prototype);
  _stream << ";" << HtmlRenderer::cdiv();
}

// Stops after the closing parenthesis. The semicolon and the end of the div are up to the two
// callers, which opened that div.
void KQMDefinitionsRendererHtml::_renderPrototype(const std::shared_ptr<KQMDefinitionsInspector> &inspector,
                                                  const std::shared_ptr<KQMFunctionPrototype> &prototype) {
  _stream << kqmHtmlConvertTypeGlobal(inspector, prototype->returnType) << HtmlRenderer::sp()
          << HtmlRenderer::escape(prototype->name) << HtmlRenderer::opa();
  // A function without parameters skips the loop and keeps an empty pair of parentheses.
  for (size_t i = 0; i < prototype->parameters.size(); ++i) {
    if (i > 0)
      _stream << HtmlRenderer::cmsp();
    _stream << kqmHtmlConvertTypeGlobal(inspector, prototype->parameters[i].type) << HtmlRenderer::sp()
            << HtmlRenderer::escape(prototype->parameters[i].name);
  }
  _stream << HtmlRenderer::cpa();
}

// Returns a copy and does not reset the stream, so it may be called midway and definitions
// rendered later still add to the same text.
std::string KQMDefinitionsRendererHtml::str() const { return _stream.str(); }

} // namespace Tavik
