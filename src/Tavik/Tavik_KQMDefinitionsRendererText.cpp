#include "Tavik_KQMDefinitionsRendererText.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_Lexicon.h"

#include <vector>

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

std::string KQMDefinitionsRendererText::_realText(const std::string &text, const std::string &fieldName) {
  // Streams write exponents with two digits at least (1e-07), where the
  // grammar's exponent is an integer without leading zeros.
  std::string out = text;
  const size_t e = out.find_first_of("eE");
  if (e != std::string::npos) {
    size_t digits = e + 1;
    if (digits < out.size() && (out[digits] == '+' || out[digits] == '-'))
      ++digits;
    size_t first = digits;
    while (first + 1 < out.size() && out[first] == '0')
      ++first;
    out.erase(digits, first - digits);
  }
  // '-'? INT ('.' [0-9]+)? ([Ee] [+-]? INT)?, INT being 0 or digits without a leading 0.
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  const auto integer = [&]() {
    if (i >= out.size() || !isDigit(out[i]))
      return false;
    if (out[i++] == '0')
      return true;
    while (i < out.size() && isDigit(out[i]))
      ++i;
    return true;
  };
  bool number = true;
  if (i < out.size() && out[i] == '-')
    ++i;
  number = integer();
  if (number && i < out.size() && out[i] == '.') {
    const size_t fraction = ++i;
    while (i < out.size() && isDigit(out[i]))
      ++i;
    number = i > fraction;
  }
  if (number && i < out.size() && (out[i] == 'e' || out[i] == 'E')) {
    ++i;
    if (i < out.size() && (out[i] == '+' || out[i] == '-'))
      ++i;
    number = integer();
  }
  if (!number || i != out.size())
    throw KQMErrors::unwritableLiteral(Component, "renderStructure", text, fieldName);
  return out;
}

std::string KQMDefinitionsRendererText::_literalText(const KQMLiteral &literal,
                                                     const std::string &fieldName) {
  struct Frame {
    const KQMLiteralList *list;
    size_t next;
  };
  std::string out;
  std::vector<Frame> stack;
  const KQMLiteral *current = &literal;
  for (;;) {
    if (current != nullptr) {
      if (const auto *list = dynamic_cast<const KQMLiteralList *>(current)) {
        out += "{";
        stack.push_back({list, 0});
      } else if (const auto *value = dynamic_cast<const KQMLiteralValue *>(current);
                 value != nullptr &&
                 (value->domain == KQMLiteralDomain::Float || value->domain == KQMLiteralDomain::Double)) {
        out += _realText(value->value, fieldName);
      } else {
        out += current->representation();
      }
      current = nullptr;
    }
    if (stack.empty())
      return out;
    Frame &top = stack.back();
    if (top.next < top.list->members.size()) {
      if (top.next > 0)
        out += ", ";
      current = top.list->members[top.next++].get();
    } else {
      out += "}";
      stack.pop_back();
    }
  }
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
      const auto value = std::dynamic_pointer_cast<const KQMLiteralValue>(field->defaultValue);
      const bool hasDefault = field->defaultValue && !(value && value->domain == KQMLiteralDomain::None);
      const std::string defaultText =
          hasDefault ? " = " + _literalText(*field->defaultValue, field->name) : "";
      _stream << "  " << field->type->representationIn(nameSpace) << " " << field->name << defaultText
              << ";\n";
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
