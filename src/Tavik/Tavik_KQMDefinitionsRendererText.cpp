#include "Tavik_KQMDefinitionsRendererText.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_Lexicon.h"

namespace Tavik {

const std::string KQMDefinitionsRendererText::Component = "Tavik.KQMDefinitionsRendererText";

KQMDefinitionsRendererText::KQMDefinitionsRendererText(
    Token, std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration)
    : _configuration(std::move(configuration)) {}

std::shared_ptr<KQMDefinitionsRendererText>
KQMDefinitionsRendererText::make(std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration) {
  if (!configuration)
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  return std::make_shared<KQMDefinitionsRendererText>(Token(), std::move(configuration));
}

std::string KQMDefinitionsRendererText::_docString(const std::string &text) {
  return "\"\"\"" + text + "\"\"\"";
}

void KQMDefinitionsRendererText::_renderDocumentation(const std::string &text) {
  if (_configuration->renderDocumentation && !text.empty())
    _stream << _docString(text) << "\n";
}

void KQMDefinitionsRendererText::_renderSpaces() { _stream << "\n\n"; }

void KQMDefinitionsRendererText::_renderRuntimeId(const UUId &runtimeId) {
  if (_configuration->renderRuntimeId)
    _stream << " // Runtime ID " << runtimeId.curlyBracedGuidString();
}

void KQMDefinitionsRendererText::renderRegionBegin(const std::string &text) { _stream << text << "\n"; }

void KQMDefinitionsRendererText::renderRegionEnd(const std::string &) { _stream << "\n"; }

void KQMDefinitionsRendererText::renderNameSpaceBegin(const NameSpace &nameSpace) {
  _stream << Lexicon::Namespace << " " << nameSpace.name << " " << nameSpace.uuid.curlyBracedGuidString()
          << " {\n\n";
}

void KQMDefinitionsRendererText::renderNameSpaceEnd(const NameSpace &nameSpace) {
  _stream << "}; // ns " << nameSpace.name << "\n\n";
}

void KQMDefinitionsRendererText::renderConcept(const std::shared_ptr<KQMConcept> &concept_,
                                               const NameSpace &nameSpace) {
  _renderDocumentation(concept_->documentation);
  _stream << Lexicon::Concept << " " << concept_->typeName.name();
  if (concept_->parent)
    _stream << " " << Lexicon::Isa << " " << concept_->parent->typeName.representationIn(nameSpace);
  _stream << ";";
  _renderRuntimeId(concept_->runtimeId);
  _renderSpaces();
}

void KQMDefinitionsRendererText::renderClub(const std::shared_ptr<KQMClub> &club,
                                            const NameSpace &nameSpace) {
  _renderDocumentation(club->documentation);
  _stream << Lexicon::Club << " " << club->typeName.name() << ";";
  _renderRuntimeId(club->runtimeId);
  if (!club->members.empty()) {
    _stream << "\n";
    const std::string clubName = club->typeName.representationIn(nameSpace);
    for (size_t i = 0; i < club->members.size(); ++i) {
      if (i > 0)
        _stream << "\n";
      _stream << Lexicon::Membership << " " << clubName << " "
              << club->members[i]->typeName.representationIn(nameSpace) << ";";
    }
  }
  _renderSpaces();
}

void KQMDefinitionsRendererText::renderEnumeration(const std::shared_ptr<KQMEnumeration> &enumeration,
                                                   const NameSpace &) {
  _renderDocumentation(enumeration->documentation);
  _stream << Lexicon::Enumeration << " " << enumeration->typeName.name() << " {";
  _renderRuntimeId(enumeration->runtimeId);
  const auto &cases = enumeration->cases;
  if (!cases.empty()) {
    _stream << "\n";
    for (size_t i = 0; i < cases.size(); ++i) {
      if (!cases[i]->documentation.empty())
        _stream << "  " << _docString(cases[i]->documentation) << "\n";
      _stream << "  " << cases[i]->name << (i + 1 < cases.size() ? "," : "") << "\n";
    }
  } else if (_configuration->renderRuntimeId) {
    // The comment runs to the end of its line: the closing brace goes below it.
    _stream << "\n";
  }
  _stream << "};";
  _renderSpaces();
}

void KQMDefinitionsRendererText::renderStructure(const std::shared_ptr<KQMStructure> &structure,
                                                 const NameSpace &nameSpace) {
  _renderDocumentation(structure->documentation);
  _stream << Lexicon::Structure << " " << structure->typeName.name() << " {";
  _renderRuntimeId(structure->runtimeId);
  const auto &fields = structure->fields;
  if (!fields.empty()) {
    _stream << "\n";
    for (const auto &field : fields) {
      if (_configuration->renderDocumentation && !field->documentation.empty())
        _stream << "  " << _docString(field->documentation) << "\n";
      _stream << "  " << field->type->representationIn(nameSpace) << " " << field->name;
      const auto value = std::dynamic_pointer_cast<const KQMLiteralValue>(field->defaultValue);
      if (field->defaultValue && !(value && value->domain == KQMLiteralDomain::None))
        _stream << " = " << field->defaultValue->representation();
      _stream << ";\n";
    }
  } else if (_configuration->renderRuntimeId) {
    // The comment runs to the end of its line: the closing brace goes below it.
    _stream << "\n";
  }
  _stream << "};";
  _renderSpaces();
}

void KQMDefinitionsRendererText::renderAttachment(const std::shared_ptr<KQMAttachment> &attachment,
                                                  const NameSpace &nameSpace) {
  const NameSpace &own = attachment->typeName.nameSpace();
  _stream << "// Definition \n";
  _stream << Lexicon::Namespace << " " << own.name << " " << own.uuid.curlyBracedGuidString() << " {\n\n";
  _renderDocumentation(attachment->documentation);
  _stream << Lexicon::Attachment << "<" << attachment->keyType->representationIn(nameSpace) << ", "
          << attachment->documentType->representationIn(nameSpace) << "> " << attachment->typeName.name()
          << ";";
  _renderRuntimeId(attachment->runtimeId);
  _stream << "\n\n};\n\n";
}

void KQMDefinitionsRendererText::renderFunctionPool(
    const std::shared_ptr<KQMFunctionPool> &pool, const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _renderDocumentation(pool->documentation);
  _stream << Lexicon::FunctionPool << " " << pool->name << " " << pool->uuid.curlyBracedGuidString()
          << " {\n\n";
  for (const auto &function : pool->functions)
    _renderFunction(function, inspector);
  _stream << "};";
  _renderSpaces();
}

void KQMDefinitionsRendererText::renderAttachmentFunctionPool(
    const std::shared_ptr<KQMAttachmentFunctionPool> &pool,
    const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _renderDocumentation(pool->documentation);
  _stream << Lexicon::AttachmentFunctionPool << " " << pool->name << " " << pool->uuid.curlyBracedGuidString()
          << " {\n\n";
  for (const auto &function : pool->functions)
    _renderAttachmentFunction(function, inspector);
  _stream << "};";
  _renderSpaces();
}

void KQMDefinitionsRendererText::_renderFunction(const std::shared_ptr<KQMFunction> &function,
                                                 const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _renderDocumentation(function->documentation);
  _renderPrototype(function->prototype, inspector);
  _stream << ";";
  _renderSpaces();
}

void KQMDefinitionsRendererText::_renderAttachmentFunction(
    const std::shared_ptr<KQMAttachmentFunction> &function,
    const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _renderDocumentation(function->documentation);
  if (function->isMutable)
    _stream << Lexicon::Mutable << " ";
  _renderPrototype(function->prototype, inspector);
  _stream << ";";
  _renderSpaces();
}

void KQMDefinitionsRendererText::_renderPrototype(const std::shared_ptr<KQMFunctionPrototype> &prototype,
                                                  const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _stream << prototype->returnType->representation() << " " << prototype->name << "(";
  for (size_t i = 0; i < prototype->parameters.size(); ++i) {
    if (i > 0)
      _stream << ", ";
    _stream << prototype->parameters[i].type->representationInGlobal(inspector) << " "
            << prototype->parameters[i].name;
  }
  _stream << ")";
}

std::string KQMDefinitionsRendererText::str() const { return _stream.str(); }

} // namespace Tavik
