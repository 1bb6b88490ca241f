/*
 * Walks a set of definitions and drives a KQMDefinitionsRendering so that types come out before
 * the attachments and function pools that use them. render() sorts the namespaces, then hands each
 * attachment to the walker, followed by pools and leftover types when no attachments were named.
 * One written set runs through the whole call: renderNamespaces consults and extends it, so a type
 * appears once, at its first use. The rendering object holds the output and gives the final text.
 */
#include "Tavik_KQMDefinitionsRenderer.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsInspector.h"
#include "Tavik_KQMDependency.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

namespace Tavik {

const std::string KQMDefinitionsRenderer::Component = "Tavik.KQMDefinitionsRenderer";

KQMDefinitionsRendering::~KQMDefinitionsRendering() = default;

std::shared_ptr<KQMDefinitionsRenderConfiguration>
KQMDefinitionsRenderConfiguration::make(bool renderDocumentation, bool renderRuntimeId) {
  return std::make_shared<KQMDefinitionsRenderConfiguration>(Token(), renderDocumentation, renderRuntimeId);
}

namespace {

// The walker of one render call.
class KQMDefinitionsRendererWalker {
public:
  // nameSpaces must already be in dependency order, as renderNamespaces follows it as given.
  KQMDefinitionsRendererWalker(std::shared_ptr<KQMDefinitionsInspector> inspector,
                               std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration,
                               std::shared_ptr<KQMDefinitionsRendering> rendering,
                               std::vector<NameSpace> nameSpaces)
      : _inspector(std::move(inspector)), _configuration(std::move(configuration)),
        _rendering(std::move(rendering)), _nameSpaces(std::move(nameSpaces)) {}

  // The types of names that written lacks, namespace by namespace in
  // namespace order, each group in the order of names; adds them to written.
  void renderNamespaces(const std::vector<TypeName> &names, std::unordered_set<TypeName> &written) const {
    // Grouping keeps the order of names inside a namespace, but across namespaces the order of
    // _nameSpaces rules. With names A::X, B::Y, A::Z and namespaces A, B, one block holds X and Z
    // and the next holds Y.
    std::map<NameSpace, std::vector<TypeName>> groups;
    for (const auto &name : names)
      groups[name.nameSpace()].push_back(name);
    for (const auto &nameSpace : _nameSpaces) {
      const auto group = groups.find(nameSpace);
      if (group == groups.end())
        continue;
      const auto &members = group->second;
      // Avoids an empty begin and end pair when the whole group is already written.
      if (std::all_of(members.begin(), members.end(),
                      [&](const TypeName &n) { return written.count(n) > 0; }))
        continue;
      _rendering->renderNameSpaceBegin(nameSpace);
      for (const auto &name : members) {
        if (written.count(name) > 0)
          continue;
        // A name does not tell its kind, so the inspector is asked for one kind after another
        // until it answers.
        if (auto concept_ = _inspector->queryConcept(name))
          _rendering->renderConcept(concept_, nameSpace);
        else if (auto club = _inspector->queryClub(name))
          _rendering->renderClub(club, nameSpace);
        else if (auto enumeration = _inspector->queryEnumeration(name))
          _rendering->renderEnumeration(enumeration, nameSpace);
        else if (auto structure = _inspector->queryStructure(name))
          _rendering->renderStructure(structure, nameSpace);
        written.insert(name);
      }
      _rendering->renderNameSpaceEnd(nameSpace);
    }
  }

  // The dependency order of what types reach, without what written holds
  // (whose closure it holds as well): from the names outside written when
  // they allow one order only, else from the whole closure.
  std::vector<TypeName> sortedOf(const std::vector<std::shared_ptr<KQMType>> &types,
                                 const std::unordered_set<TypeName> &written) const {
    if (auto outside = KQMDefinitionsDependency::sortedOutside(_inspector, types, written)) {
      return std::move(*outside);
    }
    // The whole closure can include names already written; renderNamespaces drops them later.
    KQMDefinitionsDependency dependency(_inspector);
    for (const auto &type : types)
      dependency.visit(type);
    return dependency.sorted();
  }

