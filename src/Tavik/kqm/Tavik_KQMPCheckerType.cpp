/*
 * Applies rules to the types written in the tree and finds structures that contain themselves. One
 * traversal reaches the types of fields, attachment documents and functions and passes each to a
 * visit method, which descends into nested types to examine the variants. The recursion check
 * works differently: it gathers which structures each structure holds, then searches that graph
 * once it is complete. Both rely on names resolved beforehand in the reference nodes: an
 * unresolved one is compared by its text in variants and left out of the graph.
 */
#include "Tavik_KQMPCheckerType.h"

#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMPHelper.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeTextHelper.h"

#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>

namespace Tavik::KQMP {

void CheckerType::check(const std::shared_ptr<KQMParseReport> &report) {
  for (const auto &structure : definitions().structures) {
    checkStructure(*structure, report);
  }
  checkOutsideStructures(report);
}

// Each field's type is passed twice, as the owner and as the type to examine. The owner stays the
// top-level type, so a rule can place its error there even when the fault is nested deep inside.
void CheckerType::checkStructure(const NodeStructure &structure,
                                 const std::shared_ptr<KQMParseReport> &report) {
  for (const auto &field : structure.fields) {
    visit(field->type, field->type, report);
  }
}

// Parameters are visited before the result of their function, and errors are filed in that order.
void CheckerType::checkOutsideStructures(const std::shared_ptr<KQMParseReport> &report) {
  const auto &d = definitions();
  for (const auto &attachment : d.attachments) {
    visit(attachment->documentType, attachment->documentType, report);
  }
  for (const auto &pool : d.functionPools) {
    for (const auto &function : pool->functions) {
      for (const auto &parameter : function->parameters) {
        visit(parameter->type, parameter->type, report);
      }
      visit(function->returnType, function->returnType, report);
    }
  }
  for (const auto &pool : d.attachmentFunctionPools) {
    for (const auto &function : pool->functions) {
      for (const auto &parameter : function->parameters) {
        visit(parameter->type, parameter->type, report);
      }
      visit(function->returnType, function->returnType, report);
    }
  }
}

namespace {
// Descends through the type; calls rule on every variant (its node and its
// element list) before descending into its elements.
template <class Rule> void descend(const std::shared_ptr<Node> &type, Rule &&rule) {
  // A reference, key, vec, mat or null pointer matches no branch and ends the descent. References
  // are not followed, so a structure that contains itself cannot make this loop; its inner types
  // are reached through its own fields.
  if (const auto *tuple = dynamic_cast<const NodeTypeTuple *>(type.get())) {
    for (const auto &member : tuple->types) {
      descend(member, rule);
    }
  } else if (const auto *variant = dynamic_cast<const NodeTypeVariant *>(type.get())) {
    rule(type, variant->types);
    for (const auto &member : variant->types) {
      descend(member, rule);
    }
  } else if (const auto *optional = dynamic_cast<const NodeTypeOptional *>(type.get())) {
    descend(optional->elementType, rule);
  } else if (const auto *vector = dynamic_cast<const NodeTypeVector *>(type.get())) {
    descend(vector->elementType, rule);
  } else if (const auto *set = dynamic_cast<const NodeTypeSet *>(type.get())) {
    descend(set->elementType, rule);
  } else if (const auto *xarray = dynamic_cast<const NodeTypeXArray *>(type.get())) {
    descend(xarray->elementType, rule);
  } else if (const auto *map = dynamic_cast<const NodeTypeMap *>(type.get())) {
    // A map is the one container with two nested types, and a variant may hide in either.
    descend(map->keyType, rule);
    descend(map->elementType, rule);
  }
}
} // namespace

namespace {
// Numbers the types written in the tree so that two nodes get one number
// exactly when they name one type: references and keys count by the type they
// resolve to (T and N::T are one), everything else by its shape. Each node is
// numbered once, from the numbers of its members, so numbering a type costs
// its size however deep the variants nest.
class VariantMemberShapes {
public:
  uint64_t of(const std::shared_ptr<Node> &type) {
    // A null type gets the number of the empty shape, which no node can share because every other
    // shape starts with a letter.
    if (!type) {
      return intern("");
    }
    // The cache goes by node address, so it holds only while the tree keeps its nodes alive. The
    // same type written at two places is two nodes, which meet again in intern.
    if (const auto found = _numbers.find(type.get()); found != _numbers.end()) {
      return found->second;
    }
    std::string shape;
    if (const auto *reference = dynamic_cast<const NodeTypeReference *>(type.get())) {
      // The resolved name makes T and N::T equal when they mean one type. Without a resolved name
      // the written text stands in, so two spellings then count as different.
      shape = "r" + (reference->referencedTypeName ? reference->referencedTypeName->representation()
                                                   : reference->typeIdentifier);
    } else if (const auto *key = dynamic_cast<const NodeTypeKey *>(type.get())) {
      shape = "k" + (key->elementTypeName ? key->elementTypeName->representation() : key->elementIdentifier);
    } else if (const auto *tuple = dynamic_cast<const NodeTypeTuple *>(type.get())) {
      shape = members("t", tuple->types);
    } else if (const auto *variant = dynamic_cast<const NodeTypeVariant *>(type.get())) {
      // Member order is part of the shape: with A numbered 0 and B numbered 1, variant<A, B> gives
      // "a0,1," and variant<B, A> gives "a1,0,", two different types.
      shape = members("a", variant->types);
    } else if (const auto *optional = dynamic_cast<const NodeTypeOptional *>(type.get())) {
      shape = members("o", {optional->elementType});
    } else if (const auto *vector = dynamic_cast<const NodeTypeVector *>(type.get())) {
      shape = members("v", {vector->elementType});
    } else if (const auto *set = dynamic_cast<const NodeTypeSet *>(type.get())) {
      shape = members("s", {set->elementType});
    } else if (const auto *xarray = dynamic_cast<const NodeTypeXArray *>(type.get())) {
      shape = members("x", {xarray->elementType});
    } else if (const auto *map = dynamic_cast<const NodeTypeMap *>(type.get())) {
      shape = members("m", {map->keyType, map->elementType});
    } else {
      // vec and mat: their text is their shape.
      shape = "p" + type->identifier();
    }
    // The members were interned while the shape was built, so they have lower numbers. In a fresh
    // object vector<T> numbers T as 0, then its own shape "v0," as 1; a second vector<T> builds
    // "v0," again and also gets 1.
    const uint64_t number = intern(shape);
    _numbers.emplace(type.get(), number);
    return number;
  }

private:
  std::string members(const char *kind, const std::vector<std::shared_ptr<Node>> &types) {
    std::string shape = kind;
    for (const auto &member : types) {
      // The comma keeps the numbers apart: without it members 1 and 23 would read the same as 12
      // and 3.
      shape += std::to_string(of(member)) + ",";
    }
    return shape;
  }

