/*
 * Turns a KQM model into one JSON tree and writes that tree as text or as BSON. Both entry points
 * go through document(), which refuses a null model and runs an Encoder over it; encode() walks
 * the model's lists and hands types, references, literals and prototypes to methods that recurse
 * where the model nests. The tree is complete before any output is produced, so a failure on the
 * way raises and leaves no partial result. The JSON library keeps object members sorted by key, so
 * the order in which members are set here does not show in the output, while arrays keep the
 * model's order.
 */
#include "Tavik_JsonKQMDefinitionsEncoder.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_JsonIndent.h"
#include "Tavik_JsonKQMDomainTexts.h"
#include "Tavik_JsonLexicon.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_KQMType.h"
#include "Tavik_TypeReader.h"

#include <nlohmann/json.hpp>

namespace Tavik::JsonKQMDefinitionsEncoder {

const std::string Component = "Tavik.JsonKQMDefinitionsEncoder";

namespace {

using Json = nlohmann::json;

// Operation names carried by the errors. They tell steps apart more finely than the methods do: an
// unknown domain met in encodeTypeReference is reported as encodeTypeReferenceDomain, and a null
// record in one of the model's lists as encode.
const std::string Encode = "encode";
const std::string EncodeType = "encodeType";
const std::string EncodeTypeReference = "encodeTypeReference";
const std::string EncodeTypeReferenceDomain = "encodeTypeReferenceDomain";
const std::string EncodeLiteral = "encodeLiteral";
const std::string EncodeLiteralDomain = "encodeLiteralDomain";
const std::string EncodeFunctionPrototype = "encodeFunctionPrototype";

// The model's records check nothing, so a pointer that a producer left null is
// refused here rather than followed.
template <typename T> const T &checked(const std::shared_ptr<T> &pointer, const std::string &operation) {
  if (!pointer) {
    throw ContainerErrors::unexpectedNullValue(Component, operation);
  }
  return *pointer;
}

// Writes the name as three members directly into the caller's object, not as a nested object, so
// the caller must not use these keys for anything else.
void setTypeName(Json &object, const TypeName &typeName) {
  object[JsonLexicon::NamespaceUUID] = typeName.nameSpace().uuid.uuidString();
  object[JsonLexicon::NamespaceName] = typeName.nameSpace().name;
  object[JsonLexicon::Name] = typeName.name();
}

// Holds nothing but the model; the encoding methods are const and return fresh Json values, so
// they can call one another in any order.
class Encoder {
public:
  explicit Encoder(std::shared_ptr<const KQMDefinitions> definitions)
      : _definitions(std::move(definitions)) {}

