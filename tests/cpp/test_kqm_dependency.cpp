/*
 * Checks in which order the dependency classes list the elements of a model, and the relation
 * their debug() prints. The concept and structure classes work from a whole model, while
 * KQMDefinitionsDependency starts empty and grows with each visit(), and the namespace class is
 * filled by collect(), so these calls must come before sorted(). KQMDefinitionsRegionOrder keeps
 * the names already taken and answers with the rest. Fixed cases pin exact orders and errors; the
 * seeded tests compare the classes with a plain recomputation on random models.
 */
#include "Tavik_KQMDefinitionsInspector.h"
#include "Tavik_KQMDependency.h"
#include "kqm_test_support.h"
#include "type_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>

namespace test_kqm_dependency {

using namespace Tavik;
using namespace KQMTest;
using D = KQMTypeReferenceDomain;

namespace {

// Reduces elements to their short names, without the namespace, and keeps their order, so that an
// expected order can be written as a list of words.
template <class E> std::vector<std::string> names(const std::vector<std::shared_ptr<E>> &elements) {
  std::vector<std::string> result;
  for (const auto &e : elements) {
    result.push_back(e->typeName.name());
  }
  return result;
}

// Overload for the classes whose sorted() gives type names instead of elements. The template above
// cannot match it, since it takes shared pointers.
std::vector<std::string> names(const std::vector<TypeName> &typeNames) {
  std::vector<std::string> result;
  for (const auto &t : typeNames) {
    result.push_back(t.name());
  }
  return result;
}

using Names = std::vector<std::string>;

// Runs f and returns what it printed to standard output. GoogleTest allows one capture at a time,
// so f must not call this helper itself.
template <class F> std::string captured(F &&f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

} // namespace

// Car and Boat are listed around Animal, and both need Vehicle first. The exact order is pinned:
// the two roots come out in the reverse of their listing, the children of Vehicle as listed.
TEST(KQMConceptDependency, ParentsFirst) {
  auto model = KQMDefinitions::make();
  addConcept(*model, Geo(), "Vehicle");
  addConcept(*model, Geo(), "Car", concept_(Geo(), "Vehicle"));
  addConcept(*model, Geo(), "Animal");
  addConcept(*model, Geo(), "Boat", concept_(Geo(), "Vehicle"));
  KQMConceptDependency order(model);
  EXPECT_EQ(names(order.sorted()), (Names{"Animal", "Vehicle", "Car", "Boat"}));
  EXPECT_EQ(order.dependencies(TypeName(Geo(), "Car")), std::set<TypeName>{TypeName(Geo(), "Vehicle")});
  // An unknown name gives an empty set, the same answer as for a concept without a parent, and
  // raises nothing.
  EXPECT_TRUE(order.dependencies(TypeName(Geo(), "Nope")).empty());
  // The relation is printed by name, Animal to Vehicle, while the last line follows the sorted
  // order.
  EXPECT_EQ(captured([&] { order.debug(); }),
            "Dependencies:\n"
            "Geo::Animal <- {}\n"
            "Geo::Boat <- {Geo::Vehicle}\n"
            "Geo::Car <- {Geo::Vehicle}\n"
            "Geo::Vehicle <- {}\n"
            "Ordered concepts: Geo::Animal, Geo::Vehicle, Geo::Car, Geo::Boat\n");
}

TEST(KQMConceptDependency, OrderCases) {
  {
    // Nothing ties A to B, so either order would be valid. The test fixes the one the sort gives,
    // so that a change to it is noticed.
    auto model = KQMDefinitions::make();
    addConcept(*model, Geo(), "A");
    addConcept(*model, Geo(), "B");
    EXPECT_EQ(names(KQMConceptDependency(model).sorted()), (Names{"B", "A"}));
  }
  {
    auto model = KQMDefinitions::make();
    // Listed exactly backwards: C needs B and B needs A, which leaves A, B, C as the only valid
    // order.
    addConcept(*model, Geo(), "C", concept_(Geo(), "B"));
    addConcept(*model, Geo(), "B", concept_(Geo(), "A"));
    addConcept(*model, Geo(), "A");
    EXPECT_EQ(names(KQMConceptDependency(model).sorted()), (Names{"A", "B", "C"}));
  }
  {
    // A name listed twice comes out twice, both times as the first element.
    auto model = KQMDefinitions::make();
    auto first = addConcept(*model, Geo(), "A");
    addConcept(*model, Geo(), "A");
    auto sorted = KQMConceptDependency(model).sorted();
    ASSERT_EQ(sorted.size(), 2u);
    // The pointers are compared because both concepts are called A, and their names could not tell
    // the first from the second.
    EXPECT_EQ(sorted[0], first);
    EXPECT_EQ(sorted[1], first);
  }
  {
    auto model = KQMDefinitions::make();
    addConcept(*model, Geo(), "A", concept_(Geo(), "Missing"));
    // A parent absent from the model is not skipped. Building the order and sorting it are one
    // expression here, so the test does not depend on which of the two raises.
    EXPECT_THROW(KQMConceptDependency(model).sorted(), std::out_of_range);
  }
}

// Line names Point twice and Polygon reaches Line through a vector. Polygon needs Line and Line
// needs Point, so only one order is valid, although the model lists Line first.
TEST(KQMStructureDependency, UsedStructuresFirst) {
  auto point = structure(Geo(), "Point");
  auto line = structure(Geo(), "Line");
  auto model = KQMDefinitions::make();
  addStructure(*model, Geo(), "Line", {field("a", point), field("b", point)});
  addStructure(*model, Geo(), "Point", {field("x", KQMTypeReference::Double())});
  addStructure(*model, Geo(), "Polygon", {field("l", KQMTypeVector::make(line)), field("p", point)});
  KQMStructureDependency order(model);
  EXPECT_EQ(names(order.sorted()), (Names{"Point", "Line", "Polygon"}));
  // The two fields of Line that use Point give a single entry, because the dependencies of a name
  // form a set.
  EXPECT_EQ(captured([&] { order.debug(); }), "Dependencies:\n"
                                              "Geo::Line <- {Geo::Point}\n"
                                              "Geo::Point <- {}\n"
                                              "Geo::Polygon <- {Geo::Line, Geo::Point}\n"
                                              "Ordered structs: Geo::Point, Geo::Line, Geo::Polygon\n");
}

// Each row gives the structure User one field and asks whether its type makes User depend on
// Point. Containers pass the dependency on at any depth, a key does not.
TEST(KQMStructureDependency, WhatAFieldCounts) {
  auto point = structure(Geo(), "Point");
  struct Case {
    KQMTypePtr type;
    bool counts;
  };
  // In the key row the concept bears the name of the structure Point, so the row shows that a
  // key's element is left out even when its name would match.
  const std::vector<Case> cases = {
      {KQMTypeOptional::make(point), true},
      {KQMTypeVector::make(point), true},
      {KQMTypeMap::make(KQMTypeReference::String(), point), true},
      {KQMTypeVariant::make({KQMTypeReference::Int32(), point}), true},
      {KQMTypeTuple::make({point}), true},
      {KQMTypeXArray::make(KQMTypeSet::make(point)), true},
      // The domain is not looked at: a name of the model's structures counts.
      {ref(Geo(), "Point", D::Concept), true},
      {KQMTypeKey::make(concept_(Geo(), "Point")), false},
      {KQMTypeReference::String(), false},
  };
  for (const auto &c : cases) {
    // Point is the only other structure of the model, so the size of the set, 1 or 0, is enough to
    // tell whether the field counted.
    auto model = KQMDefinitions::make();
    addStructure(*model, Geo(), "Point", {});
    addStructure(*model, Geo(), "User", {field("f", c.type)});
    KQMStructureDependency order(model);
    EXPECT_EQ(order.dependencies(TypeName(Geo(), "User")).size(), c.counts ? 1u : 0u)
        << c.type->representation();
  }
  // A null field type adds nothing.
  auto model = KQMDefinitions::make();
  addStructure(*model, Geo(), "User", {field("f", nullptr)});
  EXPECT_TRUE(KQMStructureDependency(model).dependencies(TypeName(Geo(), "User")).empty());
}

// With nothing in the model, the fixed headings are still printed and the lists after them are
// empty. The namespace class prints no line with an order at all.
TEST(KQMDependency, EmptyModelDebugTexts) {
  auto model = KQMDefinitions::make();
  KQMConceptDependency concepts(model);
  EXPECT_TRUE(concepts.sorted().empty());
  EXPECT_EQ(captured([&] { concepts.debug(); }), "Dependencies:\nOrdered concepts: \n");
  EXPECT_EQ(captured([&] { KQMStructureDependency(model).debug(); }), "Dependencies:\nOrdered structs: \n");
  auto inspector = KQMDefinitionsInspector::make(model);
  // No type is visited, so this one would be empty for any model. It does not start from the
  // model's elements as the concept and structure classes do.
  KQMDefinitionsDependency types(inspector);
  EXPECT_EQ(captured([&] { types.debug(); }), "Dependencies:\nOrdered types: \n");
  // This class is made without a model and receives the inspector in collect(), which has to run
  // before the other calls can tell anything.
  KQMDefinitionsNameSpaceDependency nameSpaces;
  nameSpaces.collect(inspector);
  EXPECT_TRUE(nameSpaces.sorted().empty());
  EXPECT_EQ(captured([&] { nameSpaces.debug(); }), "Namespace dependencies:\n");
}

// One visit of Polygon has to bring in what it uses, through the vector as well as directly.
// Double is a primitive and gets no place in the order.
TEST(KQMDefinitionsDependency, ReachedTypesInOrder) {
  auto model = KQMDefinitions::make();
  model->enumerations.push_back(KQMEnumeration::make(TypeName(Geo(), "Color"), {}, "", {}));
  addStructure(*model, Geo(), "Point",
               {field("x", KQMTypeReference::Double()), field("y", KQMTypeReference::Double())});
  addStructure(*model, Geo(), "Polygon",
               {field("points", KQMTypeVector::make(structure(Geo(), "Point"))),
                field("color", ref(Geo(), "Color", D::Enumeration))});
  // No visited type leads to this structure, so it must be absent from the order and from the
  // printed relation.
  addStructure(*model, Geo(), "Unused", {});
  KQMDefinitionsDependency order(KQMDefinitionsInspector::make(model));
  order.visit(structure(Geo(), "Polygon"));
  EXPECT_EQ(names(order.sorted()), (Names{"Point", "Color", "Polygon"}));
  EXPECT_EQ(captured([&] { order.debug(); }), "Dependencies:\n"
                                              "Geo::Color <- {}\n"
                                              "Geo::Point <- {}\n"
                                              "Geo::Polygon <- {Geo::Color, Geo::Point}\n"
                                              "Ordered types: Geo::Point, Geo::Color, Geo::Polygon\n");
}

// A key needs more than the element it names: a club brings its members, and each member its
// parents. Visiting key<Fleet> therefore reaches four names: Thing, Car, Boat and Fleet.
TEST(KQMDefinitionsDependency, KeyOfAClubReachesMembersAndAncestors) {
  auto model = KQMDefinitions::make();
  addConcept(*model, Geo(), "Thing");
  addConcept(*model, Geo(), "Car", concept_(Geo(), "Thing"));
  addConcept(*model, Geo(), "Boat");
  model->clubs.push_back(
      KQMClub::make(TypeName(Geo(), "Fleet"), {concept_(Geo(), "Car"), concept_(Geo(), "Boat")}, "", {}));
  KQMDefinitionsDependency order(KQMDefinitionsInspector::make(model));
  order.visit(KQMTypeKey::make(ref(Geo(), "Fleet", D::Club)));
  const Names sorted = names(order.sorted());
  // The size is required first, because the positions below mean little if a name is absent.
  ASSERT_EQ(sorted.size(), 4u);
  // Only relative positions are compared. Boat is unrelated to Thing and Car, so several orders
  // are valid, and the test leaves that choice open.
  auto at = [&](const std::string &n) { return std::find(sorted.begin(), sorted.end(), n) - sorted.begin(); };
  EXPECT_LT(at("Thing"), at("Car"));
  EXPECT_LT(at("Car"), at("Fleet"));
  EXPECT_LT(at("Boat"), at("Fleet"));
}

// Two moments of failure are kept apart: an undefined structure raises while it is visited, since
// its fields have to be read, whereas an undefined enumeration only shows when the order is asked
// for.
TEST(KQMDefinitionsDependency, MissingNamesRaiseOrFailInSorted) {
  auto model = KQMDefinitions::make();
  KQMDefinitionsDependency order(KQMDefinitionsInspector::make(model));
  TypeTest::expectTypeError([&] { order.visit(structure(Geo(), "Route")); }, 90,
                            "Unknown type name id Geo::Route [checkStructure].");
  // A failed name is checked again on the next visit, not taken as walked.
  TypeTest::expectTypeError([&] { order.visit(structure(Geo(), "Route")); }, 90);

  auto withEnum = KQMDefinitions::make();
  addStructure(*withEnum, Geo(), "S", {field("c", ref(Geo(), "Color", D::Enumeration))});
  KQMDefinitionsDependency enumOrder(KQMDefinitionsInspector::make(withEnum));
  // This visit passes without an error, although Color is not in the model. The reference is
  // recorded, and the sort then fails to find it.
  enumOrder.visit(structure(Geo(), "S"));
  EXPECT_THROW(enumOrder.sorted(), std::out_of_range);
}

// Layered structures each using the layer below twice: walking every use
// again would take 2^depth steps. A cycle (possible in a model read from JSON
// or bytes) would never end.
TEST(KQMDefinitionsDependency, SharedAndCyclicRelationsEnd) {
  auto model = KQMDefinitions::make();
  // The top layer, L63, reaches L0 over 2^63 different paths, so the test only ends if each
  // structure is walked once.
  const int depth = 64;
  addStructure(*model, Geo(), "L0", {});
  for (int i = 1; i < depth; ++i) {
    auto below = structure(Geo(), "L" + std::to_string(i - 1));
    addStructure(*model, Geo(), "L" + std::to_string(i), {field("a", below), field("b", below)});
  }
  KQMDefinitionsDependency layered(KQMDefinitionsInspector::make(model));
  layered.visit(structure(Geo(), "L" + std::to_string(depth - 1)));
  const Names sorted = names(layered.sorted());
  // Each layer appears once in spite of the double use, and as every layer needs the one below,
  // the ends of the list are fixed.
  ASSERT_EQ(sorted.size(), static_cast<size_t>(depth));
  EXPECT_EQ(sorted.front(), "L0");
  EXPECT_EQ(sorted.back(), "L" + std::to_string(depth - 1));

  // Two cycles in one walk: S and T use each other, and from T a key leads to A and B, each of
  // which is the other's parent.
  auto cyclic = KQMDefinitions::make();
  addConcept(*cyclic, Geo(), "A", concept_(Geo(), "B"));
  addConcept(*cyclic, Geo(), "B", concept_(Geo(), "A"));
  addStructure(*cyclic, Geo(), "S", {field("t", KQMTypeOptional::make(structure(Geo(), "T")))});
  addStructure(*cyclic, Geo(), "T",
               {field("s", structure(Geo(), "S")), field("k", KQMTypeKey::make(concept_(Geo(), "A")))});
  KQMDefinitionsDependency order(KQMDefinitionsInspector::make(cyclic));
  order.visit(structure(Geo(), "S"));
  // Only the count is checked, the four names S, T, A and B. Within a cycle no order puts every
  // dependency first, so none is expected.
  EXPECT_EQ(order.sorted().size(), 4u);

  // A parent chain longer than any call stack would hold.
  auto chain = KQMDefinitions::make();
  // Visiting the last concept means climbing 49999 parents. A walk with one nested call per parent
  // would risk exhausting the stack, so the visit and the sort both have to manage without.
  const int length = 50000;
  addConcept(*chain, Geo(), "C0");
  for (int i = 1; i < length; ++i) {
    addConcept(*chain, Geo(), "C" + std::to_string(i), concept_(Geo(), "C" + std::to_string(i - 1)));
  }
  KQMDefinitionsDependency chained(KQMDefinitionsInspector::make(chain));
  chained.visit(concept_(Geo(), "C" + std::to_string(length - 1)));
  EXPECT_EQ(chained.sorted().size(), static_cast<size_t>(length));
}

TEST(KQMDefinitionsNameSpaceDependency, ReferredNamespacesFirst) {
  const NameSpace a = nameSpace("A", 1), b = nameSpace("B", 2), c = nameSpace("C", 3);
  auto model = KQMDefinitions::make();
  addStructure(*model, a, "P", {});
  // Of the three namespaces named here only A counts: a reference to the structure's own namespace
  // or to the global one makes no dependency. The global G is not defined in the model, and that
  // raises nothing.
  addStructure(*model, b, "Q",
               {field("p", structure(a, "P")), field("self", structure(b, "Q")),
                field("g", structure(NameSpace::Global(), "G"))});
  // Keys, vecs and mats tie no namespace to another, as in the parse.
  addStructure(*model, c, "R",
               {field("v", KQMTypeVec::make(ref(a, "Odd", D::Primitive), 2)),
                field("k", KQMTypeKey::make(concept_(a, "X"))),
                field("ks", KQMTypeVector::make(KQMTypeKey::make(concept_(b, "Y"))))});
  KQMDefinitionsNameSpaceDependency order;
  order.collect(KQMDefinitionsInspector::make(model));
  // B uses A, so A has to come before B. C has no relation to either, although its fields name
  // types of both, and its place in front is simply the order the sort gives.
  const auto sorted = order.sorted();
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].name, "C");
  EXPECT_EQ(sorted[1].name, "A");
  EXPECT_EQ(sorted[2].name, "B");
  EXPECT_EQ(captured([&] { order.debug(); }), "Namespace dependencies:\nA <-- {}\nB <-- {A}\nC <-- {}\n");

