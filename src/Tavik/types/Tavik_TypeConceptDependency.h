#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <map>
#include <memory>
#include <vector>

namespace Tavik {

class TypeConcept;

// The order in which the registry lists and merges concepts.
class TypeConceptDependency {
public:
  TypeConceptDependency() = delete;

  // Every parent before its children, by Graph::sort over the concepts
  // numbered in ascending runtime-id order. Every parent must be in the map:
  // a missing one raises std::out_of_range.
  static std::vector<std::shared_ptr<TypeConcept>>
  sort(const std::map<UUId, std::shared_ptr<TypeConcept>> &concepts);
};

} // namespace Tavik
