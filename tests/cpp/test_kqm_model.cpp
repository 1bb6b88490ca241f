/*
 * Exercises the in-memory KQM model: type objects and their texts, the definition records, and the
 * inspector that answers lookups over a model. Types are built from the inside out through make
 * calls, then rendered fully qualified, relative to a namespace, or shortened by what an inspector
 * knows. A definitions object is filled first and the inspector made from it afterwards, because
 * later additions do not reach an inspector that already exists. Refusals are checked by running a
 * lambda and comparing the domain and code of the error it throws.
 */
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsInspector.h"
#include "Tavik_KQMType.h"
#include "kqm_test_support.h"
#include "type_test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace test_kqm_model {

using namespace Tavik;
using namespace KQMTest;
using D = KQMTypeReferenceDomain;

namespace {

// Geo and Draw each hold a structure Point; only Geo holds a concept Shape.
std::shared_ptr<KQMDefinitionsInspector> geoDrawInspector() {
  // Two owners of Point make that short name ambiguous, so an inspector over this model must keep
  // Geo::Point qualified, while Shape has one owner and may lose its prefix.
  auto model = KQMDefinitions::make();
  addConcept(*model, Geo(), "Shape");
  addStructure(*model, Geo(), "Point", {});
  addStructure(*model, Draw(), "Point", {});
  return KQMDefinitionsInspector::make(model);
}

// Fixing the element type lets a braced list of references, containers or nullptr convert to
// KQMTypePtr before it reaches a tuple or variant.
std::vector<KQMTypePtr> types(std::initializer_list<KQMTypePtr> list) { return list; }

} // namespace

// The chosen mode has to travel through nested containers: Point sits inside an optional inside a
// map, and its prefix must still follow the mode asked of the outer map. A namespace given to
// representationIn drops the prefix of its own names, while the inspector drops a prefix where the
// short name has a single owner.
TEST(KQMType, TextsInThreeModes) {
  auto inspector = geoDrawInspector();
  auto mapType =
      KQMTypeMap::make(KQMTypeReference::String(), KQMTypeOptional::make(structure(Geo(), "Point")));
  EXPECT_EQ(mapType->representation(), "map<string, optional<Geo::Point>>");
  EXPECT_EQ(mapType->representationIn(Geo()), "map<string, optional<Point>>");
  // Draw has a Point of its own, but the type refers to Geo's, so dropping the prefix here would
  // name the wrong structure.
  EXPECT_EQ(mapType->representationIn(Draw()), "map<string, optional<Geo::Point>>");
  EXPECT_EQ(mapType->representationInGlobal(inspector), "map<string, optional<Geo::Point>>");

  auto key = KQMTypeKey::make(ref(Geo(), "Shape", D::Concept));
  EXPECT_EQ(key->representation(), "key<Geo::Shape>");
  EXPECT_EQ(key->representationInGlobal(inspector), "key<Shape>");

  // The namespace id decides, not its name.
  EXPECT_EQ(key->representationIn(NameSpace(Geo().uuid, "Other")), "key<Shape>");
  // The global namespace is not treated as a wildcard: it differs from Geo's, so the prefix stays.
  EXPECT_EQ(key->representationIn(NameSpace::Global()), "key<Geo::Shape>");
}

TEST(KQMType, FramesAreTheSameInEveryMode) {
  auto inspector = geoDrawInspector();
  struct Case {
    KQMTypePtr type;
    std::string text;
  };
  // None of these types names a user definition, so there is no prefix to drop and one expected
  // text serves the three modes. The list also fixes the edges: empty tuples and variants render
  // with empty brackets, a variant keeps order and repeats (int32 appears twice), a vec size of 0
  // is accepted, and UINT64_MAX prints as an unsigned number, where a signed conversion would give
  // -1.
  const std::vector<Case> cases = {
      {KQMTypeVec::make(KQMTypeReference::Float(), 3), "vec<float, 3>"},
      {KQMTypeMat::make(KQMTypeReference::Double(), 4, 4), "mat<double, 4, 4>"},
      {KQMTypeTuple::make({}), "tuple<>"},
      {KQMTypeVariant::make({}), "variant<>"},
      {KQMTypeTuple::make(types({KQMTypeReference::Int32()})), "tuple<int32>"},
      {KQMTypeVariant::make(
           types({KQMTypeReference::Int32(), KQMTypeReference::String(), KQMTypeReference::Int32()})),
       "variant<int32, string, int32>"},
      {KQMTypeVec::make(KQMTypeReference::UInt8(), 0), "vec<uint8, 0>"},
      {KQMTypeVec::make(KQMTypeReference::UInt8(), UINT64_MAX), "vec<uint8, 18446744073709551615>"},
      {KQMTypeMap::make(KQMTypeReference::String(), KQMTypeVector::make(KQMTypeMap::make(
                                                        KQMTypeReference::UUID(), KQMTypeReference::Blob()))),
       "map<string, vector<map<uuid, blob>>>"},
      {KQMTypeVector::make(KQMTypeSet::make(KQMTypeReference::String())), "vector<set<string>>"},
      {KQMTypeXArray::make(KQMTypeReference::Any()), "xarray<any>"},
      {KQMTypeKey::make(KQMTypeReference::AnyConcept()), "key<any_concept>"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.type->representation(), c.text);
    EXPECT_EQ(c.type->representationIn(Geo()), c.text);
    EXPECT_EQ(c.type->representationInGlobal(inspector), c.text);
  }
}

