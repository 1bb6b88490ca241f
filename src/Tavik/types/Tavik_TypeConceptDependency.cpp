/*
 * Numbers the concepts, turns each parent link into a graph edge, and maps the sorted node numbers
 * back to concepts.
 */
#include "Tavik_TypeConceptDependency.h"

#include "Tavik_Graph.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeErrors.h"

namespace Tavik {

std::vector<std::shared_ptr<TypeConcept>>
TypeConceptDependency::sort(const std::map<UUId, std::shared_ptr<TypeConcept>> &concepts) {
  std::map<UUId, uint64_t> numbers;
  std::vector<std::shared_ptr<TypeConcept>> byNumber;
  byNumber.reserve(concepts.size());
  for (const auto &entry : concepts) {
    if (!entry.second) {
      throw TypeErrors::unexpectedNullType("Tavik.TypeConceptDependency", "sort");
    }
    // The number is the slot that the concept takes in byNumber on the next line, so the two must
    // stay in step.
    numbers.emplace(entry.first, byNumber.size());
    byNumber.push_back(entry.second);
  }
  Graph graph(byNumber.size());
  for (const auto &entry : concepts) {
    const auto &parent = entry.second->parent();
    if (parent) {
      // The edge runs from parent to child; a root adds none.
      graph.addEdge(numbers.at(parent->runtimeId), numbers.at(entry.first));
    }
  }
  std::vector<std::shared_ptr<TypeConcept>> result;
  result.reserve(byNumber.size());
  for (const auto node : graph.sort()) {
    result.push_back(byNumber.at(node));
  }
  return result;
}

} // namespace Tavik