  // A type of a namespace where the model defines nothing: an unknown type
  // name, raised when collected rather than std::out_of_range when sorted.
  auto dangling = KQMDefinitions::make();
  // X itself is defined in A, but its parent lies in Z, a namespace that would have no entry of
  // its own to sort.
  addConcept(*dangling, a, "X", concept_(nameSpace("Z", 9), "Y"));
  KQMDefinitionsNameSpaceDependency failing;
  // The component is checked too: it is the inspector that reports the unknown name, during
  // collect().
  TestSupport::expectError([&] { failing.collect(KQMDefinitionsInspector::make(dangling)); }, "TypeErrors",
                           90, "Unknown type name id Z::Y [collectNameSpaces].",
                           "Tavik.KQMDefinitionsInspector");
}

// The namespaces a type names outside its own and the global one, through
// every member type but a key's.
void foreignNameSpaces(const NameSpace &own, const KQMTypePtr &type, std::set<NameSpace> &into) {
  // Walks a type down to its references and adds their namespaces to the set. The set removes
  // repeats and fixes the order in which the names are later printed.
  if (auto r = std::dynamic_pointer_cast<KQMTypeReference>(type)) {
    const NameSpace &other = r->typeName.nameSpace();
    if (!other.isGlobal() && other != own)
      into.insert(other);
  } else if (auto t = std::dynamic_pointer_cast<KQMTypeVector>(type)) {
    foreignNameSpaces(own, t->elementType, into);
  } else if (auto t = std::dynamic_pointer_cast<KQMTypeOptional>(type)) {
    foreignNameSpaces(own, t->elementType, into);
  } else if (auto t = std::dynamic_pointer_cast<KQMTypeMap>(type)) {
    foreignNameSpaces(own, t->keyType, into);
    foreignNameSpaces(own, t->elementType, into);
  } else if (auto t = std::dynamic_pointer_cast<KQMTypeTuple>(type)) {
    for (const auto &member : t->types)
      foreignNameSpaces(own, member, into);
  } else if (std::dynamic_pointer_cast<KQMTypeKey>(type)) {
    // a key ties no namespace to another
  } else {
    // Reached by a null type, which is fine and adds nothing, and by kinds of type not handled
    // above, which fail the test. If the random models start to use another container, it needs a
    // branch here, or its namespaces would be missing from the expected relation.
    ASSERT_TRUE(std::dynamic_pointer_cast<KQMTypeReference>(type) || !type) << type->representation();
  }
}

