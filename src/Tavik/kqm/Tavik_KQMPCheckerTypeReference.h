#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMPDefinitionsInspector.h"
#include "Tavik_KQMPNodeType.h"

#include <memory>

namespace Tavik {
class KQMBuilder;
class KQMParseReport;
} // namespace Tavik

namespace Tavik::KQMP {

// Phase 4: resolves every name used as a type or a relation target, fills the
// resolution slots of the tree, and reports names that are unknown, ambiguous
// or of the wrong kind, vec and mat elements that are not numeric, and vec and
// mat dimensions that are not plain positive integers in the 64-bit range.
// When every name resolves and every dimension is sound, it then counts the
// bytes that the default value of each structure and attachment document
// holds in place, as the type objects count them (Type::footprint), and
// reports each one whose default no program could make
// (ValueDefaults::MaxBytes) where the excess first arises: a structure at its
// definition, once however many fields name it; a tuple at its place. No
// structure whose default is within the budget is reported.
class CheckerTypeReference {
public:
  CheckerTypeReference(std::shared_ptr<DefinitionsInspector> inspector,
                       std::shared_ptr<const KQMBuilder> builder)
      : _inspector(std::move(inspector)), _builder(std::move(builder)) {}

  void check(const std::shared_ptr<KQMParseReport> &report);

private:
  using Report = std::shared_ptr<KQMParseReport>;

  void _checkConcept(const std::shared_ptr<NodeConcept> &node, const Report &report);
  void _checkMembership(const std::shared_ptr<NodeMembership> &node, const Report &report);
  void _checkStructure(const std::shared_ptr<NodeStructure> &node, const Report &report);
  void _checkAttachment(const std::shared_ptr<NodeAttachment> &node, const Report &report);
  void _checkFunctionPool(const std::shared_ptr<NodeFunctionPool> &node, const Report &report);
  void _checkAttachmentFunctionPool(const std::shared_ptr<NodeAttachmentFunctionPool> &node,
                                    const Report &report);
  void _checkType(const std::shared_ptr<Node> &parent, const std::shared_ptr<Node> &type,
                  const NameSpace &nameSpace, const Report &report);
  void _checkTypeVec(const std::shared_ptr<NodeTypeVec> &vec, const Report &report);
  void _checkTypeMat(const std::shared_ptr<NodeTypeMat> &mat, const Report &report);
  void _checkTypeKey(const std::shared_ptr<NodeTypeKey> &key, const NameSpace &nameSpace,
                     const Report &report);
  void _checkTypeReference(const std::shared_ptr<Node> &parent,
                           const std::shared_ptr<NodeTypeReference> &reference, const NameSpace &nameSpace,
                           const Report &report);
  void _checkFootprints(const Report &report);

  std::shared_ptr<DefinitionsInspector> _inspector;
  std::shared_ptr<const KQMBuilder> _builder;
};

} // namespace Tavik::KQMP