  // Builds the document with all seven lists present, even when they are empty. Entries are
  // written as they stand: duplicates are kept and references are not looked up in the model.
  Json encode() const {
    const KQMDefinitions &model = *_definitions;
    Json document = Json::object();

    // Starting from Json::array() matters for an empty list: a default Json is null, so a model
    // without concepts would give null here instead of [].
    Json concepts = Json::array();
    for (const auto &element : model.concepts) {
      const KQMConcept &concept_ = checked(element, Encode);
      Json object = Json::object();
      setTypeName(object, concept_.typeName);
      object[JsonLexicon::Documentation] = concept_.documentation;
      // A null parent is a valid state, so the member is left out. Without this test
      // encodeTypeReference would raise on every concept that has no parent.
      if (concept_.parent) {
        object[JsonLexicon::Parent] = encodeTypeReference(concept_.parent);
      }
      object[JsonLexicon::RuntimeId] = concept_.runtimeId.uuidString();
      concepts.push_back(std::move(object));
    }
    document[JsonLexicon::Concepts] = std::move(concepts);

    Json clubs = Json::array();
    for (const auto &element : model.clubs) {
      const KQMClub &club = checked(element, Encode);
      Json object = Json::object();
      setTypeName(object, club.typeName);
      object[JsonLexicon::Documentation] = club.documentation;
      Json members = Json::array();
      // A null member raises inside encodeTypeReference and so carries that operation name, not
      // encode.
      for (const auto &member : club.members) {
        members.push_back(encodeTypeReference(member));
      }
      object[JsonLexicon::Members] = std::move(members);
      object[JsonLexicon::RuntimeId] = club.runtimeId.uuidString();
      clubs.push_back(std::move(object));
    }
    document[JsonLexicon::Clubs] = std::move(clubs);

    Json enumerations = Json::array();
    for (const auto &element : model.enumerations) {
      const KQMEnumeration &enumeration = checked(element, Encode);
      Json object = Json::object();
      setTypeName(object, enumeration.typeName);
      object[JsonLexicon::Documentation] = enumeration.documentation;
      Json cases = Json::array();
      for (const auto &entry : enumeration.cases) {
        const KQMEnumerationCase &case_ = checked(entry, Encode);
        // Naming Json::object fixes the result as an object, where a bare braced list would leave
        // the library to deduce object or array from its contents.
        cases.push_back(Json::object(
            {{JsonLexicon::Documentation, case_.documentation}, {JsonLexicon::Name, case_.name}}));
      }
      // Cases share the Members key with clubs but hold objects of name and documentation, not
      // type references.
      object[JsonLexicon::Members] = std::move(cases);
      object[JsonLexicon::RuntimeId] = enumeration.runtimeId.uuidString();
      enumerations.push_back(std::move(object));
    }
    document[JsonLexicon::Enumerations] = std::move(enumerations);

    Json structures = Json::array();
    for (const auto &element : model.structures) {
      const KQMStructure &structure = checked(element, Encode);
      Json object = Json::object();
      setTypeName(object, structure.typeName);
      object[JsonLexicon::Documentation] = structure.documentation;
      Json fields = Json::array();
      for (const auto &entry : structure.fields) {
        const KQMStructureField &field = checked(entry, Encode);
        Json fieldObject = Json::object();
        fieldObject[JsonLexicon::Name] = field.name;
        fieldObject[JsonLexicon::Type] = encodeType(field.type);
        // Written for every field: a field with a null default is not skipped but makes
        // encodeLiteral raise, and the whole encoding fails.
        fieldObject[JsonLexicon::defaultValue] = encodeLiteral(field.defaultValue);
        // Written only when true, so a missing member stands for false.
        if (field.storedTypeDefault) {
          fieldObject[JsonLexicon::StoredTypeDefault] = true;
        }
        fieldObject[JsonLexicon::Documentation] = field.documentation;
        fields.push_back(std::move(fieldObject));
      }
      object[JsonLexicon::Fields] = std::move(fields);
      object[JsonLexicon::RuntimeId] = structure.runtimeId.uuidString();
      structures.push_back(std::move(object));
    }
    document[JsonLexicon::Structures] = std::move(structures);

    Json attachments = Json::array();
    for (const auto &element : model.attachments) {
      const KQMAttachment &attachment = checked(element, Encode);
      Json object = Json::object();
      setTypeName(object, attachment.typeName);
      // The key can only be a type reference, while the document type below may be any type that
      // encodeType handles, nested ones included.
      object[JsonLexicon::KeyType] = encodeTypeReference(attachment.keyType);
      object[JsonLexicon::DocumentType] = encodeType(attachment.documentType);
      object[JsonLexicon::Documentation] = attachment.documentation;
      object[JsonLexicon::RuntimeId] = attachment.runtimeId.uuidString();
      attachments.push_back(std::move(object));
    }
    document[JsonLexicon::Attachments] = std::move(attachments);

    Json functionPools = Json::array();
    for (const auto &element : model.functionPools) {
      const KQMFunctionPool &pool = checked(element, Encode);
      Json functions = Json::array();
      for (const auto &entry : pool.functions) {
        const KQMFunction &function = checked(entry, Encode);
        functions.push_back(
            Json::object({{JsonLexicon::Documentation, function.documentation},
                          {JsonLexicon::Prototype, encodeFunctionPrototype(function.prototype)}}));
      }
      // A pool is identified by its own uuid and a plain name without a namespace, hence
      // poolObject in place of setTypeName.
      functionPools.push_back(poolObject(pool.uuid, pool.name, std::move(functions), pool.documentation));
    }
    document[JsonLexicon::FunctionPools] = std::move(functionPools);

    Json attachmentFunctionPools = Json::array();
    for (const auto &element : model.attachmentFunctionPools) {
      const KQMAttachmentFunctionPool &pool = checked(element, Encode);
      Json functions = Json::array();
      for (const auto &entry : pool.functions) {
        const KQMAttachmentFunction &function = checked(entry, Encode);
        // Unlike a field's stored type default, IsMutable is written for false as well as for
        // true.
        functions.push_back(
            Json::object({{JsonLexicon::Documentation, function.documentation},
                          {JsonLexicon::IsMutable, function.isMutable},
                          {JsonLexicon::Prototype, encodeFunctionPrototype(function.prototype)}}));
      }
      attachmentFunctionPools.push_back(
          poolObject(pool.uuid, pool.name, std::move(functions), pool.documentation));
    }
    document[JsonLexicon::AttachmentFunctionPools] = std::move(attachmentFunctionPools);
    return document;
  }

