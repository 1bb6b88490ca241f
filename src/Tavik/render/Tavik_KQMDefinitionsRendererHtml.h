#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMDefinitionsRenderer.h"

#include <memory>
#include <sstream>
#include <string>

namespace Tavik {

class KQMAttachmentFunction;
class KQMFunction;
class KQMFunctionPrototype;
class UUId;

// Writes a model's KQM source as an HTML fragment, made of HtmlRenderer's
// builders: tokens in the colour classes of the style sheet, every definition
// a div whose id is its qualified name (an attachment's identifier, a pool's
// id), references to user types links to those divs. Every text of the model
// (names, documentation, literal texts) is escaped; the renderer's own marks,
// such as a string literal's double quotes, are not. Wrap the fragment with
// HtmlRenderer::style, body and document for a page.
class KQMDefinitionsRendererHtml final : public KQMDefinitionsRendering {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMDefinitionsRendererHtml(Token, std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration);
  // Refuses a null configuration (ContainerErrors::unexpectedNullValue).
  // A type or literal of a class it does not know raises
  // KQMErrors::unhandledType ("convertTypeIn", "convertType") or
  // unhandledLiteral ("convertLiteral"), leaving what was written.
  static std::shared_ptr<KQMDefinitionsRendererHtml>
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
  // The docstr block, when documentation is rendered and text is not empty.
  void _renderDocumentation(const std::string &text);
  std::string _renderRuntimeId(const UUId &runtimeId) const;
  void _renderFunction(const std::shared_ptr<KQMDefinitionsInspector> &inspector,
                       const std::shared_ptr<KQMFunction> &function);
  void _renderAttachmentFunction(const std::shared_ptr<KQMDefinitionsInspector> &inspector,
                                 const std::shared_ptr<KQMAttachmentFunction> &function);
  void _renderPrototype(const std::shared_ptr<KQMDefinitionsInspector> &inspector,
                        const std::shared_ptr<KQMFunctionPrototype> &prototype);

  const std::shared_ptr<KQMDefinitionsRenderConfiguration> _configuration;
  std::ostringstream _stream;
};

} // namespace Tavik
