#pragma once
// One small registry of every user kind, for the tests of registry forms:
// two concepts, a club with a member, an enumeration, two structures (one
// with a default, one holding the others, a key and a vector) and two
// attachments.

#include "Tavik_Definitions.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueScalar.h"
#include "defs_test_support.h"

#include <memory>

namespace DefsTest {

struct Catalog {
  std::shared_ptr<Tavik::Definitions> defs = Tavik::Definitions::make();
  std::shared_ptr<Tavik::TypeConcept> item, book;
  std::shared_ptr<Tavik::TypeClub> media;
  std::shared_ptr<Tavik::TypeEnumeration> color;
  std::shared_ptr<Tavik::TypeStructure> point, shape;

  explicit Catalog(const Tavik::NameSpace &ns = Shop) {
    item = defs->createConcept(ns, "Item", "things");
    book = defs->createConcept(ns, "Book", item, "");
    media = defs->createClub(ns, "Media", "");
    defs->createMembership(media, book);
    auto colors = Tavik::TypeEnumerationDescriptor::make("Color", "");
    colors->addCase("red", "warm");
    colors->addCase("blue", "");
    color = defs->createEnumeration(ns, colors);
    auto points = Tavik::TypeStructureDescriptor::make("Point", "");
    points->addField("x", Tavik::TypeInt32::Instance(), Tavik::ValueInt32::make(7), "");
    points->addField("y", Tavik::TypeInt32::Instance(), "");
    point = defs->createStructure(ns, points);
    auto shapes = Tavik::TypeStructureDescriptor::make("Shape", "");
    shapes->addField("origin", point, "");
    shapes->addField("color", color, "");
    shapes->addField("owner", Tavik::TypeKey::make(item), "");
    shapes->addField("tags", Tavik::TypeVector::make(Tavik::TypeString::Instance()), "");
    shape = defs->createStructure(ns, shapes);
    defs->createAttachment(ns, "doc", item, shape, "the shape");
    defs->createAttachment(ns, "doc", media, point, "");
  }
};

} // namespace DefsTest
