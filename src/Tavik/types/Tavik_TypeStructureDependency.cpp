#include "Tavik_TypeStructureDependency.h"

#include "Tavik_Graph.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_Value.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueWalk.h"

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

// The structures of the values that the anys in a field's default hold, at
// any depth: the default is read against the registry being built, so each
// must be registered before the structure whose field it is.
void collectHeld(const TypeStructureField &field, std::set<UUId> &held) {
  const auto &defaultValue = field.defaultValue();
  if (!defaultValue || !ValueContainment::mayHold(*field.type(), *TypeAny::Instance())) {
    return;
  }
  ValueWalk::forEach(*defaultValue, [&held](const Value &value) {
    if (value.code() == TypeCode::Any) {
      const auto &box = static_cast<const ValueAny &>(value);
      if (!box.isNil()) {
        collect(*box.unwrap()->type(), held);
      }
    }
  });
}

std::vector<std::shared_ptr<TypeStructure>>
orderStructures(const std::vector<std::shared_ptr<TypeStructure>> &byNumber,
                const std::vector<std::vector<uint64_t>> &edges) {
  Graph graph(byNumber.size());
  for (uint64_t user = 0; user < edges.size(); ++user) {
    for (const auto used : edges[user]) {
      graph.addEdge(used, user);
    }
  }
  std::vector<std::shared_ptr<TypeStructure>> result;
  result.reserve(byNumber.size());
  for (const auto node : graph.sort()) {
    result.push_back(byNumber.at(node));
  }
  return result;
}

} // namespace

std::vector<std::shared_ptr<TypeStructure>>
TypeStructureDependency::sort(const std::map<UUId, std::shared_ptr<TypeStructure>> &structures) {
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
  // Per structure, by number: the structures its fields use, then those that
  // its defaults hold and its fields do not use. A held structure that the
  // map lacks (from another registry) cannot be placed, and is left out.
  std::vector<std::vector<uint64_t>> uses(byNumber.size());
  std::vector<std::vector<uint64_t>> holds(byNumber.size());
  bool anyHeld = false;
  for (const auto &entry : structures) {
    const uint64_t user = numbers.at(entry.first);
    std::set<UUId> used;
    std::set<UUId> held;
    for (const auto &field : entry.second->fields()) {
      collect(*field->type(), used);
      collectHeld(*field, held);
    }
    for (const auto &id : used) {
      uses[user].push_back(numbers.at(id));
    }
    for (const auto &id : held) {
      auto found = numbers.find(id);
      if (found != numbers.end() && found->second != user && !used.count(id)) {
        holds[user].push_back(found->second);
        anyHeld = true;
      }
    }
  }
  auto result = orderStructures(byNumber, uses);
  if (!anyHeld) {
    return result;
  }
  // The order of the fields alone stands when it already places every held
  // structure first, so that registries that were written readably keep
  // their bytes; otherwise the held structures join the edges.
  std::vector<uint64_t> place(byNumber.size());
  for (uint64_t i = 0; i < result.size(); ++i) {
    place[numbers.at(result[i]->runtimeId)] = i;
  }
  bool placed = true;
  for (uint64_t user = 0; user < holds.size() && placed; ++user) {
    for (const auto held : holds[user]) {
      placed = placed && place[held] < place[user];
    }
  }
  if (placed) {
    return result;
  }
  for (uint64_t user = 0; user < uses.size(); ++user) {
    uses[user].insert(uses[user].end(), holds[user].begin(), holds[user].end());
  }
  return orderStructures(byNumber, uses);
}

} // namespace Tavik
