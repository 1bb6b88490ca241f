#pragma once
// A small registry shared by the tests of successor and random values and of
// document trees: a concept with a child, a club with one member and one
// without, an enumeration, and structures with and without a compact layout.

#include "Tavik_Definitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_UUId.h"

#include <memory>

namespace UtilityTest {

inline const Tavik::NameSpace Zoo(Tavik::UUId::parse("3c1d9a7e-52b4-4e0f-8a61-7d2e9b0c4f15"), "Zoo");

struct Registry {
  std::shared_ptr<Tavik::Definitions> defs = Tavik::Definitions::make();
  std::shared_ptr<Tavik::TypeConcept> animal, cat;
  std::shared_ptr<Tavik::TypeClub> pets, nobody;
  std::shared_ptr<Tavik::TypeEnumeration> color;
  std::shared_ptr<Tavik::TypeStructure> point, label;

  Registry() {
    using namespace Tavik;
    animal = defs->createConcept(Zoo, "Animal", "");
    cat = defs->createConcept(Zoo, "Cat", animal, "");
    pets = defs->createClub(Zoo, "Pets", "");
    defs->createMembership(pets, cat);
    nobody = defs->createClub(Zoo, "Nobody", "");
    auto colors = TypeEnumerationDescriptor::make("Color", "");
    colors->addCase("red", "");
    colors->addCase("green", "");
    colors->addCase("blue", "");
    color = defs->createEnumeration(Zoo, colors);
    auto points = TypeStructureDescriptor::make("Point", "");
    points->addField("x", TypeInt32::Instance(), "");
    points->addField("y", TypeFloat::Instance(), "");
    point = defs->createStructure(Zoo, points);
    auto labels = TypeStructureDescriptor::make("Label", "");
    labels->addField("text", TypeString::Instance(), "");
    labels->addField("place", point, "");
    labels->addField("owner", TypeKey::make(pets), "");
    label = defs->createStructure(Zoo, labels);
  }
};

} // namespace UtilityTest