TEST(KQMType, NullMembersAndInspectorAreRefused) {
  TypeTest::expectError([] { KQMTypeOptional::make(nullptr); }, "ContainerErrors", 0);
  TypeTest::expectError(
      [] {
        // The null comes second, after a valid member, so a check of the first member alone would
        // miss it.
        KQMTypeTuple::make(types({KQMTypeReference::Int32(), nullptr}));
      },
      "ContainerErrors", 0);
  TypeTest::expectError([] { KQMTypeMap::make(KQMTypeReference::Int32(), nullptr); }, "ContainerErrors", 0);
  TypeTest::expectError([] { KQMTypeKey::make(nullptr); }, "ContainerErrors", 0);
  // A primitive has no namespace to shorten, yet the null inspector is still refused, so the
  // refusal does not depend on the type being rendered.
  TypeTest::expectError([] { KQMTypeReference::Int32()->representationInGlobal(nullptr); }, "ContainerErrors",
                        0);
}

TEST(KQMTypeReference, ByName) {
  // Comparing shared pointers compares identity: byName must hand out the same object as the named
  // accessor, not an equal copy.
  EXPECT_EQ(KQMTypeReference::byName("uuid"), KQMTypeReference::UUID());
  EXPECT_EQ(KQMTypeReference::byName("any"), KQMTypeReference::Any());
  EXPECT_EQ(KQMTypeReference::Any()->domain, D::Any);
  EXPECT_EQ(KQMTypeReference::byName("any_concept"), KQMTypeReference::AnyConcept());
  EXPECT_EQ(KQMTypeReference::AnyConcept()->domain, D::AnyConcept);
  // These names share the Primitive domain. The names any and any_concept are tested apart above
  // because each has a domain of its own.
  const std::vector<std::string> names = {"void",    "bool",      "uint8", "uint16", "uint32", "uint64",
                                          "int8",    "int16",     "int32", "int64",  "float",  "double",
                                          "blob_id", "commit_id", "uuid",  "string", "blob"};
  for (const auto &name : names) {
    auto reference = KQMTypeReference::byName(name);
    EXPECT_EQ(reference->typeName.name(), name);
    EXPECT_TRUE(reference->typeName.nameSpace().isGlobal());
    EXPECT_EQ(reference->domain, D::Primitive);
    EXPECT_EQ(reference->representationIn(Geo()), name);
  }
  // The text up to and including "]:" is cut off before comparing, so the test pins the component,
  // domain, code, message and call but not what precedes them.
  const Error error = TypeTest::thrown([] { KQMTypeReference::byName("UUID"); });
  EXPECT_EQ(std::string(error.what()).substr(std::string(error.what()).find("]:") + 2),
            "Tavik.KQMTypeReference:KQMErrors:3:Unknown primitive type UUID [KQMTypeReference.byName].");
  // Matching is exact: a change of case, a trailing space, a qualified name, a container word and
  // the empty text are each refused rather than normalised.
  for (const std::string bad : {"", "Int64", "Geo::Point", "int32 ", "key"}) {
    TypeTest::expectError([&] { KQMTypeReference::byName(bad); }, "KQMErrors", 3);
  }
}

TEST(KQMTypeReference, SingletonsUnderConcurrentFirstUse) {
  // The vector gets its four slots before a thread starts, so it never reallocates while being
  // written, and each thread writes a different slot. The index is captured by value because the
  // loop variable moves on while the threads run.
  std::vector<std::shared_ptr<KQMTypeReference>> seen(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] { seen[i] = KQMTypeReference::CommitId(); });
  }
  // Joining comes before the comparison: it makes the threads' writes visible here and keeps the
  // vector alive for as long as they use it.
  for (auto &t : threads) {
    t.join();
  }
  for (const auto &s : seen) {
    EXPECT_EQ(s, seen[0]);
  }
}

