#pragma once

#include "Tavik_KQMDefinitionsRenderer.h"

#include <memory>
#include <sstream>
#include <string>

namespace Tavik {

class KQMAttachmentFunction;
class KQMFunction;
class KQMFunctionPrototype;
class KQMLiteral;
class UUId;

// Writes a model as KQM source that the parser reads again: keywords and
// punctuation of the grammar, regions, namespace ends and runtime ids as "//"
// comments, documentation as triple-quoted strings. Texts of the model are
// written exactly as it holds them: KQM, not HTML, so nothing is escaped.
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
  // without leading zeros). KQMErrors::unwritableLiteral for a number it has
  // no form for. Lists are walked without recursion.
  static std::string _literalText(const KQMLiteral &literal, const std::string &fieldName);
  static std::string _realText(const std::string &text, const std::string &fieldName);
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