  Json encodeTypeReference(const KQMTypeReferencePtr &pointer) const {
    const KQMTypeReference &reference = checked(pointer, EncodeTypeReference);
    // text() yields a null pointer for a domain it has no text for, so the result must be tested
    // before it is dereferenced. The error then carries the enumerator's number, for instance "9"
    // for a value of 9.
    const std::string *domain = JsonKQMDomainTexts::text(reference.domain);
    if (!domain) {
      throw KQMErrors::unknownValue(Component, EncodeTypeReferenceDomain,
                                    std::to_string(static_cast<unsigned>(reference.domain)));
    }
    Json object = Json::object();
    // The class name is written even where only a reference can stand, such as a concept's parent,
    // so a reference has the same form everywhere, including where encodeType returns it among
    // other types.
    object[JsonLexicon::ClassName] = JsonLexicon::TypeReference;
    setTypeName(object, reference.typeName);
    object[JsonLexicon::Domain] = *domain;
    return object;
  }

  // Finds the concrete class by trying one cast after another and recurses for element types. A
  // new KQMType subclass needs its own branch here, or it ends in the unhandledType error at the
  // bottom. Key, vec and mat take a type reference as element, so the recursion stops there.
  Json encodeType(const KQMTypePtr &pointer) const {
    const KQMType &type = checked(pointer, EncodeType);
    if (auto key = dynamic_cast<const KQMTypeKey *>(&type)) {
      return Json::object({{JsonLexicon::ClassName, JsonLexicon::TypeKey},
                           {JsonLexicon::ElementType, encodeTypeReference(key->elementType)}});
    }
    // Only what the decoder takes back is written.
    if (auto vec = dynamic_cast<const KQMTypeVec *>(&type)) {
      // The returned value is not used; the call is there for its check, made before anything is
      // written for this type.
      TypeReader::checkDimension(vec->size, JsonKQMDefinitionsEncoder::Component, EncodeType);
      return Json::object({{JsonLexicon::ClassName, JsonLexicon::TypeVec},
                           {JsonLexicon::ElementType, encodeTypeReference(vec->elementType)},
                           {JsonLexicon::Size, vec->size}});
    }
    if (auto mat = dynamic_cast<const KQMTypeMat *>(&type)) {
      // Columns and rows are checked one by one and the results then go to the check of the pair,
      // since two acceptable dimensions can still make too many elements together.
      TypeReader::checkMatDimensions(
          TypeReader::checkDimension(mat->columns, JsonKQMDefinitionsEncoder::Component, EncodeType),
          TypeReader::checkDimension(mat->rows, JsonKQMDefinitionsEncoder::Component, EncodeType),
          JsonKQMDefinitionsEncoder::Component, EncodeType);
      return Json::object({{JsonLexicon::ClassName, JsonLexicon::TypeMat},
                           {JsonLexicon::Columns, mat->columns},
                           {JsonLexicon::ElementType, encodeTypeReference(mat->elementType)},
                           {JsonLexicon::Rows, mat->rows}});
    }
    if (auto tuple = dynamic_cast<const KQMTypeTuple *>(&type)) {
      return Json::object({{JsonLexicon::ClassName, JsonLexicon::TypeTuple},
                           {JsonLexicon::Types, encodeTypes(tuple->types)}});
    }
    if (auto optional = dynamic_cast<const KQMTypeOptional *>(&type)) {
      return elementObject(JsonLexicon::TypeOptional, optional->elementType);
    }
    if (auto vector = dynamic_cast<const KQMTypeVector *>(&type)) {
      return elementObject(JsonLexicon::TypeVector, vector->elementType);
    }
    if (auto set = dynamic_cast<const KQMTypeSet *>(&type)) {
      return elementObject(JsonLexicon::TypeSet, set->elementType);
    }
    if (auto map = dynamic_cast<const KQMTypeMap *>(&type)) {
      // Both sides go through encodeType, so a map's key type is not limited to a reference as an
      // attachment's is.
      return Json::object({{JsonLexicon::ClassName, JsonLexicon::TypeMap},
                           {JsonLexicon::ElementType, encodeType(map->elementType)},
                           {JsonLexicon::KeyType, encodeType(map->keyType)}});
    }
    if (auto variant = dynamic_cast<const KQMTypeVariant *>(&type)) {
      return Json::object({{JsonLexicon::ClassName, JsonLexicon::TypeVariant},
                           {JsonLexicon::Types, encodeTypes(variant->types)}});
    }
    if (auto xarray = dynamic_cast<const KQMTypeXArray *>(&type)) {
      return elementObject(JsonLexicon::TypeXArray, xarray->elementType);
    }
    if (dynamic_cast<const KQMTypeReference *>(&type)) {
      // The cast above has proved the class, so the static cast is valid. It yields the shared
      // pointer that encodeTypeReference takes, sharing ownership instead of copying the
      // reference.
      return encodeTypeReference(std::static_pointer_cast<KQMTypeReference>(pointer));
    }
    throw KQMErrors::unhandledType(Component, EncodeType, type.representation());
  }

