/*
 * Orders structures so that each one comes after those its fields use. The sort numbers the
 * structures, walks every field's type to gather the structures named in it, and turns each use
 * into a graph edge. The order of the graph's nodes is then mapped back to structures. The walk
 * stops at a structure's id, so indirect uses show up only through the edges of the structures
 * between.
 */
#include "Tavik_TypeStructureDependency.h"

#include "Tavik_Graph.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"

#include <set>

namespace Tavik {

namespace {

// The structures a type uses, without entering their own fields.
void collect(const Type &type, std::set<UUId> &used) {
  switch (type.typeCode) {
  case TypeCode::Structure: used.insert(type.runtimeId); return;
  case TypeCode::Tuple:
    for (const auto &member : static_cast<const TypeTuple &>(type).types)
      collect(*member, used);
    return;
  case TypeCode::Variant:
    for (const auto &member : static_cast<const TypeVariant &>(type).types)
      collect(*member, used);
    return;
  case TypeCode::Optional: collect(*static_cast<const TypeOptional &>(type).elementType, used); return;
  case TypeCode::Vector: collect(*static_cast<const TypeVector &>(type).elementType, used); return;
  case TypeCode::Set: collect(*static_cast<const TypeSet &>(type).elementType, used); return;
  case TypeCode::XArray: collect(*static_cast<const TypeXArray &>(type).elementType, used); return;
  case TypeCode::Map:
    collect(*static_cast<const TypeMap &>(type).keyType, used);
    collect(*static_cast<const TypeMap &>(type).elementType, used);
    return;
  default: return;
  }
}

} // namespace

std::vector<std::shared_ptr<TypeStructure>>
TypeStructureDependency::sort(const std::map<UUId, std::shared_ptr<TypeStructure>> &structures) {
  // The two containers are inverse maps: numbers gives the node of an id, byNumber the structure
  // of a node.
  std::map<UUId, uint64_t> numbers;
  std::vector<std::shared_ptr<TypeStructure>> byNumber;
  byNumber.reserve(structures.size());
  for (const auto &entry : structures) {
    if (!entry.second) {
      throw TypeErrors::unexpectedNullType("Tavik.TypeStructureDependency", "sort");
    }
    numbers.emplace(entry.first, byNumber.size());
    byNumber.push_back(entry.second);
  }
  Graph graph(byNumber.size());
  for (const auto &entry : structures) {
    // A set, so that a structure used by several fields of one user gives a single edge.
    std::set<UUId> used;
    for (const auto &field : entry.second->fields()) {
      collect(*field->type(), used);
    }
    const uint64_t user = numbers.at(entry.first);
    for (const auto &id : used) {
      // The edge runs from the used structure to its user. If structure 0 has a vector of
      // structure 1, the edge is 1 to 0, and 1 is listed before 0.
      graph.addEdge(numbers.at(id), user);
    }
  }
  std::vector<std::shared_ptr<TypeStructure>> result;
  result.reserve(byNumber.size());
  for (const auto node : graph.sort()) {
    result.push_back(byNumber.at(node));
  }
  return result;
}

} // namespace Tavik