// The relation of seeded models (namespaces that use each other, in cycles
// too), against one collected namespace by namespace over the whole model.
TEST(KQMDefinitionsNameSpaceDependency, SeededRelationsAsCollectedNamespaceByNamespace) {
  // The fixed seed makes every run draw the same sequence, so a failing round can be repeated. The
  // generator is not reset between rounds, which is why they get different models.
  std::mt19937 random(11);
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto model = randomModel(random).model;
    const auto inspector = KQMDefinitionsInspector::make(model);
    // The whole debug text is built by hand and compared as one string, so a relation too many,
    // one too few or another order all fail.
    std::string expected = "Namespace dependencies:\n";
    // The lines follow the inspector's order of namespaces, so debug() has to print in that order
    // as well.
    for (const auto &ns : inspector->nameSpaces()) {
      // Emptied for each namespace, so that uses found for one do not leak into the line of the
      // next.
      std::set<NameSpace> used;
      // Three passes gather what ties a namespace to others: the parents of its concepts, the
      // members of its clubs and the field types of its structures.
      for (const auto &c : model->concepts)
        if (c->typeName.nameSpace() == ns && c->parent)
          foreignNameSpaces(ns, c->parent, used);
      for (const auto &u : model->clubs)
        if (u->typeName.nameSpace() == ns)
          for (const auto &member : u->members)
            foreignNameSpaces(ns, member, used);
      for (const auto &st : model->structures)
        if (st->typeName.nameSpace() == ns)
          for (const auto &f : st->fields)
            foreignNameSpaces(ns, f->type, used);
      std::string list;
      for (const auto &other : used)
        list += (list.empty() ? "" : ", ") + other.name;
      expected += ns.name + " <-- {" + list + "}\n";
    }
    KQMDefinitionsNameSpaceDependency order;
    order.collect(inspector);
    EXPECT_EQ(captured([&] { order.debug(); }), expected);
  }
}

