#include "Tavik_KQMDefinitionsRenderer.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsInspector.h"
#include "Tavik_KQMDependency.h"
#include "Tavik_KQMErrors.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Tavik {

const std::string KQMDefinitionsRenderer::Component = "Tavik.KQMDefinitionsRenderer";

KQMDefinitionsRendering::~KQMDefinitionsRendering() = default;

void KQMDefinitionsRendering::renderBegin(const std::shared_ptr<KQMDefinitionsInspector> &) {}

std::shared_ptr<KQMDefinitionsRenderConfiguration>
KQMDefinitionsRenderConfiguration::make(bool renderDocumentation, bool renderRuntimeId) {
  return std::make_shared<KQMDefinitionsRenderConfiguration>(Token(), renderDocumentation, renderRuntimeId);
}

namespace {

// The walker of one render call. The names written so far are the order's
// taken names: every region takes all the names its order holds.
class KQMDefinitionsRendererWalker {
public:
  KQMDefinitionsRendererWalker(std::shared_ptr<KQMDefinitionsInspector> inspector,
                               std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration,
                               std::shared_ptr<KQMDefinitionsRendering> rendering,
                               std::vector<NameSpace> nameSpaces)
      : _inspector(std::move(inspector)), _configuration(std::move(configuration)),
        _rendering(std::move(rendering)), _nameSpaces(std::move(nameSpaces)), _order(_inspector) {
    _nameSpaceNumbers.reserve(_nameSpaces.size());
    for (size_t i = 0; i < _nameSpaces.size(); ++i)
      _nameSpaceNumbers.emplace(_nameSpaces[i], i);
  }

  // The types of names not yet written, namespace by namespace in namespace
  // order, each group in the order of names; marks them written. Costs what
  // names holds, however many namespaces the model has.
  void renderNamespaces(const std::vector<TypeName> &names) {
    std::map<size_t, std::vector<const TypeName *>> groups;
    for (const auto &name : names) {
      if (_order.taken(name))
        continue;
      const auto number = _nameSpaceNumbers.find(name.nameSpace());
      if (number != _nameSpaceNumbers.end())
        groups[number->second].push_back(&name);
    }
    for (const auto &[number, members] : groups) {
      const NameSpace &nameSpace = _nameSpaces[number];
      _rendering->renderNameSpaceBegin(nameSpace);
      for (const TypeName *name : members) {
        if (_order.taken(*name))
          continue;
        if (auto concept_ = _inspector->queryConcept(*name))
          _rendering->renderConcept(concept_, nameSpace);
        else if (auto club = _inspector->queryClub(*name))
          _rendering->renderClub(club, nameSpace);
        else if (auto enumeration = _inspector->queryEnumeration(*name))
          _rendering->renderEnumeration(enumeration, nameSpace);
        else if (auto structure = _inspector->queryStructure(*name))
          _rendering->renderStructure(structure, nameSpace);
        _order.take(*name);
      }
      _rendering->renderNameSpaceEnd(nameSpace);
    }
  }

  // The dependency order of what types reach, less what was written: from
  // the names not written alone where the model allows, else from a fresh
  // walk of the whole closure.
  std::vector<TypeName> sortedOf(const std::vector<std::shared_ptr<KQMType>> &types) {
    if (auto untaken = _order.sortedUntaken(types)) {
      return std::move(*untaken);
    }
    KQMDefinitionsDependency dependency(_inspector);
    for (const auto &type : types)
      dependency.visit(type);
    try {
      return dependency.sorted();
    } catch (const std::out_of_range &) {
      // A definition names one the model lacks (an enumeration, which the
      // walk does not check as it goes): the model cannot be written.
      const auto unheld = dependency.queryUnheld();
      if (!unheld)
        throw;
      throw KQMErrors::unwritableDefinition(KQMDefinitionsRenderer::Component, "render", "type",
                                            unheld->representation(),
                                            "the model uses it but does not hold it");
    }
  }