  // Keeps the order of the types and their repeats, so a tuple's positions survive; no types give
  // [].
  Json encodeTypes(const std::vector<KQMTypePtr> &types) const {
    Json array = Json::array();
    for (const auto &type : types) {
      array.push_back(encodeType(type));
    }
    return array;
  }

  // A list recurses into its members, so a list holding a list of two values gives two nested
  // LiteralList objects around two LiteralValue objects.
  Json encodeLiteral(const std::shared_ptr<KQMLiteral> &literal) const {
    if (auto list = dynamic_cast<const KQMLiteralList *>(literal.get())) {
      Json members = Json::array();
      for (const auto &member : list->members) {
        members.push_back(encodeLiteral(member));
      }
      return Json::object(
          {{JsonLexicon::ClassName, JsonLexicon::LiteralList}, {JsonLexicon::Members, std::move(members)}});
    }
    if (auto value = dynamic_cast<const KQMLiteralValue *>(literal.get())) {
      const std::string *domain = JsonKQMDomainTexts::text(value->domain);
      if (!domain) {
        throw KQMErrors::unknownValue(Component, EncodeLiteralDomain,
                                      std::to_string(static_cast<unsigned>(value->domain)));
      }
      // The value is copied as the model holds it, without a check against the domain written
      // beside it.
      return Json::object({{JsonLexicon::ClassName, JsonLexicon::LiteralValue},
                           {JsonLexicon::Domain, *domain},
                           {JsonLexicon::Value, value->value}});
    }
    // A null literal also ends here, because dynamic_cast of a null pointer gives null in both
    // branches. Nothing may be read through the pointer at this point, so the error gets a fixed
    // text.
    throw KQMErrors::unhandledType(Component, EncodeLiteral, "LiteralBase");
  }

