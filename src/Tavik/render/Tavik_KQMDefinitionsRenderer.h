#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_NameSpace.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class KQMAttachment;
class KQMAttachmentFunctionPool;
class KQMClub;
class KQMConcept;
class KQMDefinitions;
class KQMDefinitionsInspector;
class KQMEnumeration;
class KQMFunctionPool;
class KQMStructure;

// The two options of writing a model back as source. Fixed at make.
class KQMDefinitionsRenderConfiguration {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMDefinitionsRenderConfiguration(Token, bool renderDocumentation, bool renderRuntimeId)
      : renderDocumentation(renderDocumentation), renderRuntimeId(renderRuntimeId) {}
  static std::shared_ptr<KQMDefinitionsRenderConfiguration> make(bool renderDocumentation,
                                                                 bool renderRuntimeId);

  const bool renderDocumentation; // documentation strings
  const bool renderRuntimeId;     // each definition's runtime id as a trailing comment
};

// What the rendering driver writes through: each operation appends the text of
// one piece of source to text the renderer owns, and str answers all of it
// since the renderer was made. The namespace of the element operations is the
// one the element is written in (always its own); renderers shorten the names
// of that namespace's types. A renderer belongs to one caller at a time.
class KQMDefinitionsRendering {
public:
  virtual ~KQMDefinitionsRendering();

  virtual void renderRegionBegin(const std::string &text) = 0;
  virtual void renderRegionEnd(const std::string &text) = 0;
  virtual void renderNameSpaceBegin(const NameSpace &nameSpace) = 0;
  virtual void renderNameSpaceEnd(const NameSpace &nameSpace) = 0;
  virtual void renderConcept(const std::shared_ptr<KQMConcept> &concept_, const NameSpace &nameSpace) = 0;
  virtual void renderClub(const std::shared_ptr<KQMClub> &club, const NameSpace &nameSpace) = 0;
  virtual void renderEnumeration(const std::shared_ptr<KQMEnumeration> &enumeration,
                                 const NameSpace &nameSpace) = 0;
  virtual void renderStructure(const std::shared_ptr<KQMStructure> &structure,
                               const NameSpace &nameSpace) = 0;
  virtual void renderAttachment(const std::shared_ptr<KQMAttachment> &attachment,
                                const NameSpace &nameSpace) = 0;
  virtual void renderFunctionPool(const std::shared_ptr<KQMFunctionPool> &pool,
                                  const std::shared_ptr<KQMDefinitionsInspector> &inspector) = 0;
  virtual void renderAttachmentFunctionPool(const std::shared_ptr<KQMAttachmentFunctionPool> &pool,
                                            const std::shared_ptr<KQMDefinitionsInspector> &inspector) = 0;
  virtual std::string str() const = 0;
  // The model about to be written, before any other call of one render: a
  // renderer that must judge a piece by the whole model (names that come later
  // in the text, definitions the driver does not write) reads it here. Does
  // nothing unless overridden.
  virtual void renderBegin(const std::shared_ptr<KQMDefinitionsInspector> &inspector);
};

// Writes a model back as source through a renderer, in an order in which every
// user type comes before the first definition that uses it and no type is
// written twice: one region per attachment (the given ones, in the given
// order, each once, or else every attachment of the model by identifier)
// holding the types it needs that no earlier region held; then, only when no
// attachments were given, each function pool and attachment function pool
// after the types it needs, and last the types nothing needed. Within one
// step, namespaces come each after the namespaces they use (by parents,
// memberships and field types; a key ties no namespace to another). The
// renderer's renderBegin comes first of all.
class KQMDefinitionsRenderer {
public:
  KQMDefinitionsRenderer() = delete;

  // Answers rendering->str() after the walk. The errors of the model's
  // dependency collection and of the renderer pass through; what the
  // renderer had appended stays in it. A null model, configuration, renderer
  // or attachment raises ContainerErrors::unexpectedNullValue.
  static std::string render(const std::shared_ptr<KQMDefinitions const> &definitions,
                            const std::shared_ptr<KQMDefinitionsRenderConfiguration> &configuration,
                            const std::shared_ptr<KQMDefinitionsRendering> &rendering,
                            const std::vector<std::shared_ptr<KQMAttachment>> &attachments);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