  void renderAttachment(const std::shared_ptr<KQMAttachment> &attachment) {
    const auto names = sortedOf({attachment->keyType, attachment->documentType});
    _rendering->renderRegionBegin("// Types for " + attachment->identifier());
    renderNamespaces(names);
    _rendering->renderAttachment(attachment, attachment->typeName.nameSpace());
    _rendering->renderRegionEnd("");
  }

  template <class Pool> std::vector<std::shared_ptr<KQMType>> prototypeTypes(const Pool &pool) const {
    std::vector<std::shared_ptr<KQMType>> types;
    for (const auto &function : pool.functions) {
      types.push_back(function->prototype->returnType);
      for (const auto &parameter : function->prototype->parameters)
        types.push_back(parameter.type);
    }
    return types;
  }

  void renderPoolsAndRest(const KQMDefinitions &definitions) {
    for (const auto &pool : definitions.functionPools) {
      renderNamespaces(sortedOf(prototypeTypes(*pool)));
      _rendering->renderFunctionPool(pool, _inspector);
    }
    for (const auto &pool : definitions.attachmentFunctionPools) {
      renderNamespaces(sortedOf(prototypeTypes(*pool)));
      _rendering->renderAttachmentFunctionPool(pool, _inspector);
    }
    std::vector<std::shared_ptr<KQMType>> types;
    for (const auto &concept_ : definitions.concepts)
      types.push_back(concept_->typeReference);
    for (const auto &club : definitions.clubs)
      types.push_back(club->typeReference);
    for (const auto &enumeration : definitions.enumerations)
      types.push_back(enumeration->typeReference);
    for (const auto &structure : definitions.structures)
      types.push_back(structure->typeReference);
    renderNamespaces(sortedOf(types));
  }

private:
  const std::shared_ptr<KQMDefinitionsInspector> _inspector;
  const std::shared_ptr<KQMDefinitionsRenderConfiguration> _configuration;
  const std::shared_ptr<KQMDefinitionsRendering> _rendering;
  const std::vector<NameSpace> _nameSpaces;
  std::unordered_map<NameSpace, size_t> _nameSpaceNumbers;
  KQMDefinitionsRegionOrder _order;
};

} // namespace

std::string
KQMDefinitionsRenderer::render(const std::shared_ptr<KQMDefinitions const> &definitions,
                               const std::shared_ptr<KQMDefinitionsRenderConfiguration> &configuration,
                               const std::shared_ptr<KQMDefinitionsRendering> &rendering,
                               const std::vector<std::shared_ptr<KQMAttachment>> &attachments) {
  if (!definitions || !configuration || !rendering)
    throw ContainerErrors::unexpectedNullValue(Component, "render");
  for (const auto &attachment : attachments)
    if (!attachment)
      throw ContainerErrors::unexpectedNullValue(Component, "render");

  auto inspector = KQMDefinitionsInspector::make(definitions);
  rendering->renderBegin(inspector);
  KQMDefinitionsNameSpaceDependency nameSpaceDependency;
  nameSpaceDependency.collect(inspector);
  KQMDefinitionsRendererWalker walker(inspector, configuration, rendering, nameSpaceDependency.sorted());

  // An attachment given again is written once, at its first place: a text
  // that defines one attachment twice does not read back.
  std::vector<std::shared_ptr<KQMAttachment>> list;
  std::unordered_set<const KQMAttachment *> given;
  for (const auto &attachment : attachments)
    if (given.insert(attachment.get()).second)
      list.push_back(attachment);
  if (attachments.empty()) {
    // Each identifier made once; the sort sees the same comparisons, and so
    // leaves equal identifiers in the same order, as on the attachments.
    std::vector<std::pair<std::string, std::shared_ptr<KQMAttachment>>> keyed;
    keyed.reserve(definitions->attachments.size());
    for (const auto &attachment : definitions->attachments)
      keyed.emplace_back(attachment->identifier(), attachment);
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    list.clear();
    for (auto &entry : keyed)
      list.push_back(std::move(entry.second));
  }
  for (const auto &attachment : list)
    walker.renderAttachment(attachment);
  if (attachments.empty())
    walker.renderPoolsAndRest(*definitions);
  return rendering->str();
}

} // namespace Tavik