TEST(KQMDefinitions, RecordsAndTexts) {
  const NameSpace model = nameSpace("Model", 0xb1);
  auto definitions = KQMDefinitions::make();
  EXPECT_TRUE(definitions->concepts.empty() && definitions->clubs.empty() &&
              definitions->enumerations.empty() && definitions->structures.empty() &&
              definitions->attachments.empty() && definitions->functionPools.empty() &&
              definitions->attachmentFunctionPools.empty());

  auto user = KQMConcept::make(TypeName(model, "User"), nullptr, "doc", UUId::Invalid());
  EXPECT_EQ(user->parent, nullptr);
  EXPECT_EQ(user->typeReference->domain, D::Concept);
  EXPECT_EQ(user->typeReference->typeName, user->typeName);
  EXPECT_EQ(user->representation(), "Model::User");
  // Keeps the handle from before the runtime id changes. Types hold such handles, so the id must
  // be settable without replacing or altering the reference.
  const auto reference = user->typeReference;
  user->runtimeId = UUId::parse("00000000-0000-0000-0000-000000000042");
  EXPECT_EQ(user->typeReference, reference);
  EXPECT_EQ(user->typeReference->typeName, TypeName(model, "User"));

  EXPECT_EQ(KQMEnumerationCase::make("red", "")->representation(), ".red");
  EXPECT_EQ(field("age", KQMTypeReference::UInt8())->representation(), "age");
  EXPECT_EQ(KQMClub::make(TypeName(model, "C"), {}, "", UUId())->typeReference->domain, D::Club);
  EXPECT_EQ(KQMEnumeration::make(TypeName(model, "E"), {}, "", UUId())->typeReference->domain,
            D::Enumeration);
  EXPECT_EQ(KQMStructure::make(TypeName("S"), {}, "", UUId())->representation(), "S");

  // The identifier joins the key type's qualified text and the attachment's bare name, giving
  // Model::User.profile; the attachment's own namespace is not part of it. The representation
  // instead renders the key and document types relative to the attachment's namespace, hence the
  // short User, and keeps its own name qualified.
  auto profile = KQMAttachment::make(TypeName(model, "profile"), user->typeReference,
                                     KQMTypeReference::String(), "", UUId::Invalid());
  EXPECT_EQ(profile->identifier(), "Model::User.profile");
  EXPECT_EQ(profile->representation(), "attachment<User, string> Model::profile");
  EXPECT_EQ(profile->representationIn(NameSpace::Global()), "attachment<Model::User, string> Model::profile");

  // With no namespace of its own, the attachment renders its types relative to the global one, so
  // User and Note keep their prefix until representationIn is given the model's namespace.
  auto global = KQMAttachment::make(TypeName("notes"), user->typeReference,
                                    KQMTypeOptional::make(structure(model, "Note")), "", UUId::Invalid());
  EXPECT_EQ(global->representation(), "attachment<Model::User, optional<Model::Note>> notes");
  EXPECT_EQ(global->representationIn(model), "attachment<User, optional<Note>> notes");
}

TEST(KQMDefinitionsInspector, EmptyModel) {
  auto inspector = KQMDefinitionsInspector::make(KQMDefinitions::make());
  EXPECT_TRUE(inspector->conceptTypeNames().empty());
  EXPECT_TRUE(inspector->structureTypeNames().empty());
  EXPECT_TRUE(inspector->attachmentIdentifiers().empty());
  EXPECT_TRUE(inspector->functionPoolIds().empty());
  EXPECT_TRUE(inspector->nameSpaces().empty());
  // A query reports an unknown name as null, while the check calls below throw for it. Asking for
  // a text is not a lookup that can fail: an unknown name comes back fully qualified.
  EXPECT_EQ(inspector->queryConcept(TypeName(Geo(), "Route")), nullptr);
  EXPECT_EQ(inspector->representation(TypeName(Geo(), "Route")), "Geo::Route");

  struct Case {
    std::function<void()> check;
    int64_t code;
    std::string message;
  };
  const TypeName route(Geo(), "Route");
  // The code tells what kind of key was unknown: 90 for a type name, 91 for an attachment
  // identifier, 92 for a pool uuid. The bracketed suffix names the check that refused it.
  const std::vector<Case> cases = {
      {[&] { inspector->checkConcept(route); }, 90, "Unknown type name id Geo::Route [checkConcept]."},
      {[&] { inspector->checkClub(route); }, 90, "Unknown type name id Geo::Route [checkClub]."},
      {[&] { inspector->checkEnumeration(route); }, 90,
       "Unknown type name id Geo::Route [checkEnumeration]."},
      {[&] { inspector->checkStructure(route); }, 90, "Unknown type name id Geo::Route [checkStructure]."},
      {[&] { inspector->checkAttachment("Geo::User.x"); }, 91,
       "Unknown attachment identifier Geo::User.x [checkAttachment]."},
      {[&] { inspector->checkFunctionPool(UUId::Invalid()); }, 92,
       "Unknown function pool uuid {00000000-0000-0000-0000-000000000000} [checkFunctionPool]."},
      {[&] { inspector->checkAttachmentFunctionPool(UUId::Invalid()); }, 92,
       "Unknown attachment function pool uuid {00000000-0000-0000-0000-000000000000} "
       "[checkAttachmentFunctionPool]."},
  };
  for (const auto &c : cases) {
    const Error error = TypeTest::thrown(c.check);
    EXPECT_EQ(error.domain, "TypeErrors");
    EXPECT_EQ(error.component, "Tavik.KQMDefinitionsInspector");
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message, c.message);
  }
}

