// The JSON and BSON forms of KQM models: round trips of models of every kind
// of definition, type and literal, the reader's refusals with their member
// and context, the writer's failures, and the bounds on nesting. The texts and
// bytes themselves are held against Python's json and struct in
// tests/python/test_json_kqm.py.
#include "kqm_json_samples.h"

#include "Tavik_Error.h"
#include "Tavik_JsonKQMDefinitionsDecoder.h"
#include "Tavik_JsonKQMDefinitionsEncoder.h"
#include "Tavik_StreamReadingHelper.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>

namespace test_json_kqm {

using namespace Tavik;
using Json = nlohmann::json;
using D = KQMTypeReferenceDomain;

namespace {

std::string encode(const std::shared_ptr<const KQMDefinitions> &model, int indent = -1) {
  return JsonKQMDefinitionsEncoder::json_encode(model, indent);
}

std::shared_ptr<KQMDefinitions> decode(const std::string &text) {
  return JsonKQMDefinitionsDecoder::json_decode(text);
}

Error thrown(const std::function<void()> &f) {
  try {
    f();
  } catch (const Error &error) {
    return error;
  } catch (const std::exception &error) {
    ADD_FAILURE() << "not a Tavik::Error: " << error.what();
    return Error("", "", "", "", -999, "");
  }
  ADD_FAILURE() << "no Tavik::Error was thrown";
  return Error("", "", "", "", -999, "");
}

// The what() of a non-Tavik exception (the JSON library's own).
std::string libraryError(const std::function<void()> &f) {
  try {
    f();
  } catch (const Error &error) {
    ADD_FAILURE() << "a Tavik::Error instead of the library's: " << error.what();
  } catch (const std::exception &error) {
    return error.what();
  }
  ADD_FAILURE() << "no exception was thrown";
  return "";
}

// ---- a description of a model, independent of its JSON form ---------------------

std::string describe(const TypeName &name) {
  return "<" + name.nameSpace().uuid.uuidString() + "|" + name.nameSpace().name + "|" + name.name() + ">";
}

std::string describe(const KQMTypePtr &type);

std::string describe(const std::vector<KQMTypePtr> &types) {
  std::string text = "(";
  for (const auto &type : types) {
    text += describe(type) + ",";
  }
  return text + ")";
}

std::string describe(const KQMTypePtr &type) {
  if (!type) {
    return "null";
  }
  if (auto r = std::dynamic_pointer_cast<KQMTypeReference>(type)) {
    return "ref" + std::to_string(int(r->domain)) + describe(r->typeName);
  }
  if (auto t = std::dynamic_pointer_cast<KQMTypeKey>(type)) {
    return "key(" + describe(KQMTypePtr(t->elementType)) + ")";
  }
  if (auto t = std::dynamic_pointer_cast<KQMTypeVec>(type)) {
    return "vec(" + describe(KQMTypePtr(t->elementType)) + "," + std::to_string(t->size) + ")";
  }
  if (auto t = std::dynamic_pointer_cast<KQMTypeMat>(type)) {
    return "mat(" + describe(KQMTypePtr(t->elementType)) + "," + std::to_string(t->columns) + "," +
           std::to_string(t->rows) + ")";
  }
  if (auto t = std::dynamic_pointer_cast<KQMTypeTuple>(type)) {
    return "tuple" + describe(t->types);
  }
  if (auto t = std::dynamic_pointer_cast<KQMTypeVariant>(type)) {
    return "variant" + describe(t->types);
  }
  if (auto t = std::dynamic_pointer_cast<KQMTypeOptional>(type)) {
    return "optional(" + describe(t->elementType) + ")";
  }
  if (auto t = std::dynamic_pointer_cast<KQMTypeVector>(type)) {
    return "vector(" + describe(t->elementType) + ")";
  }
  if (auto t = std::dynamic_pointer_cast<KQMTypeSet>(type)) {
    return "set(" + describe(t->elementType) + ")";
  }
  if (auto t = std::dynamic_pointer_cast<KQMTypeXArray>(type)) {
    return "xarray(" + describe(t->elementType) + ")";
  }
  if (auto t = std::dynamic_pointer_cast<KQMTypeMap>(type)) {
    return "map(" + describe(t->keyType) + "," + describe(t->elementType) + ")";
  }
  return "?";
}

std::string describe(const std::shared_ptr<KQMLiteral> &literal) {
  if (auto list = std::dynamic_pointer_cast<KQMLiteralList>(literal)) {
    std::string text = "{";
    for (const auto &member : list->members) {
      text += describe(member) + ",";
    }
    return text + "}";
  }
  auto value = std::dynamic_pointer_cast<KQMLiteralValue>(literal);
  return value ? std::to_string(int(value->domain)) + "'" + value->value + "'" : "?";
}

std::string describe(const std::shared_ptr<KQMFunctionPrototype> &prototype) {
  std::string text = prototype->name + "(";
  for (const auto &parameter : prototype->parameters) {
    text += parameter.name + ":" + describe(parameter.type) + ",";
  }
  return text + ")->" + describe(prototype->returnType);
}

std::string describe(const KQMDefinitions &model) {
  std::string text;
  for (const auto &c : model.concepts) {
    text += "concept" + describe(c->typeName) + describe(KQMTypePtr(c->parent)) + "'" + c->documentation +
            "'" + c->runtimeId.uuidString() + "\n";
  }
  for (const auto &c : model.clubs) {
    text += "club" + describe(c->typeName) + "'" + c->documentation + "'" + c->runtimeId.uuidString();
    for (const auto &member : c->members) {
      text += describe(KQMTypePtr(member));
    }
    text += "\n";
  }
  for (const auto &e : model.enumerations) {
    text += "enumeration" + describe(e->typeName) + "'" + e->documentation + "'" + e->runtimeId.uuidString();
    for (const auto &c : e->cases) {
      text += "[" + c->name + "'" + c->documentation + "']";
    }
    text += "\n";
  }
  for (const auto &s : model.structures) {
    text += "structure" + describe(s->typeName) + "'" + s->documentation + "'" + s->runtimeId.uuidString();
    for (const auto &f : s->fields) {
      text += "[" + f->name + ":" + describe(f->type) + "=" + describe(f->defaultValue) + "'" +
              f->documentation + "']";
    }
    text += "\n";
  }
  for (const auto &a : model.attachments) {
    text += "attachment" + describe(a->typeName) + describe(KQMTypePtr(a->keyType)) +
            describe(a->documentType) + "'" + a->documentation + "'" + a->runtimeId.uuidString() + "\n";
  }
  for (const auto &p : model.functionPools) {
    text += "pool" + p->uuid.uuidString() + p->name + "'" + p->documentation + "'";
    for (const auto &f : p->functions) {
      text += "[" + describe(f->prototype) + "'" + f->documentation + "']";
    }
    text += "\n";
  }
  for (const auto &p : model.attachmentFunctionPools) {
    text += "attachmentPool" + p->uuid.uuidString() + p->name + "'" + p->documentation + "'";
    for (const auto &f : p->functions) {
      text += "[" + std::string(f->isMutable ? "mutable " : "") + describe(f->prototype) + "'" +
              f->documentation + "']";
    }
    text += "\n";
  }
  return text;
}

// ---- documents to spoil -------------------------------------------------------------

Json demoDocument() { return Json::parse(encode(KQMJsonSamples::demo())); }

Json primitive(const std::string &name) {
  return {{"class_name", "reference"},
          {"domain", "primitive"},
          {"name", name},
          {"namespace_name", ""},
          {"namespace_uuid", UUId().uuidString()}};
}

// The demo document with its field's type replaced.
std::string withFieldType(const Json &type) {
  Json document = demoDocument();
  document["structures"][0]["fields"][0]["type"] = type;
  return document.dump();
}

std::string withDefault(const Json &literal) {
  Json document = demoDocument();
  document["structures"][0]["fields"][0]["default_value"] = literal;
  return document.dump();
}

Json attachmentFunction() {
  return {{"documentation", ""},
          {"is_mutable", true},
          {"prototype", {{"name", "f"}, {"parameters", Json::array()}, {"return_type", primitive("void")}}}};
}

std::string withAttachmentFunction(const Json &function) {
  Json document = demoDocument();
  document["attachment_function_pools"].push_back(
      {{"documentation", ""}, {"functions", {function}}, {"name", "P"}, {"uuid", UUId().uuidString()}});
  return document.dump();
}

std::string spoiled(const std::function<void(Json &)> &spoil) {
  Json document = demoDocument();
  spoil(document);
  return document.dump();
}

} // namespace

// ---- round trips ---------------------------------------------------------------------

TEST(JsonKQMDefinitions, RoundTripsOfEveryKind) {
  for (const auto &[name, make] : KQMJsonSamples::all()) {
    auto model = make();
    const std::string text = encode(model);
    EXPECT_EQ(encode(model), text) << name;
    EXPECT_EQ(JsonKQMDefinitionsEncoder::bson_encode(model), JsonKQMDefinitionsEncoder::bson_encode(model));
    auto fromText = decode(text);
    EXPECT_EQ(describe(*fromText), describe(*model)) << name;
    EXPECT_EQ(encode(fromText), text) << name;
    auto fromIndented = decode(encode(model, 3));
    EXPECT_EQ(describe(*fromIndented), describe(*model)) << name;
    auto fromBson = JsonKQMDefinitionsDecoder::bson_decode(JsonKQMDefinitionsEncoder::bson_encode(model));
    EXPECT_EQ(describe(*fromBson), describe(*model)) << name;
  }
  // Primitive references come back as the shared singletons.
  auto every = decode(encode(KQMJsonSamples::every()));
  EXPECT_EQ(every->structures[1]->fields[0]->type, KQMTypeReference::Bool());
  EXPECT_EQ(every->concepts[0]->parent, nullptr);
}

// ---- the reader's refusals -------------------------------------------------------------

struct Refusal {
  std::string text;
  std::string component;
  std::string domain;
  int64_t code;
  std::string message;
};

TEST(JsonKQMDefinitionsDecoder, RefusalsNameMemberAndContext) {
  const std::string C = "Tavik.JsonKQMDefinitionsDecoder", J = "JsonKQMDefinitionsDecoderErrors";
  const Json demo = demoDocument();
  Json vec = {{"class_name", "vec"}, {"element_type", primitive("float")}, {"size", 3}};
  Json mat = {{"class_name", "mat"}, {"element_type", primitive("float")}, {"columns", 2}, {"rows", 2}};
  auto with = [](Json object, const std::string &member, const Json &value) {
    object[member] = value;
    return object;
  };
  const std::vector<Refusal> cases = {
      {"{}", C, J, 1, "expected member concepts [Definitions.concepts]."},
      {"[]", C, J, 0, "expected json object [decode]."},
      {"3", C, J, 0, "expected json object [decode]."},
      {spoiled([](Json &d) { d["concepts"] = Json::object(); }), C, J, 2,
       "expected member concepts of type array [Definitions.concepts]."},
      {spoiled([](Json &d) {
         d.erase("attachment_function_pools");
         d["concepts"][0].erase("name");
       }),
       C, J, 1, "expected member attachment_function_pools [Definitions.attachmentFunctionPools]."},
      {spoiled([](Json &d) { d["concepts"][0] = 3; }), C, J, 0,
       "expected json object [Concept.namespace.UUID]."},
      {spoiled([](Json &d) {
         d["concepts"][0]["namespace_uuid"] = "xyz";
         d["concepts"][0].erase("name");
       }),
       "Tavik.UUId", "UUIdErrors", 1, "The literal xyz is a malformed UUId."},
      {spoiled([](Json &d) { d["concepts"][0]["name"] = 1; }), C, J, 2,
       "expected member name of type string [Concept.name]."},
      {spoiled([](Json &d) { d["concepts"][0]["documentation"] = std::string("a\0b", 3); }), C,
       "ContainerErrors", 1, "Unexpected NUL character in a string [Concept.documentation]."},
      {withDefault({{"class_name", "literal_value"}, {"domain", "string"}, {"value", std::string("\0", 1)}}),
       C, "ContainerErrors", 1, "Unexpected NUL character in a string [LiteralValue.value]."},
      {spoiled([](Json &d) { d["concepts"][0]["parent"] = nullptr; }), C, J, 0,
       "expected json object [TypeReference.namespace.UUID]."},
      {spoiled([](Json &d) {
         Json club = d["concepts"][0];
         club.erase("runtime_id");
         club["members"] = Json::array();
         d["clubs"].push_back(club);
       }),
       C, J, 1, "expected member runtime_id [Club.runtimeId]."},
      {spoiled([](Json &d) { d["structures"][0]["fields"][0].erase("default_value"); }), C, J, 1,
       "expected member default_value [StructureField.defaultValue]."},
      {withFieldType(with(primitive("int32"), "domain", "Concept")), C, J, 10,
       "unknown value Concept of type TypeReferenceDomain [TypeReference.domain]."},
      {withFieldType(primitive("Int64")), "Tavik.KQMTypeReference", "KQMErrors", 3,
       "Unknown primitive type Int64 [KQMTypeReference.byName]."},
      {withFieldType({{"class_name", "struct"}}), C, J, 10,
       "unknown value struct of type ClassName [decodeType]."},
      {withFieldType(with(vec, "size", 3.0)), C, J, 2,
       "expected member size of type integer [TypeVec.size]."},
      {withFieldType(with(vec, "size", -1)), C, J, 2,
       "expected member size of type unsigned integer [TypeVec.size]."},
      {withFieldType(with(with(vec, "size", "3"), "element_type", 1)), C, J, 2,
       "expected member size of type integer [TypeVec.size]."},
      {withFieldType(with(mat, "columns", -2)), C, J, 2,
       "expected member columns of type unsigned integer [TypeMat.columns]."},
      {withFieldType(with(mat, "rows", std::numeric_limits<int64_t>::min())), C, J, 2,
       "expected member rows of type unsigned integer [TypeMat.rows]."},
      {withFieldType(with(mat, "rows", true)), C, J, 2,
       "expected member rows of type integer [TypeMat.rows]."},
      {withFieldType({{"class_name", "key"}, {"element_type", "int32"}}), C, J, 0,
       "expected json object [TypeReference.namespace.UUID]."},
      {withFieldType({{"class_name", "optional"}, {"element_type", "x"}}), C, J, 2,
       "expected member element_type of type object [Optional.elementType]."},
      {withFieldType({{"class_name", "map"}, {"element_type", primitive("int8")}}), C, J, 1,
       "expected member key_type [Map.keyType]."},
      {withFieldType({{"class_name", "tuple"}, {"types", {3}}}), C, J, 0,
       "expected json object [decodeType]."},
      {withFieldType({{"class_name", "variant"}}), C, J, 1, "expected member types [Variant.types]."},
      {withDefault({{"class_name", "literal_value"}, {"domain", "bool"}}), C, J, 10,
       "unknown value bool of type LiteralDomain [decodeLiteralDomain]."},
      {withDefault({{"class_name", "literal_value"}, {"domain", "integer"}, {"value", 1}}), C, J, 2,
       "expected member value of type string [LiteralValue.value]."},
      {withDefault({{"class_name", "list"}}), C, J, 10,
       "unknown value list of type ClassName [decodeLiteral]."},
      {withDefault({{"class_name", "literal_list"}, {"members", {{{"class_name", 1}}}}}), C, J, 2,
       "expected member class_name of type string [decodeLiteral]."},
      {withAttachmentFunction([] {
         Json f = attachmentFunction();
         f.erase("is_mutable");
         return f;
       }()),
       C, J, 1, "expected member is_mutable [AttachmentFunction.isMutable]."},
      {withAttachmentFunction(with(attachmentFunction(), "is_mutable", "true")), C, J, 2,
       "expected member is_mutable of type boolean [AttachmentFunction.isMutable]."},
      {withAttachmentFunction(with(attachmentFunction(), "prototype", Json::object())), C, J, 1,
       "expected member name [FunctionPrototype.name]."},
      {spoiled([](Json &d) {
         d["attachment_function_pools"] = {{{"uuid", 1}}};
       }),
       C, J, 2, "expected member uuid of type string [AttachmentFunctionPool.poolId]."},
  };
  for (const auto &c : cases) {
    const Error error = thrown([&] { decode(c.text); });
    EXPECT_EQ(error.component, c.component) << c.text;
    EXPECT_EQ(error.domain, c.domain) << c.text;
    EXPECT_EQ(error.code, c.code) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
  }
}

TEST(JsonKQMDefinitionsDecoder, AcceptsWhatTheFormAllows) {
  auto fieldType = [](const Json &type) {
    return decode(withFieldType(type))->structures[0]->fields[0]->type;
  };
  // Sizes up to what the type readers take; past it, the type readers' refusal.
  const uint64_t limit = uint64_t(1) << 24;
  Json vec = {{"class_name", "vec"}, {"element_type", primitive("float")}, {"size", limit}};
  EXPECT_EQ(std::dynamic_pointer_cast<KQMTypeVec>(fieldType(vec))->size, limit);
  vec["size"] = 0;
  EXPECT_EQ(std::dynamic_pointer_cast<KQMTypeVec>(fieldType(vec))->size, 0u);
  for (const uint64_t past : {limit + 1, std::numeric_limits<uint64_t>::max()}) {
    vec["size"] = past;
    const Error error = thrown([&] { fieldType(vec); });
    EXPECT_EQ(error.domain, "TypeErrors");
    EXPECT_EQ(error.code, 53);
    EXPECT_EQ(error.message, "the dimension " + std::to_string(past) +
                                 " read from outside passes the limit of 16777216 [TypeVec.size].");
  }
  // A primitive is the shared reference whatever its namespace says; any is a
  // new reference that keeps the namespace it was written with.
  Json int64 = primitive("int64");
  int64["namespace_name"] = "Geo";
  int64["namespace_uuid"] = "0f0e0d0c-0b0a-0908-0706-050403020100";
  EXPECT_EQ(fieldType(int64), KQMTypeReference::Int64());
  Json any = int64;
  any["domain"] = "any";
  any["name"] = "any";
  auto anyType = std::dynamic_pointer_cast<KQMTypeReference>(fieldType(any));
  EXPECT_NE(anyType, KQMTypeReference::Any());
  EXPECT_EQ(anyType->domain, D::Any);
  EXPECT_EQ(anyType->typeName.nameSpace().name, "Geo");
  // Literal texts are not read against their domain; unknown members anywhere
  // are ignored, and so is the class name of a reference-only place.
  auto text =
      withDefault({{"class_name", "literal_value"}, {"domain", "integer"}, {"value", "abc"}, {"x", 1}});
  Json document = Json::parse(text);
  document["extra"] = {1, 2};
  document["concepts"][0]["parent"] = primitive("int8");
  document["concepts"][0]["parent"]["class_name"] = "nonsense";
  document["concepts"][0]["parent"]["domain"] = "concept";
  auto model = decode(document.dump());
  auto literal = std::dynamic_pointer_cast<KQMLiteralValue>(model->structures[0]->fields[0]->defaultValue);
  EXPECT_EQ(literal->value, "abc");
  EXPECT_EQ(model->concepts[0]->parent->domain, D::Concept);
}

TEST(JsonKQMDefinitionsDecoder, LibraryErrorsOfMalformedDocuments) {
  const std::string empty = encode(KQMDefinitions::make());
  for (const std::string &text :
       {std::string(""), empty + " {}", "/* c */ " + empty, std::string("{\"a\":\"\xff\"}")}) {
    EXPECT_NE(libraryError([&] { decode(text); }).find("[json.exception.parse_error."), std::string::npos)
        << text;
  }
  Blob trailing = JsonKQMDefinitionsEncoder::bson_encode(KQMDefinitions::make());
  trailing.push_back(0);
  EXPECT_NE(libraryError([&] {
              JsonKQMDefinitionsDecoder::bson_decode(trailing);
            }).find("[json.exception.parse_error."),
            std::string::npos);
}

// ---- nesting ------------------------------------------------------------------------------

// levels prefixes around a core and as many closing braces.
std::string nested(int levels, const std::string &prefix, const std::string &core,
                   const std::string &suffix) {
  std::string text;
  text.reserve(size_t(levels) * (prefix.size() + suffix.size()) + core.size());
  for (int i = 0; i < levels; ++i) {
    text += prefix;
  }
  text += core;
  for (int i = 0; i < levels; ++i) {
    text += suffix;
  }
  return text;
}

std::string nestedOptional(int levels) {
  return nested(levels, "{\"class_name\":\"optional\",\"element_type\":", primitive("int32").dump(), "}");
}

std::string nestedList(int levels) {
  return nested(levels - 1, "{\"class_name\":\"literal_list\",\"members\":[",
                "{\"class_name\":\"literal_list\",\"members\":[]}", "]}");
}

std::string withRawFieldType(const std::string &type) {
  std::string text = demoDocument().dump();
  const std::string slot = primitive("int32").dump();
  return text.replace(text.find(slot), slot.size(), type);
}

std::string withRawDefault(const std::string &literal) {
  std::string text = demoDocument().dump();
  const std::string slot = "{\"class_name\":\"literal_value\",\"domain\":\"integer\",\"value\":\"0\"}";
  return text.replace(text.find(slot), slot.size(), literal);
}

// Nested BSON documents: each level one element "a" holding the next, the
// innermost empty.
Blob nestedBson(int levels) {
  Blob blob;
  for (int i = levels - 1; i > 0; --i) {
    const uint32_t size = uint32_t(5 + 8 * i);
    const uint8_t header[] = {
        uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24), 0x03, 'a', 0x00};
    blob.append(header, sizeof(header));
  }
  const uint8_t innermost[] = {0x05, 0, 0, 0, 0};
  blob.append(innermost, sizeof(innermost));
  blob.resize(blob.size() + uint64_t(levels - 1), 0);
  return blob;
}