// Each region's order is the fresh order of what it reaches less the names
// taken before: random models (chains, shared uses and cycles of parents,
// members and fields across namespaces), visited region by region as the
// renderer does, the taken names growing by each fresh order.
TEST(KQMDefinitionsRegionOrder, EachRegionIsTheFreshOrderLessTheTakenNames) {
  // The generator also picks the types of each region below, so adding or removing a draw changes
  // all later rounds.
  std::mt19937 random(69);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const RandomModel made = randomModel(random);
    auto inspector = KQMDefinitionsInspector::make(made.model);
    // One order serves all twelve regions, because the names taken in earlier regions are what is
    // under test. The fresh walk, in contrast, is made anew for each region.
    KQMDefinitionsRegionOrder order(inspector);
    for (int region = 0; region < 12; ++region) {
      SCOPED_TRACE("region " + std::to_string(region));
      std::vector<KQMTypePtr> types;
      // One to three types per region. The same type may be drawn twice, and a region may ask for
      // names that are all taken, in which case the expected order is empty.
      for (int t = 1 + static_cast<int>(random() % 3); t > 0; --t) {
        KQMTypePtr type = made.types[random() % made.types.size()];
        // About one type in four is wrapped in a vector. This leaves the names it reaches
        // unchanged, so the answer must not depend on the wrapping.
        types.push_back(random() % 4 == 0 ? KQMTypeVector::make(type) : type);
      }
      KQMDefinitionsDependency fresh(inspector);
      for (const auto &type : types) {
        fresh.visit(type);
      }
      const std::vector<TypeName> sorted = fresh.sorted();
      std::vector<TypeName> expected;
      // Filters the fresh order without moving anything: if it is A, B, C and A is taken, then B,
      // C is expected. This has to happen before the names are taken below.
      for (const auto &typeName : sorted) {
        if (!order.taken(typeName)) {
          expected.push_back(typeName);
        }
      }
      const auto untaken = order.sortedUntaken(types);
      // An empty optional would mean that the order declines to answer. These models hold only
      // regular references, so it has to answer in every region.
      ASSERT_TRUE(untaken.has_value());
      EXPECT_EQ(*untaken, expected);
      // Asking for the order takes nothing by itself; the caller does so name by name. The loop
      // runs over the full fresh order, so names taken earlier are taken again, which must change
      // nothing.
      for (const auto &typeName : sorted) {
        order.take(typeName);
      }
    }
  }
}

