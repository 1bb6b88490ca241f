#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMPNode.h"

#include <memory>
#include <vector>

namespace Tavik::KQMP {

// The product of one parse: the top-level definitions in source order (the
// assembly order where several files were assembled). Cases, fields,
// functions and parameters hang under their owners.
class Definitions {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit Definitions(Token) {}
  static std::shared_ptr<Definitions> make() { return std::make_shared<Definitions>(Token()); }

  std::vector<std::shared_ptr<NodeNameSpace>> nameSpaces;
  std::vector<std::shared_ptr<NodeConcept>> concepts;
  std::vector<std::shared_ptr<NodeClub>> clubs;
  std::vector<std::shared_ptr<NodeMembership>> memberships;
  std::vector<std::shared_ptr<NodeEnumeration>> enumerations;
  std::vector<std::shared_ptr<NodeStructure>> structures;
  std::vector<std::shared_ptr<NodeAttachment>> attachments;
  std::vector<std::shared_ptr<NodeFunctionPool>> functionPools;
  std::vector<std::shared_ptr<NodeAttachmentFunctionPool>> attachmentFunctionPools;
};

} // namespace Tavik::KQMP
