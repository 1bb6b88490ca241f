/*
 * Builds three fixed KQM models in memory and hands them out by name through a map of factories.
 * The smallest has no definitions, the next has one concept and one structure, and the largest
 * mixes definitions, types and defaults of many shapes. The builders make type references and
 * literals first and then place them in the definitions that use them. A reference carries only a
 * name and a domain, so it is tied to its definition by matching spelling and not by a pointer.
 */
#pragma once

// Sample KQM models for the JSON and BSON forms, shared by the GoogleTest
// cases and tests/tools/jsonkqm_tool.cpp (which tests/python/test_json_kqm.py
// drives). Every id is fixed, so that Python can rebuild the expected
// documents.

#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_KQMType.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"
#include "Tavik_UUId.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KQMJsonSamples {

using namespace Tavik;

// As inline variables these strings are one object each, shared by every translation unit that
// includes the header. The three ids differ only in their last digit, so the namespace, the
// concept and the structure stay distinct.
inline const std::string DemoId = "6d656d6f-0000-4000-8000-000000000001";
inline const std::string ThingId = "6d656d6f-0000-4000-8000-000000000002";
inline const std::string PointId = "6d656d6f-0000-4000-8000-000000000003";

// Concept Demo::Thing and structure Demo::Point {x: int32 = 0}, with runtime ids.
inline std::shared_ptr<KQMDefinitions> demo() {
  // Both definitions below take their names from this one namespace value, so they share its id as
  // well as the name Demo.
  const NameSpace ns(UUId::parse(DemoId), "Demo");
  auto model = KQMDefinitions::make();
  // The nullptr is the parent, so Thing is a root concept. The empty string is its documentation
  // and the last argument its own id, separate from the namespace id.
  model->concepts.push_back(KQMConcept::make(TypeName(ns, "Thing"), nullptr, "", UUId::parse(ThingId)));
  // The default of x is the text "0" tagged with the Integer domain, not a C++ number. The domain
  // has to suit the field's type, here Int32.
  model->structures.push_back(
      KQMStructure::make(TypeName(ns, "Point"),
                         {KQMStructureField::make("x", KQMTypeReference::Int32(),
                                                  KQMLiteralValue::make(KQMLiteralDomain::Integer, "0"), "")},
                         "", UUId::parse(PointId)));
  return model;
}