// Where only the fresh walk can tell (it raises, or leaves a name out), the
// order answers nothing, and takes nothing.
TEST(KQMDefinitionsRegionOrder, AnswersNothingWhereTheFreshWalkDecides) {
  // The regular model is the base for both halves: first with an irregular type in the request,
  // then with an irregular definition added to a copy of it.
  auto regular = KQMDefinitions::make();
  addConcept(*regular, Geo(), "Vehicle");
  addStructure(*regular, Geo(), "Route", {field("v", KQMTypeKey::make(concept_(Geo(), "Vehicle")))});
  regular->enumerations.push_back(KQMEnumeration::make(TypeName(Geo(), "Mode"), {}, ""));
  struct Case {
    const char *what;
    KQMTypePtr type;
  };
  // The rows cover two ways for a reference to be irregular: the name is defined nowhere, or it is
  // defined as another kind of element than the reference says.
  const std::vector<Case> cases = {
      {"undefined structure", structure(Geo(), "Missing")},
      {"undefined enumeration", ref(Geo(), "Missing", D::Enumeration)},
      {"a concept named as a structure", structure(Geo(), "Vehicle")},
      {"an enumeration named as a club", KQMTypeVector::make(ref(Geo(), "Mode", D::Club))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    KQMDefinitionsRegionOrder order(KQMDefinitionsInspector::make(regular));
    // Route alone could be answered, but one irregular type beside it makes the whole request go
    // without an answer. No partial order is given.
    EXPECT_FALSE(order.sortedUntaken({structure(Geo(), "Route"), c.type}).has_value());
    // Had the failed request marked Route as taken, the next answer would leave it out.
    EXPECT_FALSE(order.taken(TypeName(Geo(), "Route")));
    // The same object is asked again, which shows that a refusal does not spoil it for later
    // requests.
    const auto answer = order.sortedUntaken({structure(Geo(), "Route")});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(names(*answer), (Names{"Vehicle", "Route"}));
  }

  // A model whose definitions hold such a reference answers nothing at all.
  const std::vector<std::function<void(KQMDefinitions &)>> irregular = {
      [](KQMDefinitions &m) { addConcept(m, Geo(), "Car", structure(Geo(), "Vehicle")); },
      [](KQMDefinitions &m) { addConcept(m, Geo(), "Car", KQMTypeReference::Int32()); },
      [](KQMDefinitions &m) {
        // The concept Missing is defined nowhere, so the club has a member that cannot be found.
        m.clubs.push_back(KQMClub::make(TypeName(Geo(), "Fleet"), {concept_(Geo(), "Missing")}, ""));
      },
      [](KQMDefinitions &m) {
        // Mode is an enumeration in the base model, but the field names it as a structure, and the
        // optional around it must not hide this.
        addStructure(m, Geo(), "Leg", {field("m", KQMTypeOptional::make(structure(Geo(), "Mode")))});
      },
  };
  for (size_t i = 0; i < irregular.size(); ++i) {
    SCOPED_TRACE("irregular model " + std::to_string(i));
    // The copy receives the base model's lists before the definition is added, so the changes of
    // one round do not reach the next.
    auto model = KQMDefinitions::make();
    *model = *regular;
    irregular[i](*model);
    KQMDefinitionsRegionOrder order(KQMDefinitionsInspector::make(model));
    // Route has no link to the added concept, club or structure, and still gets no answer: the
    // regularity of the whole model decides, not only that of the part reached.
    EXPECT_FALSE(order.sortedUntaken({structure(Geo(), "Route")}).has_value());
  }
}

} // namespace test_kqm_dependency