  uint64_t intern(const std::string &shape) {
    // The size is taken before the insertion, so a new shape gets the next free number, counting
    // from 0. For a known shape emplace changes nothing and returns the entry with its old number.
    return _shapes.emplace(shape, static_cast<uint64_t>(_shapes.size())).first->second;
  }

  std::unordered_map<const Node *, uint64_t> _numbers;
  std::unordered_map<std::string, uint64_t> _shapes;
};
} // namespace

namespace {
// The bytes of a variant's text in its later duplicate entries.
constexpr size_t VariantTextInLaterEntries = 64;

// The first bytes of text, never cutting a UTF-8 sequence, and the mark of a
// text that was cut.
std::string cutVariantText(const std::string &text, size_t bytes) {
  // The text must be at least as long as bytes, since text[end] is read first. That byte is the
  // first one dropped; while it is a continuation byte, the cut would split a character and moves
  // back. With a two-byte character at 63 and 64, end goes from 64 to 63 and the whole character
  // is dropped.
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end) + TypeTextHelper::Mark;
}
} // namespace

void CheckerTypeVariantDuplicated::visit(const std::shared_ptr<Node> &, const std::shared_ptr<Node> &type,
                                         const std::shared_ptr<KQMParseReport> &report) {
  // One numbering serves the whole visit, so an inner variant reuses the numbers already worked
  // out for the outer one.
  VariantMemberShapes shapes;
  // The entries stand at the variant that holds the duplicates, so two
  // duplicates of one first element written alike make one entry.
  std::set<std::pair<const Node *, std::string>> reported;
  descend(type,
          [&](const std::shared_ptr<Node> &variant, const std::vector<std::shared_ptr<Node>> &elements) {
            // Maps each type number to the first element that has it. It is made anew for each
            // variant, so equal elements of an outer and an inner variant are not duplicates of
            // each other.
            std::unordered_map<uint64_t, const Node *> first;
            // The variant's text, whole (bounded) in its first entry and cut short in
            // the others, so that a report stays in proportion to its source.
            std::string variantText;
            for (const auto &element : elements) {
              // When the number is already present, emplace keeps the old entry, so it->second is
              // still the first element, the one the message points back to.
              auto [it, inserted] = first.emplace(shapes.of(element), element.get());
              if (inserted) {
                continue;
              }
              std::string elementText = element->identifier();
              // In variant<T, T, T> the third element repeats the pair of the second and is
              // skipped. In variant<T, N::T, T>, all one type, the spellings N::T and T differ and
              // make two entries.
              if (!reported.emplace(it->second, elementText).second) {
                continue;
              }
              // The text is built only once a duplicate is found, so a sound variant costs no
              // text. From the second entry on it is cut if it exceeds 64 bytes, which also meets
              // the length that cutVariantText needs.
              if (variantText.empty()) {
                variantText = TypeTextHelper::bounded(variant->identifier());
              } else if (variantText.size() > VariantTextInLaterEntries) {
                variantText = cutVariantText(variantText, VariantTextInLaterEntries);
              }
              placeError(*_builder, report, variant->token(),
                         "The type " + TypeTextHelper::bounded(elementText) + " is duplicated in " +
                             variantText + placeOf(*_builder, it->second->token()));
            }
          });
}

