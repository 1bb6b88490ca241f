#pragma once

#include "Tavik_KQMDefinitionsRenderer.h"
#include "Tavik_KQMLiteralDomain.h"

#include <memory>
#include <sstream>
#include <string>

namespace Tavik {

class KQMAttachmentFunction;
class KQMFunction;
class KQMFunctionPrototype;
class KQMLiteral;
class KQMType;
class UUId;

// Writes a model as KQM source that the parser reads again: keywords and
// punctuation of the grammar, regions, namespace ends and runtime ids as "//"
// comments, documentation as triple-quoted strings. Texts of the model are
// written exactly as it holds them: the reader keeps an escape sequence as
// written, so escaping would change a text. What would not read back as the
// same definition (a name that is no identifier or is a keyword, a text that
// cannot stand between quotes as it is, a struct without fields, a default
// the language cannot write) is refused with a KQMErrors error that
// names the definition, before anything of that definition is written.
class KQMDefinitionsRendererText final : public KQMDefinitionsRendering {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMDefinitionsRendererText(Token, std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration);
  // Refuses a null configuration (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<KQMDefinitionsRendererText>
  make(std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration);

  void renderRegionBegin(const std::string &text) override;
  void renderRegionEnd(const std::string &text) override;
  void renderNameSpaceBegin(const NameSpace &nameSpace) override;
  void renderNameSpaceEnd(const NameSpace &nameSpace) override;
  void renderConcept(const std::shared_ptr<KQMConcept> &concept_, const NameSpace &nameSpace) override;
  void renderClub(const std::shared_ptr<KQMClub> &club, const NameSpace &nameSpace) override;
  void renderEnumeration(const std::shared_ptr<KQMEnumeration> &enumeration,
                         const NameSpace &nameSpace) override;
  void renderStructure(const std::shared_ptr<KQMStructure> &structure, const NameSpace &nameSpace) override;
  void renderAttachment(const std::shared_ptr<KQMAttachment> &attachment,
                        const NameSpace &nameSpace) override;
  void renderFunctionPool(const std::shared_ptr<KQMFunctionPool> &pool,
                          const std::shared_ptr<KQMDefinitionsInspector> &inspector) override;
  void renderAttachmentFunctionPool(const std::shared_ptr<KQMAttachmentFunctionPool> &pool,
                                    const std::shared_ptr<KQMDefinitionsInspector> &inspector) override;
  std::string str() const override;

public:
  // The component that its errors name.
  static const std::string Component;

private:
  static std::string _docString(const std::string &text);
  // The default as KQM source: the literal's representation, except that a
  // float or double is written as a number the grammar reads back (exponents
  // without leading zeros). KQMErrors::unwritableLiteral for a literal it has
  // no form for: a number the reader refuses, an empty optional or an empty
  // list inside a list, a string that cannot stand between quotes as it is.
  // Lists are walked without recursion.
  static std::string _literalText(const KQMLiteral &literal, const std::string &fieldName,
                                  const std::string &definition);
  static std::string _realText(const std::string &text, KQMLiteralDomain domain, const std::string &fieldName,
                               const std::string &definition);
  // Which words a name must also avoid, beyond the grammar's keywords: those
  // the checkers refuse for it, and for a type name "is", which a following
  // name beginning with "a" would turn into the keyword "is a".
  enum class NameRule { Plain, Definition, Type, Member };
  // KQMErrors::unwritableDefinition unless the name reads back as itself.
  static void _checkName(const std::string &operation, const std::string &kind, const std::string &definition,
                         const std::string &what, const std::string &name, NameRule rule);
  // KQMErrors::unwritableDefinition unless the text, when written, reads back
  // between its quotes exactly as it is.
  static void _checkText(const std::string &operation, const std::string &kind, const std::string &definition,
                         const std::string &what, const std::string &text);
  // KQMErrors::unwritableDefinition for a type the language has no form for.
  static void _checkType(const std::string &operation, const std::string &kind, const std::string &definition,
                         const KQMType &type);
  void _checkDocumentation(const std::string &operation, const std::string &kind,
                           const std::string &definition, const std::string &text) const;
  // The documentation line, when documentation is rendered and text is not empty.
  void _renderDocumentation(const std::string &text);
  void _renderSpaces();
  void _renderRuntimeId(const UUId &runtimeId);
  void _renderFunction(const std::shared_ptr<KQMFunction> &function,
                       const std::shared_ptr<KQMDefinitionsInspector> &inspector);
  void _renderAttachmentFunction(const std::shared_ptr<KQMAttachmentFunction> &function,
                                 const std::shared_ptr<KQMDefinitionsInspector> &inspector);
  void _renderPrototype(const std::shared_ptr<KQMFunctionPrototype> &prototype,
                        const std::shared_ptr<KQMDefinitionsInspector> &inspector);

  const std::shared_ptr<KQMDefinitionsRenderConfiguration> _configuration;
  std::ostringstream _stream;
};

} // namespace Tavik