TEST(JsonKQMDefinitionsDecoder, NestingIsBounded) {
  const int deep = int(StreamReadingHelper::MaxDepth) + 1;
  auto model = decode(withRawFieldType(nestedOptional(deep - 2)));
  EXPECT_EQ(encode(decode(encode(model))), encode(model));
  EXPECT_NO_THROW(decode(withRawDefault(nestedList(deep - 1))));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {withRawFieldType(nestedOptional(deep)), "decodeType"},
      {withRawFieldType(nestedOptional(100000)), "decodeType"},
      {withRawDefault(nestedList(deep)), "decodeLiteral"},
      {withRawDefault(nestedList(100000)), "decodeLiteral"},
  };
  for (const auto &[text, operation] : cases) {
    const Error error = thrown([&] { decode(text); });
    EXPECT_EQ(error.component, "Tavik.JsonKQMDefinitionsDecoder");
    EXPECT_EQ(error.domain, "StreamErrors");
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(error.message, "the data nests deeper than 256 levels [" + operation + "].");
  }
  // Deep BSON is refused before the library reads it, wherever it lies.
  const Error bson = thrown([] { JsonKQMDefinitionsDecoder::bson_decode(nestedBson(200000)); });
  EXPECT_EQ(bson.component, "Tavik.JsonKQMDefinitionsDecoder");
  EXPECT_EQ(bson.code, 4);
  EXPECT_EQ(bson.message, "the data nests deeper than 256 levels [bson_decode].");
  // Within the bound the library reads it, and the reader names what is missing.
  EXPECT_EQ(thrown([] { JsonKQMDefinitionsDecoder::bson_decode(nestedBson(200)); }).message,
            "expected member concepts [Definitions.concepts].");
  auto shallow = decode(withRawFieldType(nestedOptional(100)));
  auto back = JsonKQMDefinitionsDecoder::bson_decode(JsonKQMDefinitionsEncoder::bson_encode(shallow));
  EXPECT_EQ(describe(*back), describe(*shallow));
}