TEST(KQMDefinitionsInspector, LookupsAndShortNames) {
  const NameSpace sea = nameSpace("Sea", 0xa3);
  const NameSpace onlyAttachments = nameSpace("Att", 0xa4);
  auto model = KQMDefinitions::make();
  // Two concepts under one qualified name: lookups return the first, and the name is listed once,
  // so conceptTypeNames holds Point and Root, two entries.
  auto first = addConcept(*model, Geo(), "Point");
  auto second = addConcept(*model, Geo(), "Point");
  auto structure = addStructure(*model, Geo(), "Point", {});
  addConcept(*model, NameSpace::Global(), "Root");
  addStructure(*model, sea, "Reef", {});
  model->attachments.push_back(KQMAttachment::make(TypeName(onlyAttachments, "a"), first->typeReference,
                                                   KQMTypeReference::Int32(), "", {}));
  auto pool = KQMFunctionPool::make(UUId::parse("00000000-0000-0000-0000-0000000000f1"), "P", {}, "");
  model->functionPools.push_back(pool);
  auto inspector = KQMDefinitionsInspector::make(model);

  EXPECT_EQ(inspector->queryConcept(TypeName(Geo(), "Point")), first);
  // Lookup goes by the namespace's uuid, so a renamed namespace with Geo's uuid still finds the
  // concept.
  EXPECT_EQ(inspector->checkConcept(TypeName(NameSpace(Geo().uuid, "Renamed"), "Point")), first);
  EXPECT_EQ(inspector->queryStructure(TypeName(Geo(), "Point")), structure);
  EXPECT_EQ(inspector->conceptTypeNames().size(), 2u);
  EXPECT_EQ(inspector->queryConcept(TypeName("Point")), nullptr);
  EXPECT_EQ(inspector->checkAttachment("Geo::Point.a")->typeName.name(), "a");
  EXPECT_EQ(inspector->checkFunctionPool(pool->uuid), pool);

  // A concept and a structure of one qualified name count as one name.
  EXPECT_EQ(inspector->representation(TypeName(Geo(), "Point")), "Point");
  // Draw::Point is not in this model. Shortening looks at the bare name, and Point has one owner
  // here, so the prefix goes; Road is unknown as a bare name and keeps its prefix.
  EXPECT_EQ(inspector->representation(TypeName(Draw(), "Point")), "Point");
  EXPECT_EQ(inspector->representation(TypeName(Geo(), "Road")), "Geo::Road");
  EXPECT_EQ(inspector->representation(TypeName("Root")), "Root");

  // The namespace of the attachment is absent from the expected set: concepts and structures
  // contribute their namespaces here, an attachment does not.
  const std::set<NameSpace> expected = {NameSpace::Global(), Geo(), sea};
  EXPECT_EQ(inspector->nameSpaces(), expected);

  // The inspector is a snapshot.
  addConcept(*model, Geo(), "Late");
  EXPECT_EQ(inspector->queryConcept(TypeName(Geo(), "Late")), nullptr);

  // One bare name in two namespaces counts as ambiguous across kinds as well, here a concept
  // against a structure, so both keep their prefix.
  auto ambiguous = KQMDefinitions::make();
  addConcept(*ambiguous, Geo(), "Point");
  addStructure(*ambiguous, sea, "Point", {});
  auto both = KQMDefinitionsInspector::make(ambiguous);
  EXPECT_EQ(both->representation(TypeName(Geo(), "Point")), "Geo::Point");
  EXPECT_EQ(both->representation(TypeName(sea, "Point")), "Sea::Point");
}

TEST(KQMDefinitionsInspector, RefusesNullModelAndElements) {
  TypeTest::expectError([] { KQMDefinitionsInspector::make(nullptr); }, "ContainerErrors", 0);
  auto model = KQMDefinitions::make();
  // The definitions object accepts a null element without complaint; the refusal comes when an
  // inspector is made over it.
  model->structures.push_back(nullptr);
  TypeTest::expectError([&] { KQMDefinitionsInspector::make(model); }, "ContainerErrors", 0);
}

} // namespace test_kqm_model
