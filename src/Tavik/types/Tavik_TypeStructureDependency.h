#pragma once

#include "Tavik_Cxx20Check.h"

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
  // raises std::out_of_range. Every structure also comes after the structures
  // of the values that the anys in its field defaults hold, which its reader
  // needs registered: when the order of the fields alone does not place them
  // so, their edges join the graph, after the fields' own. Held structures
  // that the map lacks are left out.
  static std::vector<std::shared_ptr<TypeStructure>>
  sort(const std::map<UUId, std::shared_ptr<TypeStructure>> &structures);
};

} // namespace Tavik