// Every kind of definition, of type and of literal, with documentation that
// needs escaping, non-ASCII names, empty lists of every kind, nil and set ids,
// and sizes on both sides of the 32-bit BSON integers.
inline std::shared_ptr<KQMDefinitions> every() {
  // The sixteen bytes of this id run down from 0f to 00 and are all different, so a swap of any
  // two of them gives another id.
  const NameSpace geo(UUId::parse("0f0e0d0c-0b0a-0908-0706-050403020100"), "Geo");
  const NameSpace draw(UUId::parse("a1b2c3d4-e5f6-4789-8abc-def012345678"), "Draw");
  // Makes a reference without looking anything up. The namespace, name and domain must agree with
  // a definition added to the model further down, so renaming one means renaming the other.
  auto reference = [](const NameSpace &ns, const std::string &name, KQMTypeReferenceDomain domain) {
    return KQMTypeReference::make(TypeName(ns, name), domain);
  };
  // The explicit conversion to the base pointer gives single values and lists the same type, which
  // lets them be mixed as members of one list.
  auto value = [](KQMLiteralDomain domain, const std::string &text) {
    return std::shared_ptr<KQMLiteral>(KQMLiteralValue::make(domain, text));
  };
  auto list = [](std::vector<std::shared_ptr<KQMLiteral>> members) {
    return std::shared_ptr<KQMLiteral>(KQMLiteralList::make(std::move(members)));
  };
  using D = KQMTypeReferenceDomain;
  using L = KQMLiteralDomain;
  // One literal object is handed to many fields that have no default. Changing it in place through
  // one holder would show in the others that keep the same pointer.
  auto none = value(L::None, "");
  // These references are made before the definitions they name, and each is reused below as a
  // parent, club member, field type, key or parameter.
  auto shape = reference(geo, "Shape", D::Concept);
  auto circle = reference(geo, "Circle", D::Concept);
  auto drawable = reference(draw, "Drawable", D::Club);
  auto color = reference(geo, "Color", D::Enumeration);
  auto point = reference(geo, "Point", D::Structure);

  auto model = KQMDefinitions::make();
  model->concepts = {
      KQMConcept::make(TypeName(geo, "Shape"), nullptr, "A \"shape\"\n\twith \\ and \xc3\xa9\xe2\x82\xac",
                       UUId::parse("11111111-1111-4111-8111-111111111111")),
      KQMConcept::make(TypeName(geo, "Circle"), shape, "", UUId()),
      KQMConcept::make(TypeName(draw, "Canvas\xc3\xa9"), circle, " doc ", UUId()),
  };
  // Drawable mixes a root concept with its own child, while Nothing has no members at all.
  model->clubs = {
      KQMClub::make(TypeName(draw, "Drawable"), {shape, circle}, "drawn", UUId()),
      KQMClub::make(TypeName(draw, "Nothing"), {}, "", UUId()),
  };
  // The case "green" is also the default of the field "color" below, which names it by text alone,
  // so the two must be changed together.
  model->enumerations = {
      KQMEnumeration::make(TypeName(geo, "Color"),
                           {KQMEnumerationCase::make("red", "warm"), KQMEnumerationCase::make("green", "")},
                           "", UUId::parse("22222222-2222-4222-8222-222222222222")),
      KQMEnumeration::make(TypeName(geo, "Empty"), {}, "no cases", UUId()),
  };
  // Defaults follow the shape of their type. The count 18446744073709551615 is 2^64 - 1, which a
  // signed 64-bit integer cannot hold and a double would round. "huge" has 1 << 24, or 16777216,
  // elements and no default. "weights" is a list of key and value pairs, "maybe" holds its 7
  // without a wrapper, and "origin" lists one double for each field of Point. In "frame" only the
  // first of four inner lists is filled. In "deep" the lists stand, from outside in, for the
  // vector, the map, one pair, and then the tuple.
  std::vector<std::shared_ptr<KQMStructureField>> fields = {
      KQMStructureField::make("flag", KQMTypeReference::Bool(), value(L::Boolean, "true"), "a flag"),
      KQMStructureField::make("count", KQMTypeReference::UInt64(), value(L::Integer, "18446744073709551615"),
                              ""),
      KQMStructureField::make("ratio", KQMTypeReference::Float(), value(L::Float, "0.5"), ""),
      KQMStructureField::make("exact", KQMTypeReference::Double(), value(L::Double, "-1e-300"), ""),
      KQMStructureField::make("id", KQMTypeReference::UUID(),
                              value(L::UUId, "33333333-3333-4333-8333-333333333333"), ""),
      KQMStructureField::make("label", KQMTypeReference::String(), value(L::String, "say \"hi\"\n"), ""),
      KQMStructureField::make("color", color, value(L::EnumerationCase, "green"), ""),
      KQMStructureField::make("data", KQMTypeReference::Blob(), none, ""),
      KQMStructureField::make("blobId", KQMTypeReference::BlobId(), none, ""),
      KQMStructureField::make("commitId", KQMTypeReference::CommitId(), none, ""),
      KQMStructureField::make("small", KQMTypeReference::Int8(), value(L::Integer, "-128"), ""),
      KQMStructureField::make("position", KQMTypeVec::make(KQMTypeReference::Float(), 3),
                              list({value(L::Float, "1"), value(L::Float, "2"), value(L::Float, "3")}), ""),
      // the largest vec a model read from outside may hold
      KQMStructureField::make("huge", KQMTypeVec::make(KQMTypeReference::UInt8(), uint64_t(1) << 24), none,
                              ""),
      KQMStructureField::make(
          "frame", KQMTypeMat::make(KQMTypeReference::Double(), 4, 2),
          list({list({value(L::Double, "1"), value(L::Double, "0")}), list({}), list({}), list({})}), ""),
      KQMStructureField::make("pair",
                              KQMTypeTuple::make({KQMTypeReference::Int32(), KQMTypeReference::String()}),
                              list({value(L::Integer, "1"), value(L::String, "one")}), ""),
      KQMStructureField::make("unit", KQMTypeTuple::make({}), list({}), ""),
      KQMStructureField::make("maybe", KQMTypeOptional::make(KQMTypeReference::Int32()),
                              value(L::Integer, "7"), ""),
      KQMStructureField::make("names", KQMTypeVector::make(KQMTypeReference::String()),
                              list({value(L::String, "a"), value(L::String, "")}), ""),
      KQMStructureField::make("tags", KQMTypeSet::make(KQMTypeReference::Int16()), list({}), ""),
      KQMStructureField::make("weights",
                              KQMTypeMap::make(KQMTypeReference::String(), KQMTypeReference::Double()),
                              list({list({value(L::String, "w"), value(L::Double, "0.25")})}), ""),
      KQMStructureField::make(
          "either", KQMTypeVariant::make({KQMTypeReference::Int32(), point, KQMTypeReference::Void()}), none,
          ""),
      KQMStructureField::make("nothing", KQMTypeVariant::make({}), none, ""),
      KQMStructureField::make("slots", KQMTypeXArray::make(KQMTypeVector::make(KQMTypeReference::Int32())),
                              list({list({value(L::Integer, "1")}), list({})}), ""),
      KQMStructureField::make("owner", KQMTypeKey::make(shape), none, ""),
      KQMStructureField::make("member", KQMTypeKey::make(drawable), none, ""),
      KQMStructureField::make("anyKey", KQMTypeKey::make(KQMTypeReference::AnyConcept()), none, ""),
      KQMStructureField::make("boxed", KQMTypeReference::Any(), none, ""),
      KQMStructureField::make("local", reference(geo, "any", D::Any), none, ""),
      KQMStructureField::make("origin", point, list({value(L::Double, "0"), value(L::Double, "0")}), "where"),
      KQMStructureField::make("shape", shape, none, ""),
      KQMStructureField::make("deep",
                              KQMTypeVector::make(KQMTypeMap::make(
                                  KQMTypeOptional::make(KQMTypeReference::Int32()),
                                  KQMTypeTuple::make({KQMTypeVariant::make({KQMTypeReference::String()})}))),
                              list({list({list({value(L::None, ""), list({list({})})})})}), ""),
  };
  // Point has the two fields that the default of "origin" fills in order. The field vector is
  // moved into Everything, so it must not be read after this statement. Bare has neither a named
  // namespace nor fields.
  model->structures = {
      KQMStructure::make(TypeName(geo, "Point"),
                         {KQMStructureField::make("x", KQMTypeReference::Double(), none, ""),
                          KQMStructureField::make("y", KQMTypeReference::Double(), none, "")},
                         "", UUId()),
      KQMStructure::make(TypeName(geo, "Everything"), std::move(fields), "all kinds",
                         UUId::parse("44444444-4444-4444-8444-444444444444")),
      KQMStructure::make(TypeName(NameSpace(), "Bare"), {}, "", UUId()),
  };
  // The two attachments differ in both halves: notes is keyed by a concept and holds a vector of
  // strings, while place is keyed by a club and holds a structure.
  model->attachments = {
      KQMAttachment::make(TypeName(geo, "notes"), shape, KQMTypeVector::make(KQMTypeReference::String()),
                          "notes on shapes", UUId::parse("55555555-5555-4555-8555-555555555555")),
      KQMAttachment::make(TypeName(draw, "place"), drawable, point, "", UUId()),
  };
  // Takes its arguments by value and moves them on, so the braced parameter lists below can be
  // written in place, including the empty one.
  auto prototype = [](const std::string &name, std::vector<KQMFunctionPrototype::Parameter> parameters,
                      KQMTypePtr returnType) {
    return KQMFunctionPrototype::make(name, std::move(parameters), std::move(returnType));
  };
  // The functions cover both ends: area has two parameters and a result, reset has no parameters
  // and returns Void. Idle is a pool without functions, with a default-constructed id.
  model->functionPools = {
      KQMFunctionPool::make(
          UUId::parse("66666666-6666-4666-8666-666666666666"), "Geometry",
          {KQMFunction::make(prototype("area", {{"shape", shape}, {"scale", KQMTypeReference::Double()}},
                                       KQMTypeReference::Double()),
                             "the area"),
           KQMFunction::make(prototype("reset", {}, KQMTypeReference::Void()), "")},
          "pool doc"),
      KQMFunctionPool::make(UUId(), "Idle", {}, ""),
  };
  // Attachment functions carry a leading bool that plain functions lack. It is true for append,
  // which adds a note, and false for count, which returns an optional number.
  model->attachmentFunctionPools = {
      KQMAttachmentFunctionPool::make(
          UUId::parse("77777777-7777-4777-8777-777777777777"), "Notes",
          {KQMAttachmentFunction::make(
               true, prototype("append", {{"text", KQMTypeReference::String()}}, KQMTypeReference::Void()),
               "adds a note"),
           KQMAttachmentFunction::make(
               false, prototype("count", {}, KQMTypeOptional::make(KQMTypeReference::UInt32())), "")},
          "attached"),
      KQMAttachmentFunctionPool::make(UUId(), "Quiet", {}, ""),
  };
  return model;
}

// Asking for the map builds no model; a model is built when its entry is called, and again on each
// further call. Since std::map sorts its keys, a loop over it meets demo, empty and every in that
// order, not in the order written here.
inline std::map<std::string, std::function<std::shared_ptr<KQMDefinitions>()>> all() {
  return {{"empty", [] { return KQMDefinitions::make(); }}, {"demo", demo}, {"every", every}};
}

} // namespace KQMJsonSamples
