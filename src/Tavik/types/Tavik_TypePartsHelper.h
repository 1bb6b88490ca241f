#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tavik {

// The parts of a type that every value of it holds whatever its bytes: a
// tuple's members and a structure's fields, and, with boxes, an optional's
// content and a variant's alternatives. The walks over types that the value
// reader and writer make once per type, parts first, go through these.
struct TypePartsHelper {
  static bool hasParts(const Type &type, bool boxes) {
    switch (type.typeCode) {
    case TypeCode::Tuple:
    case TypeCode::Structure: return true;
    case TypeCode::Optional:
    case TypeCode::Variant: return boxes;
    default: return false;
    }
  }

  template <class F> static void forParts(const Type &type, bool boxes, F &&f) {
    switch (type.typeCode) {
    case TypeCode::Tuple:
      for (const auto &member : static_cast<const TypeTuple &>(type).types)
        f(member);
      break;
    case TypeCode::Structure:
      for (const auto &field : static_cast<const TypeStructure &>(type).fields())
        f(field->type());
      break;
    case TypeCode::Optional:
      if (boxes)
        f(static_cast<const TypeOptional &>(type).elementType);
      break;
    case TypeCode::Variant:
      if (boxes)
        for (const auto &alternative : static_cast<const TypeVariant &>(type).types)
          f(alternative);
      break;
    default: break;
    }
  }

  // Works out a fact of every part of root once, parts first, with an
  // explicit stack: types share their parts, so a walk of every path could
  // take exponential time. parts(type, f) calls f with each part that
  // hasParts(type) says there are; leaf answers a type without parts, node a
  // type from the facts of its parts in order. The types must outlive memo.
  template <class T, class Parts, class HasParts, class Leaf, class Node>
  static T walk(const std::shared_ptr<Type> &root, std::unordered_map<const Type *, T> &memo, Parts &&parts,
                HasParts &&hasParts, Leaf &&leaf, Node &&node) {
    if (!hasParts(*root)) {
      return leaf(root);
    }
    if (auto found = memo.find(root.get()); found != memo.end()) {
      return found->second;
    }
    std::vector<std::pair<const Type *, bool>> stack{{root.get(), false}};
    std::vector<T> values;
    while (!stack.empty()) {
      auto [type, expanded] = stack.back();
      stack.pop_back();
      if (memo.count(type)) {
        continue;
      }
      if (!expanded) {
        stack.emplace_back(type, true);
        parts(*type, [&](const std::shared_ptr<Type> &part) {
          if (hasParts(*part) && !memo.count(part.get()))
            stack.emplace_back(part.get(), false);
        });
        continue;
      }
      values.clear();
      parts(*type, [&](const std::shared_ptr<Type> &part) {
        values.push_back(hasParts(*part) ? memo.at(part.get()) : leaf(part));
      });
      memo.emplace(type, node(*type, values));
    }
    return memo.at(root.get());
  }
};

} // namespace Tavik
