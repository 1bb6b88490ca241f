#pragma once

#include "Tavik_UUId.h"

#include <map>
#include <memory>
#include <vector>

namespace Tavik {

class TypeStructure;

// The order in which the registry lists structures.
class TypeStructureDependency {
public:
  TypeStructureDependency() = delete;

  // Every structure after the structures its fields use (directly or through
  // containers), by Graph::sort over the structures numbered in ascending
  // runtime-id order. Every used structure must be in the map: a missing one
  // raises std::out_of_range.
  static std::vector<std::shared_ptr<TypeStructure>>
  sort(const std::map<UUId, std::shared_ptr<TypeStructure>> &structures);
};

} // namespace Tavik