  Json encodeFunctionPrototype(const std::shared_ptr<KQMFunctionPrototype> &pointer) const {
    const KQMFunctionPrototype &prototype = checked(pointer, EncodeFunctionPrototype);
    Json parameters = Json::array();
    // Parameters are held by value and need no null check themselves; a null type inside one is
    // refused by encodeType.
    for (const auto &parameter : prototype.parameters) {
      parameters.push_back(Json::object(
          {{JsonLexicon::Name, parameter.name}, {JsonLexicon::Type, encodeType(parameter.type)}}));
    }
    // The return type is required: a null one raises instead of standing for a function that
    // returns nothing.
    return Json::object({{JsonLexicon::Name, prototype.name},
                         {JsonLexicon::Parameters, std::move(parameters)},
                         {JsonLexicon::ReturnType, encodeType(prototype.returnType)}});
  }

private:
  // Shared form of the optional, vector, set and xarray types. It calls back into encodeType, so a
  // vector of optionals of a reference becomes three objects, one inside the other.
  Json elementObject(const std::string &className, const KQMTypePtr &element) const {
    return Json::object(
        {{JsonLexicon::ClassName, className}, {JsonLexicon::ElementType, encodeType(element)}});
  }

  // Takes the functions by value so that the callers can move their finished array in without a
  // copy.
  static Json poolObject(const UUId &uuid, const std::string &name, Json functions,
                         const std::string &documentation) {
    Json object = Json::object();
    object[JsonLexicon::UUId] = uuid.uuidString();
    object[JsonLexicon::Name] = name;
    object[JsonLexicon::Functions] = std::move(functions);
    object[JsonLexicon::Documentation] = documentation;
    return object;
  }

  // Shared ownership keeps the model alive during the walk but does not freeze it: other holders
  // must not change it while encode() runs.
  const std::shared_ptr<const KQMDefinitions> _definitions;
};

// The null test has to come before the Encoder, since encode() dereferences the model without
// testing it. The operation is the entry point's name, so the error tells which one was called.
Json document(const std::shared_ptr<const KQMDefinitions> &definitions, const std::string &operation) {
  if (!definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, operation);
  }
  return Encoder(definitions).encode();
}

} // namespace

std::string json_encode(const std::shared_ptr<const KQMDefinitions> &definitions, int indent) {
  JsonIndent::check(Component, "json_encode", indent);
  // Any negative indent becomes -1, which gives one compact line; 0 gives line breaks without
  // indentation, and 2 indents by two spaces per level. Non-ASCII text is written as it is, not
  // escaped, and strict makes the library raise on invalid UTF-8 instead of replacing or dropping
  // bytes.
  return document(definitions, "json_encode")
      .dump(indent < 0 ? -1 : indent, ' ', false, Json::error_handler_t::strict);
}

Blob bson_encode(const std::shared_ptr<const KQMDefinitions> &definitions) {
  // BSON allows only an object at the top level, which encode() always returns; the library would
  // raise on an array.
  std::vector<uint8_t> bytes = Json::to_bson(document(definitions, "bson_encode"));
  Blob blob;
  // Assigning through the vector base moves the buffer into the blob, so a large document is not
  // copied.
  static_cast<std::vector<uint8_t> &>(blob) = std::move(bytes);
  return blob;
}

} // namespace Tavik::JsonKQMDefinitionsEncoder