  // Writes the attachment after the types its key and document reach. Later attachments that share
  // those types find them in written and leave them out, so the order of attachments decides under
  // which one a type appears.
  void renderAttachment(const std::shared_ptr<KQMAttachment> &attachment,
                        std::unordered_set<TypeName> &written) const {
    const auto names = sortedOf({attachment->keyType, attachment->documentType}, written);
    _rendering->renderRegionBegin("// Types for " + attachment->identifier());
    renderNamespaces(names, written);
    _rendering->renderAttachment(attachment, attachment->typeName.nameSpace());
    _rendering->renderRegionEnd("");
  }

  // Collects the return and parameter types of either pool kind as starting points for sortedOf;
  // the same type may occur more than once.
  template <class Pool> std::vector<std::shared_ptr<KQMType>> prototypeTypes(const Pool &pool) const {
    std::vector<std::shared_ptr<KQMType>> types;
    for (const auto &function : pool.functions) {
      types.push_back(function->prototype->returnType);
      for (const auto &parameter : function->prototype->parameters)
        types.push_back(parameter.type);
    }
    return types;
  }

  // Pools come before the leftovers, so a type not yet written appears just ahead of the first
  // pool that uses it.
  void renderPoolsAndRest(const KQMDefinitions &definitions, std::unordered_set<TypeName> &written) const {
    for (const auto &pool : definitions.functionPools) {
      renderNamespaces(sortedOf(prototypeTypes(*pool), written), written);
      _rendering->renderFunctionPool(pool, _inspector);
    }
    for (const auto &pool : definitions.attachmentFunctionPools) {
      renderNamespaces(sortedOf(prototypeTypes(*pool), written), written);
      _rendering->renderAttachmentFunctionPool(pool, _inspector);
    }
    // Starts from the full list of user types, including those already written, so that types no
    // attachment or pool reaches are output as well.
    std::vector<std::shared_ptr<KQMType>> types;
    for (const auto &concept_ : definitions.concepts)
      types.push_back(concept_->typeReference);
    for (const auto &club : definitions.clubs)
      types.push_back(club->typeReference);
    for (const auto &enumeration : definitions.enumerations)
      types.push_back(enumeration->typeReference);
    for (const auto &structure : definitions.structures)
      types.push_back(structure->typeReference);
    renderNamespaces(sortedOf(types, written), written);
  }

private:
  const std::shared_ptr<KQMDefinitionsInspector> _inspector;
  const std::shared_ptr<KQMDefinitionsRenderConfiguration> _configuration;
  const std::shared_ptr<KQMDefinitionsRendering> _rendering;
  const std::vector<NameSpace> _nameSpaces;
};

} // namespace

std::string
KQMDefinitionsRenderer::render(const std::shared_ptr<KQMDefinitions const> &definitions,
                               const std::shared_ptr<KQMDefinitionsRenderConfiguration> &configuration,
                               const std::shared_ptr<KQMDefinitionsRendering> &rendering,
                               const std::vector<std::shared_ptr<KQMAttachment>> &attachments) {
  if (!definitions || !configuration || !rendering)
    throw ContainerErrors::unexpectedNullValue(Component, "render");
  // The whole list is checked before any output, so a null attachment does not leave the rendering
  // half filled.
  for (const auto &attachment : attachments)
    if (!attachment)
      throw ContainerErrors::unexpectedNullValue(Component, "render");

  auto inspector = KQMDefinitionsInspector::make(definitions);
  KQMDefinitionsNameSpaceDependency nameSpaceDependency;
  nameSpaceDependency.collect(inspector);
  const KQMDefinitionsRendererWalker walker(inspector, configuration, rendering,
                                            nameSpaceDependency.sorted());
  std::unordered_set<TypeName> written;

  // An empty list asks for the whole definitions, with attachments sorted by identifier; otherwise
  // the caller's attachments are rendered in the caller's order.
  std::vector<std::shared_ptr<KQMAttachment>> list = attachments;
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
    walker.renderAttachment(attachment, written);
  // Naming attachments limits the output to them and the types they reach, without pools or
  // leftovers.
  if (attachments.empty())
    walker.renderPoolsAndRest(*definitions, written);
  return rendering->str();
}

} // namespace Tavik