void CheckerTypeVariantTooMany::visit(const std::shared_ptr<Node> &owner, const std::shared_ptr<Node> &type,
                                      const std::shared_ptr<KQMParseReport> &report) {
  descend(type, [&](const std::shared_ptr<Node> &, const std::vector<std::shared_ptr<Node>> &elements) {
    // Elements count as written, duplicates included: 256 pass and 257 are refused. The error
    // stands at the owner, so an oversized variant inside a vector is reported at the top-level
    // type.
    if (elements.size() > 256) {
      placeError(*_builder, report, owner->token(), "variant element types are limited to 256.");
    }
  });
}

void StructureDependency::collect(const std::vector<std::shared_ptr<NodeStructure>> &structures) {
  // All names must be known before the first add, because _collect drops a reference to a name it
  // does not know. Otherwise a structure that refers to a later one would lose that dependency.
  know(structures);
  for (const auto &structure : structures) {
    add(*structure);
  }
  close();
}

void StructureDependency::know(const std::vector<std::shared_ptr<NodeStructure>> &structures) {
  for (const auto &structure : structures) {
    _structures.insert(structure->typeName());
  }
}

void StructureDependency::add(const NodeStructure &structure) {
  // As a set, it keeps one dependency however many fields hold the same structure. A structure
  // that holds none still gets an entry, with an empty set.
  std::set<TypeName> dependencies;
  for (const auto &field : structure.fields) {
    _collect(field->type, dependencies);
  }
  // A structure defined twice keeps its first entry; the duplicate is
  // reported by the namespace phase and never reaches here.
  _dependencies.emplace(structure.typeName(), std::move(dependencies));
}

// Builds the search from the dependencies gathered so far and replaces an earlier one, so it
// belongs after the last add.
void StructureDependency::close() { _search.emplace(_dependencies); }

void StructureDependency::_collect(const std::shared_ptr<Node> &type, std::set<TypeName> &into) const {
  if (const auto *reference = dynamic_cast<const NodeTypeReference *>(type.get())) {
    // References to anything but a known structure, and unresolved ones, add nothing. A key
    // matches no branch, so a structure may hold a key to itself without counting as recursive,
    // while a vector of itself does count.
    if (reference->referencedTypeName && _structures.count(*reference->referencedTypeName) > 0) {
      into.insert(*reference->referencedTypeName);
    }
  } else if (const auto *tuple = dynamic_cast<const NodeTypeTuple *>(type.get())) {
    for (const auto &member : tuple->types) {
      _collect(member, into);
    }
  } else if (const auto *variant = dynamic_cast<const NodeTypeVariant *>(type.get())) {
    for (const auto &member : variant->types) {
      _collect(member, into);
    }
  } else if (const auto *optional = dynamic_cast<const NodeTypeOptional *>(type.get())) {
    _collect(optional->elementType, into);
  } else if (const auto *vector = dynamic_cast<const NodeTypeVector *>(type.get())) {
    _collect(vector->elementType, into);
  } else if (const auto *set = dynamic_cast<const NodeTypeSet *>(type.get())) {
    _collect(set->elementType, into);
  } else if (const auto *xarray = dynamic_cast<const NodeTypeXArray *>(type.get())) {
    _collect(xarray->elementType, into);
  } else if (const auto *map = dynamic_cast<const NodeTypeMap *>(type.get())) {
    _collect(map->keyType, into);
    _collect(map->elementType, into);
  }
}

// Before close this answers nothing for every name, which looks the same as finding no cycle.
std::optional<TypeName> StructureDependency::isRecursive(const TypeName &typeName) const {
  return _search ? _search->find(typeName) : std::nullopt;
}

// Prints to standard output one line per structure with the structures it holds, as in "A <-- {B,
// C}".
void StructureDependency::debug() const {
  std::cout << "Structure Dependencies:\n";
  for (const auto &[structure, dependencies] : _dependencies) {
    std::vector<std::string> names;
    for (const auto &d : dependencies) {
      names.push_back(d.representation());
    }
    std::cout << structure.representation() << " <-- {" << StringHelper::join(names, ", ") << "}\n";
  }
}

void CheckerTypeStructureRecursive::begin() {
  // Starts from an empty graph, so nothing from an earlier run remains. The names must be in place
  // here because the add calls that follow filter by them.
  _dependency = StructureDependency();
  _dependency.know(definitions().structures);
}

void CheckerTypeStructureRecursive::finish(const std::shared_ptr<KQMParseReport> &report) {
  // The search has to exist before the loop below, or no structure would be reported.
  _dependency.close();
  for (const auto &structure : definitions().structures) {
    // Each structure is asked separately, so if A holds B and B holds A, both get an error, each
    // at its own name.
    if (auto answer = _dependency.isRecursive(structure->typeName())) {
      std::ostringstream message;
      Helper::isRecursiveWith(message << "The struct " << structure->typeName().representation(),
                              answer->representation());
      placeError(*_builder, report, structure->identifierToken, message.str());
    }
  }
}

} // namespace Tavik::KQMP