// ---- the writer's failures -------------------------------------------------------------------

struct Alien final : KQMType {
  std::string representation() const override { return "alien<1>"; }
  std::string representationIn(const NameSpace &) const override { return representation(); }
  std::string representationInGlobal(const std::shared_ptr<KQMDefinitionsInspector> &) const override {
    return representation();
  }
};

struct AlienLiteral final : KQMLiteral {
  std::string representation() const override { return "?"; }
};

TEST(JsonKQMDefinitionsEncoder, Failures) {
  const std::string E = "Tavik.JsonKQMDefinitionsEncoder";
  auto withField = [](KQMTypePtr type, std::shared_ptr<KQMLiteral> literal) {
    auto model = KQMDefinitions::make();
    model->structures.push_back(KQMStructure::make(
        TypeName(NameSpace(), "S"), {KQMStructureField::make("f", std::move(type), std::move(literal), "")},
        "", UUId()));
    return model;
  };
  auto none = KQMLiteralValue::make(KQMLiteralDomain::None, "");
  auto badReference = KQMTypeReference::make(TypeName("x"), static_cast<D>(7));
  struct Case {
    std::shared_ptr<KQMDefinitions> model;
    std::string domain;
    int64_t code;
    std::string message;
  };
  auto nullElement = KQMDefinitions::make();
  nullElement->attachments.push_back(nullptr);
  auto nullPrototype = KQMDefinitions::make();
  nullPrototype->functionPools.push_back(
      KQMFunctionPool::make(UUId(), "P", {KQMFunction::make(nullptr, "")}, ""));
  const std::vector<Case> cases = {
      {withField(std::make_shared<Alien>(), none), "KQMErrors", 0, "Unhandled type alien<1> [encodeType]."},
      {withField(KQMTypeVector::make(std::make_shared<Alien>()), none), "KQMErrors", 0,
       "Unhandled type alien<1> [encodeType]."},
      {withField(KQMTypeReference::Int8(), nullptr), "KQMErrors", 0,
       "Unhandled type LiteralBase [encodeLiteral]."},
      {withField(KQMTypeReference::Int8(), KQMLiteralList::make({std::make_shared<AlienLiteral>()})),
       "KQMErrors", 0, "Unhandled type LiteralBase [encodeLiteral]."},
      {withField(KQMTypeKey::make(badReference), none), "KQMErrors", 1,
       "Unknown value for type 7 [encodeTypeReferenceDomain]."},
      {withField(KQMTypeReference::Int8(), KQMLiteralValue::make(static_cast<KQMLiteralDomain>(8), "")),
       "KQMErrors", 1, "Unknown value for type 8 [encodeLiteralDomain]."},
      {withField(nullptr, none), "ContainerErrors", 0, ""},
      {nullElement, "ContainerErrors", 0, ""},
      {nullPrototype, "ContainerErrors", 0, ""},
  };
  for (const auto &c : cases) {
    for (const Error &error : {thrown([&] { encode(c.model); }),
                               thrown([&] { JsonKQMDefinitionsEncoder::bson_encode(c.model); })}) {
      EXPECT_EQ(error.component, E) << c.message;
      EXPECT_EQ(error.domain, c.domain) << c.message;
      EXPECT_EQ(error.code, c.code) << c.message;
      if (!c.message.empty()) {
        EXPECT_EQ(error.message, c.message);
      }
    }
  }
  EXPECT_EQ(thrown([] { encode(nullptr); }).domain, "ContainerErrors");
  EXPECT_EQ(thrown([] { JsonKQMDefinitionsEncoder::bson_encode(nullptr); }).domain, "ContainerErrors");

  // The library's own: text that is not UTF-8 in JSON.
  auto latin1 = withField(KQMTypeReference::Int8(), KQMLiteralValue::make(KQMLiteralDomain::String, "\xe9"));
  EXPECT_NE(libraryError([&] { encode(latin1); }).find("[json.exception.type_error.316]"), std::string::npos);
  // A vec past what the decoder takes back is not written, in JSON nor in BSON.
  auto huge = withField(KQMTypeVec::make(KQMTypeReference::Int8(), uint64_t(1) << 63), none);
  for (const Error &error :
       {thrown([&] { encode(huge); }), thrown([&] { JsonKQMDefinitionsEncoder::bson_encode(huge); })}) {
    EXPECT_EQ(error.component, E);
    EXPECT_EQ(error.domain, "TypeErrors");
    EXPECT_EQ(error.code, 53);
  }
}

} // namespace test_json_kqm
