/*
 * Turns the JSON or BSON form of a set of definitions into a KQMDefinitions model. Both entry
 * points let the library's event reader fill a JsonTreeBuilder, then hand its root to a new
 * Decoder, which walks the tree through the checkMember guards and makes each element once its
 * parts are read. The first fault ends the call with an exception, so a caller gets a whole model
 * or none. Nodes find one another by their place in the builder's array, so the tree must be
 * complete before the walk and outlive it; texts are copied out, so the model does not need the
 * tree afterwards.
 */
#include "Tavik_JsonKQMDefinitionsDecoder.h"

#include "Tavik_BsonHelper.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_JsonKQMDefinitionsDecoderErrors.h"
#include "Tavik_JsonKQMDomainTexts.h"
#include "Tavik_JsonLexicon.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_KQMType.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_TypeReader.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace Tavik::JsonKQMDefinitionsDecoder {

namespace {

using JsonKQMDefinitionsDecoderErrors::Component;
namespace Errors = JsonKQMDefinitionsDecoderErrors;

// The fixed text of each reading step, closing every error it raises.
const std::string Decode = "decode";
// These texts are labels in errors only. The member that is looked up comes from JsonLexicon, so
// changing a label changes messages and not what is read.
const std::string DefinitionsConcepts = "Definitions.concepts";
const std::string DefinitionsClubs = "Definitions.clubs";
const std::string DefinitionsEnumerations = "Definitions.enumerations";
const std::string DefinitionsStructures = "Definitions.structures";
const std::string DefinitionsAttachments = "Definitions.attachments";
const std::string DefinitionsFunctionPools = "Definitions.functionPools";
const std::string DefinitionsAttachmentFunctionPools = "Definitions.attachmentFunctionPools";
const std::string EnumerationCaseName = "EnumerationCase.name";
const std::string EnumerationCaseDocumentation = "EnumerationCase.documentation";
const std::string StructureFieldName = "StructureField.name";
const std::string StructureFieldDocumentation = "StructureField.documentation";
const std::string StructureFieldType = "StructureField.type";
const std::string StructureFieldDefaultValue = "StructureField.defaultValue";
const std::string StructureFieldStoredTypeDefault = "StructureField.storedTypeDefault";
const std::string AttachmentKeyType = "Attachment.keyType";
const std::string AttachmentDocumentType = "Attachment.documentType";
// Both pool decoders use the two Function labels, so a fault in the prototype or documentation of
// an attachment function is reported under them as well.
const std::string FunctionPrototype = "Function.prototype";
const std::string FunctionDocumentation = "Function.documentation";
const std::string AttachmentFunctionIsMutable = "AttachmentFunction.isMutable";
const std::string PrototypeName = "FunctionPrototype.name";
const std::string PrototypeParameters = "FunctionPrototype.parameters";
const std::string PrototypeType = "FunctionPrototype.type";
const std::string PrototypeReturnType = "FunctionPrototype.returnType";
const std::string DecodeType = "decodeType";
const std::string TypeKeyElementType = "TypeKey.elementType";
const std::string TypeVecElementType = "TypeVec.elementType";
const std::string TypeVecSize = "TypeVec.size";
const std::string TypeMatElementType = "TypeMat.elementType";
const std::string TypeMatColumns = "TypeMat.columns";
const std::string TypeMatRows = "TypeMat.rows";
const std::string TypeTupleTypes = "TypeTuple.types";
const std::string OptionalElementType = "Optional.elementType";
const std::string VectorElementType = "Vector.elementType";
const std::string SetElementType = "Set.elementType";
const std::string MapKeyType = "Map.keyType";
const std::string MapElementType = "Map.elementType";
const std::string XArrayElementType = "XArray.elementType";
const std::string VariantTypes = "Variant.types";
const std::string DecodeLiteral = "decodeLiteral";
const std::string DecodeLiteralDomain = "decodeLiteralDomain";
const std::string LiteralListMembers = "LiteralList.members";
const std::string LiteralValueDomain = "LiteralValue.domain";
const std::string LiteralValueValue = "LiteralValue.value";
// The operation that BsonHelper::checkDepth names when it refuses a nesting.
const std::string BsonDecode = "bson_decode";

// The type names of unknownValue.
const std::string TypeReferenceDomainName = "TypeReferenceDomain";
const std::string ClassNameName = "ClassName";
const std::string LiteralDomainName = "LiteralDomain";

// The contexts of one kind of named element, "<Kind>.<member>".
struct ElementContexts {
  // Joined once per kind when the constants below are built, not on each read: the kind "Club"
  // gives "Club.namespace.UUID" and "Club.runtimeId".
  explicit ElementContexts(const std::string &kind)
      : namespaceUUID(kind + ".namespace.UUID"), namespaceName(kind + ".namespace.name"),
        name(kind + ".name"), documentation(kind + ".documentation"), runtimeId(kind + ".runtimeId") {}
  const std::string namespaceUUID;
  const std::string namespaceName;
  const std::string name;
  const std::string documentation;
  const std::string runtimeId;
};

const ElementContexts ConceptContexts("Concept");
const ElementContexts ClubContexts("Club");
const ElementContexts EnumerationContexts("Enumeration");
const ElementContexts StructureContexts("Structure");
const ElementContexts AttachmentContexts("Attachment");
// Only checkTypeName uses this one, so of its five texts just the two for the namespace and the
// one for the name are read: a reference carries no documentation or runtime id here.
const ElementContexts ReferenceContexts("TypeReference");
const std::string TypeReferenceDomainContext = "TypeReference.domain";
const std::string ClubMembers = "Club.members";
const std::string EnumerationMembers = "Enumeration.members";
const std::string StructureFields = "Structure.fields";

// The contexts of one kind of pool.
struct PoolContexts {
  // Filled by position in the two constants below, so the order of these members must match the
  // order of their initialisers.
  std::string uuid;
  std::string name;
  std::string documentation;
  std::string functions;
};

const PoolContexts FunctionPoolContexts{"FunctionPool.uuid", "FunctionPool.name",
                                        "FunctionPool.documentation", "FunctionPool.functions"};
const PoolContexts AttachmentFunctionPoolContexts{
    "AttachmentFunctionPool.poolId", "AttachmentFunctionPool.name", "AttachmentFunctionPool.documentation",
    "AttachmentFunctionPool.functions"};

// ---- document tree -----------------------------------------------------------
// The parsed document as one array of nodes in document order: a container's
// members follow it, and span counts the node and all it holds, so that the
// next sibling is span nodes further. One allocation for the whole tree
// instead of one per member, string and container; reading answers as the
// library's own tree does (the last of two members of one name is found).

class Json {
public:
  // The kind also tells which member of _number holds the value. Integer and Unsigned are kept
  // apart for that reason, though both count as integers.
  enum class Kind : uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Binary, Object, Array };

  // Steps from sibling to sibling, not from node to node. The text {"a":[1,2],"b":3} gives the
  // nodes object, a, 1, 2, b with the spans 5, 3, 1, 1, 1; stepping on from a adds 3 and lands on
  // b, past the two numbers.
  class Iterator {
  public:
    explicit Iterator(const Json *node) : _node(node) {}
    const Json &operator*() const { return *_node; }
    Iterator &operator++() {
      _node += _node->_span;
      return *this;
    }
    bool operator==(const Iterator &other) const { return _node == other._node; }
    bool operator!=(const Iterator &other) const { return _node != other._node; }

  private:
    const Json *_node;
  };

  explicit Json(Kind kind) : _kind(kind) {}

  bool is_object() const { return _kind == Kind::Object; }
  bool is_array() const { return _kind == Kind::Array; }
  bool is_string() const { return _kind == Kind::String; }
  bool is_boolean() const { return _kind == Kind::Boolean; }
  // A float fails this test even when its value is whole, so a size written as 4.0 is refused by
  // checkMemberUnsigned.
  bool is_number_integer() const { return _kind == Kind::Integer || _kind == Kind::Unsigned; }
  bool is_number_unsigned() const { return _kind == Kind::Unsigned; }

  // Called only after the matching test above.
  template <class T> T get() const {
    // T selects the field that is read and must fit the kind of the node: a number that passed
    // is_number_integer may still be Unsigned, so checkMemberUnsigned asks is_number_unsigned
    // before it picks uint64_t or int64_t.
    if constexpr (std::is_same_v<T, std::string>) {
      return _text;
    } else if constexpr (std::is_same_v<T, bool>) {
      return _number.boolean;
    } else if constexpr (std::is_same_v<T, uint64_t>) {
      return _number.unsignedValue;
    } else {
      // Any other T stops the compilation instead of reading a union member that was not written.
      static_assert(std::is_same_v<T, int64_t>);
      return _number.integer;
    }
  }

  size_t size() const { return _count; }
  // The first member lies directly behind its container, so an empty container, with span 1, has
  // begin() equal to end(). This holds only for a node inside the builder's array: a copy of a
  // node has no members behind it, so pass nodes by reference.
  Iterator begin() const { return Iterator(this + 1); }
  Iterator end() const { return Iterator(this + _span); }
  // Scans all direct members and goes on after a hit, because a later member of the same name must
  // replace an earlier one; leaving at the first hit would reverse that. A missing member answers
  // end() of this same node, which is what callers compare with.
  Iterator find(const std::string &member) const {
    Iterator found = end();
    for (const Json *child = this + 1; child != this + _span; child += child->_span) {
      if (child->_key == member) {
        found = Iterator(child);
      }
    }
    return found;
  }

private:
  // The builder alone writes the fields; the decoder sees finished nodes through const references.
  friend class JsonTreeBuilder;
  Kind _kind;
  // Stays 1 for a scalar. A container also starts with 1 and gets its real span in
  // JsonTreeBuilder::close, so it must not be walked before that.
  size_t _span = 1;
  // Direct members only, two of one name counted twice: in the example above the root has 2 and
  // its array a has 2.
  size_t _count = 0;
  union {
    bool boolean;
    int64_t integer;
    uint64_t unsignedValue;
    double floating;
  } _number{};
  // Empty for the root and for the elements of an array.
  std::string _key;
  std::string _text;
};

// The library's event reader fills the tree; its errors are thrown as its
// own parser throws them.
class JsonTreeBuilder {
public:
  using Library = nlohmann::json;

  // The hint only saves reallocations. With more nodes than hinted the vector grows and moves
  // them, which is why the builder keeps indices and not pointers.
  explicit JsonTreeBuilder(size_t sizeHint) { _nodes.reserve(sizeHint); }

  bool null() { return add(Json::Kind::Null); }
  // As in the other scalar events, add comes first: it appends the node, and back() is then the
  // one that takes the value.
  bool boolean(bool value) {
    add(Json::Kind::Boolean);
    _nodes.back()._number.boolean = value;
    return true;
  }
  bool number_integer(Library::number_integer_t value) {
    add(Json::Kind::Integer);
    _nodes.back()._number.integer = value;
    return true;
  }
  bool number_unsigned(Library::number_unsigned_t value) {
    add(Json::Kind::Unsigned);
    _nodes.back()._number.unsignedValue = value;
    return true;
  }
  bool number_float(Library::number_float_t value, const Library::string_t &) {
    add(Json::Kind::Float);
    _nodes.back()._number.floating = value;
    return true;
  }
  // The text is moved out of the library's buffer, which the event interface permits, so a long
  // string is not copied here.
  bool string(Library::string_t &value) {
    add(Json::Kind::String);
    _nodes.back()._text = std::move(value);
    return true;
  }
  // The bytes are dropped and only the kind is kept. That is enough for the guards, which refuse a
  // binary value wherever they expect another type.
  bool binary(Library::binary_t &) { return add(Json::Kind::Binary); }
  // The length announced by the library is not used, here or for arrays; add counts the members as
  // they arrive.
  bool start_object(std::size_t) { return open(Json::Kind::Object); }
  // The library sends a key before its value, so the name waits in _key until add gives it to the
  // next node.
  bool key(Library::string_t &value) {
    _key = std::move(value);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::Kind::Array); }
  bool end_array() { return close(); }
  // Exception is deduced from the call, so the error is thrown with the type it was passed with
  // and not cut down to a base class. Throwing also leaves the reader at once, so no event follows
  // an error.
  template <class Exception> bool parse_error(std::size_t, const std::string &, const Exception &error) {
    throw error;
  }

  // The root; valid while the builder lives and adds nothing more. A reader
  // that ends without a value or with a container open raises.
  const Json &root() const {
    // A container that is still open has a span of 1, so its members would be out of reach and it
    // would pass for an empty one; hence both tests.
    if (_nodes.empty() || !_open.empty()) {
      throw Errors::expectedType(Component, Decode, "object");
    }
    return _nodes.front();
  }

private:
  // Appends a node and counts it in the innermost open container. The parent reference is used up
  // before emplace_back, since growth of the vector would leave it dangling. Only a member of an
  // object takes the waiting key.
  bool add(Json::Kind kind) {
    if (!_open.empty()) {
      Json &parent = _nodes[_open.back()];
      ++parent._count;
      if (parent._kind == Json::Kind::Object) {
        _nodes.emplace_back(kind);
        _nodes.back()._key = std::move(_key);
        return true;
      }
    }
    _nodes.emplace_back(kind);
    return true;
  }
  // A container is itself a member of the one around it, so add must run before its index is
  // pushed; the other way round it would count itself as its own parent.
  bool open(Json::Kind kind) {
    add(kind);
    _open.push_back(_nodes.size() - 1);
    return true;
  }
  // All nodes appended since the container was opened belong to it, so the difference of the
  // positions is the span: an array at index 1 that holds two numbers closes with 4 nodes in the
  // list and gets 4 - 1 = 3.
  bool close() {
    Json &node = _nodes[_open.back()];
    node._span = _nodes.size() - _open.back();
    _open.pop_back();
    return true;
  }

  std::vector<Json> _nodes;
  // Indices of the containers not yet closed, the innermost last.
  std::vector<size_t> _open;
  std::string _key;
};

// ---- member guards -----------------------------------------------------------
// Each checks the member's JSON type before the library is asked for its
// value, so that no library type error can come out of a well-formed document.

const Json &checkMember(const std::string &context, const Json &value, const std::string &member) {
  // Tells the two faults apart: a value that is no object, and an object without the member. A
  // member holding null counts as present and is left to the type test of the caller. The
  // reference returned points into the tree and lives as long as it does.
  if (!value.is_object()) {
    throw Errors::expectedType(Component, context, "object");
  }
  auto found = value.find(member);
  if (found == value.end()) {
    throw Errors::expectedMember(Component, context, member);
  }
  return *found;
}

const Json &checkMemberObject(const std::string &context, const Json &value, const std::string &member) {
  const Json &found = checkMember(context, value, member);
  if (!found.is_object()) {
    throw Errors::expectedMemberType(Component, context, member, "object");
  }
  return found;
}

const Json &checkMemberArray(const std::string &context, const Json &value, const std::string &member) {
  const Json &found = checkMember(context, value, member);
  if (!found.is_array()) {
    throw Errors::expectedMemberType(Component, context, member, "array");
  }
  return found;
}

std::string checkMemberString(const std::string &context, const Json &value, const std::string &member) {
  const Json &found = checkMember(context, value, member);
  if (!found.is_string()) {
    throw Errors::expectedMemberType(Component, context, member, "string");
  }
  // The model's binary form and the registry count a text up to its first NUL
  // byte, so a text holding one could not travel on unchanged.
  std::string text = found.get<std::string>();
  if (text.find('\0') != std::string::npos) {
    throw ContainerErrors::unexpectedNulCharacter(Component, context);
  }
  return text;
}

// Takes only true and false: the number 1 or the string "true" raises.
bool checkMemberBoolean(const std::string &context, const Json &value, const std::string &member) {
  const Json &found = checkMember(context, value, member);
  if (!found.is_boolean()) {
    throw Errors::expectedMemberType(Component, context, member, "boolean");
  }
  return found.get<bool>();
}

// Sizes of vec and mat types. The writer writes them as unsigned numbers, and
// every value of that range reads back as written; a negative number is
// refused, never taken for the unsigned number of the same bits.
uint64_t checkMemberUnsigned(const std::string &context, const Json &value, const std::string &member) {
  // A whole number too large for 64 bits fails here as well, since the library delivers it as a
  // float.
  const Json &found = checkMember(context, value, member);
  if (!found.is_number_integer()) {
    throw Errors::expectedMemberType(Component, context, member, "integer");
  }
  // The library delivers a number without a sign in JSON text as unsigned, but a BSON int32 or
  // int64 as signed. A size of 4 therefore returns here when it comes from text and passes through
  // the signed branch below when it comes from BSON.
  if (found.is_number_unsigned()) {
    return found.get<uint64_t>();
  }
  const int64_t number = found.get<int64_t>();
  // Without this test the cast below would turn -1 into 18446744073709551615.
  if (number < 0) {
    throw Errors::expectedMemberType(Component, context, member, "unsigned integer");
  }
  return static_cast<uint64_t>(number);
}

// A missing member or a wrong type raises with the context given; a malformed id raises
// UUIdErrors::fromLiteral, which names the UUId component and the text but not the context. The
// nil id is well formed and passes.
UUId checkMemberUUId(const std::string &context, const Json &value, const std::string &member) {
  return UUId::parse(checkMemberString(context, value, member));
}

// The namespace id, namespace name and name of a named element or reference,
// each checked before the next is looked at.
TypeName checkTypeName(const ElementContexts &contexts, const Json &value) {
  // Separate variables fix the order of the checks. Written as arguments of one call they could
  // run in any order, and the error reported for a document with two faults would depend on the
  // compiler.
  const UUId uuid = checkMemberUUId(contexts.namespaceUUID, value, JsonLexicon::NamespaceUUID);
  std::string nameSpace = checkMemberString(contexts.namespaceName, value, JsonLexicon::NamespaceName);
  std::string name = checkMemberString(contexts.name, value, JsonLexicon::Name);
  return TypeName(NameSpace(uuid, std::move(nameSpace)), std::move(name));
}

// ---- decoder -----------------------------------------------------------------
// One object per call; it holds only the nesting depth of types and literal
// lists, which the document may nest without limit of its own.

class Decoder {
public:
  std::shared_ptr<KQMDefinitions> decode(const Json &document) {
    if (!document.is_object()) {
      throw Errors::expectedType(Component, Decode, "object");
    }
    // The seven lists are required, though each may be empty. They are looked up before the first
    // element is read, so a missing list is reported ahead of a fault inside another one.
    const Json &concepts = checkMemberArray(DefinitionsConcepts, document, JsonLexicon::Concepts);
    const Json &clubs = checkMemberArray(DefinitionsClubs, document, JsonLexicon::Clubs);
    const Json &enumerations = checkMemberArray(DefinitionsEnumerations, document, JsonLexicon::Enumerations);
    const Json &structures = checkMemberArray(DefinitionsStructures, document, JsonLexicon::Structures);
    const Json &attachments = checkMemberArray(DefinitionsAttachments, document, JsonLexicon::Attachments);
    const Json &functionPools =
        checkMemberArray(DefinitionsFunctionPools, document, JsonLexicon::FunctionPools);
    const Json &attachmentFunctionPools =
        checkMemberArray(DefinitionsAttachmentFunctionPools, document, JsonLexicon::AttachmentFunctionPools);

    // The lists are filled one after another in document order. A reference is not looked up in
    // them, so the order of the lists matters only for which fault is met first.
    auto model = KQMDefinitions::make();
    model->concepts = each(concepts, [&](const Json &element) { return decodeConcept(element); });
    model->clubs = each(clubs, [&](const Json &element) { return decodeClub(element); });
    model->enumerations = each(enumerations, [&](const Json &element) { return decodeEnumeration(element); });
    model->structures = each(structures, [&](const Json &element) { return decodeStructure(element); });
    model->attachments = each(attachments, [&](const Json &element) { return decodeAttachment(element); });
    model->functionPools =
        each(functionPools, [&](const Json &element) { return decodeFunctionPool(element); });
    model->attachmentFunctionPools = each(
        attachmentFunctionPools, [&](const Json &element) { return decodeAttachmentFunctionPool(element); });
    return model;
  }

  // Reads the name, then the domain, and looks nothing up in the model: a reference to an element
  // that the document does not define is not noticed here.
  KQMTypeReferencePtr decodeTypeReference(const Json &object) {
    TypeName typeName = checkTypeName(ReferenceContexts, object);
    const std::string text = checkMemberString(TypeReferenceDomainContext, object, JsonLexicon::Domain);
    const auto domain = JsonKQMDomainTexts::referenceDomain(text);
    if (!domain) {
      throw Errors::unknownValue(Component, TypeReferenceDomainContext, TypeReferenceDomainName, text);
    }
    // A primitive is identified by its name alone. Its namespace id and name are dropped, yet
    // checkTypeName has already required them, so the document must carry them for primitives too.
    if (*domain == KQMTypeReferenceDomain::Primitive) {
      return KQMTypeReference::byName(typeName.name());
    }
    return KQMTypeReference::make(std::move(typeName), *domain);
  }

  KQMTypePtr decodeType(const Json &object) {
    // Element types are read by calling decodeType again, so nesting in the document becomes depth
    // of the call stack. The guard gets the counter before anything of this level is read.
    StreamDepthGuard guard(_depth, Component, DecodeType);
    const std::string className = checkMemberString(DecodeType, object, JsonLexicon::ClassName);
    if (className == JsonLexicon::TypeKey) {
      // The elements of key, vec and mat types are references and not types of any kind, so they
      // go to decodeTypeReference, which does not look at their class name. An element that is no
      // object is refused there, under a TypeReference context.
      return KQMTypeKey::make(
          decodeTypeReference(checkMember(TypeKeyElementType, object, JsonLexicon::ElementType)));
    }
    if (className == JsonLexicon::TypeVec) {
      // Only the presence of the element is checked at this point; its content is read after the
      // size, so a bad size is reported before a bad element. The mat branch keeps the same order.
      const Json &element = checkMember(TypeVecElementType, object, JsonLexicon::ElementType);
      const uint64_t size = TypeReader::checkDimension(
          checkMemberUnsigned(TypeVecSize, object, JsonLexicon::Size), Component, TypeVecSize);
      return KQMTypeVec::make(decodeTypeReference(element), size);
    }
    if (className == JsonLexicon::TypeMat) {
      const Json &element = checkMember(TypeMatElementType, object, JsonLexicon::ElementType);
      const uint64_t columns = TypeReader::checkDimension(
          checkMemberUnsigned(TypeMatColumns, object, JsonLexicon::Columns), Component, TypeMatColumns);
      const uint64_t rows = TypeReader::checkDimension(
          checkMemberUnsigned(TypeMatRows, object, JsonLexicon::Rows), Component, TypeMatRows);
      // Looks at the two dimensions together, after each has passed on its own; a fault of the
      // pair is reported under the context of the rows.
      TypeReader::checkMatDimensions(columns, rows, Component, TypeMatRows);
      return KQMTypeMat::make(decodeTypeReference(element), columns, rows);
    }
    if (className == JsonLexicon::TypeTuple) {
      return KQMTypeTuple::make(decodeTypes(checkMemberArray(TypeTupleTypes, object, JsonLexicon::Types)));
    }
    if (className == JsonLexicon::TypeOptional) {
      return KQMTypeOptional::make(elementType(OptionalElementType, object));
    }
    if (className == JsonLexicon::TypeVector) {
      return KQMTypeVector::make(elementType(VectorElementType, object));
    }
    if (className == JsonLexicon::TypeSet) {
      return KQMTypeSet::make(elementType(SetElementType, object));
    }
    if (className == JsonLexicon::TypeMap) {
      // Key and element are read in two statements so that the key comes first. The key may be a
      // type of any kind, unlike the element of a TypeKey.
      auto key = decodeType(checkMemberObject(MapKeyType, object, JsonLexicon::KeyType));
      auto element = elementType(MapElementType, object);
      return KQMTypeMap::make(std::move(key), std::move(element));
    }
    if (className == JsonLexicon::TypeXArray) {
      return KQMTypeXArray::make(elementType(XArrayElementType, object));
    }
    if (className == JsonLexicon::TypeVariant) {
      return KQMTypeVariant::make(decodeTypes(checkMemberArray(VariantTypes, object, JsonLexicon::Types)));
    }
    // The members of the reference lie in this same object, next to the class name, so the object
    // itself is passed on.
    if (className == JsonLexicon::TypeReference) {
      return decodeTypeReference(object);
    }
    // Class names are compared exactly, so one that differs only in case ends here, with its text
    // in the error.
    throw Errors::unknownValue(Component, DecodeType, ClassNameName, className);
  }

  // An empty array gives an empty list, which goes on to the tuple or variant as it is.
  std::vector<KQMTypePtr> decodeTypes(const Json &array) {
    return each(array, [&](const Json &element) { return decodeType(element); });
  }

  std::shared_ptr<KQMLiteral> decodeLiteral(const Json &object) {
    StreamDepthGuard guard(_depth, Component, DecodeLiteral);
    const std::string className = checkMemberString(DecodeLiteral, object, JsonLexicon::ClassName);
    // A list may hold lists and values in any mix, since each member is read by its own class
    // name; the members keep their order.
    if (className == JsonLexicon::LiteralList) {
      const Json &members = checkMemberArray(LiteralListMembers, object, JsonLexicon::Members);
      return KQMLiteralList::make(each(members, [&](const Json &member) { return decodeLiteral(member); }));
    }
    if (className == JsonLexicon::LiteralValue) {
      const std::string text = checkMemberString(LiteralValueDomain, object, JsonLexicon::Domain);
      const auto domain = JsonKQMDomainTexts::literalDomain(text);
      // The text must name a known domain before the value is looked at. An unknown one is
      // reported under decodeLiteralDomain, a missing one under LiteralValue.domain.
      if (!domain) {
        throw Errors::unknownValue(Component, DecodeLiteralDomain, LiteralDomainName, text);
      }
      // The value must be a JSON string for every domain: a member holding the number 3 raises,
      // the string "3" passes. Whether the text fits the domain is not checked here.
      return KQMLiteralValue::make(*domain, checkMemberString(LiteralValueValue, object, JsonLexicon::Value));
    }
    throw Errors::unknownValue(Component, DecodeLiteral, ClassNameName, className);
  }

  std::shared_ptr<KQMFunctionPrototype> decodeFunctionPrototype(const Json &object) {
    std::string name = checkMemberString(PrototypeName, object, JsonLexicon::Name);
    const Json &parameters = checkMemberArray(PrototypeParameters, object, JsonLexicon::Parameters);
    // Parameters keep their order in the array, and two of the same name are not refused here. A
    // fault in a parameter's name is reported under the same context as one in the function's own
    // name.
    auto read = each(parameters, [&](const Json &parameter) {
      std::string parameterName = checkMemberString(PrototypeName, parameter, JsonLexicon::Name);
      auto type = decodeType(checkMemberObject(PrototypeType, parameter, JsonLexicon::Type));
      return KQMFunctionPrototype::Parameter{std::move(parameterName), std::move(type)};
    });
    // Required for each function, so one that answers nothing must still name a type.
    auto returnType = decodeType(checkMemberObject(PrototypeReturnType, object, JsonLexicon::ReturnType));
    return KQMFunctionPrototype::make(std::move(name), std::move(read), std::move(returnType));
  }

private:
  // The elements of a JSON array read in order into a list reserved to its
  // length (the document already holds them all).
  template <typename Read> auto each(const Json &array, Read read) -> std::vector<decltype(read(array))> {
    // The call inside decltype is never run; it only yields the type that read returns, which is
    // the same for the array and for its elements because both are Json nodes.
    std::vector<decltype(read(array))> list;
    list.reserve(array.size());
    for (const Json &element : array) {
      list.push_back(read(element));
    }
    return list;
  }

  // Shared by the optional, vector, set, map and xarray types; the context passed in is what tells
  // them apart in an error.
  KQMTypePtr elementType(const std::string &context, const Json &object) {
    return decodeType(checkMemberObject(context, object, JsonLexicon::ElementType));
  }

  std::shared_ptr<KQMConcept> decodeConcept(const Json &object) {
    TypeName typeName = checkTypeName(ConceptContexts, object);
    std::string documentation =
        checkMemberString(ConceptContexts.documentation, object, JsonLexicon::Documentation);
    // Stays null for a concept without a parent. Leaving the member out is the one way to say so:
    // a parent holding null is found and then refused by decodeTypeReference, because it is no
    // object.
    KQMTypeReferencePtr parent;
    if (auto found = object.find(JsonLexicon::Parent); found != object.end()) {
      parent = decodeTypeReference(*found);
    }
    const UUId runtimeId = checkMemberUUId(ConceptContexts.runtimeId, object, JsonLexicon::RuntimeId);
    return KQMConcept::make(std::move(typeName), std::move(parent), std::move(documentation), runtimeId);
  }

  std::shared_ptr<KQMClub> decodeClub(const Json &object) {
    TypeName typeName = checkTypeName(ClubContexts, object);
    std::string documentation =
        checkMemberString(ClubContexts.documentation, object, JsonLexicon::Documentation);
    // Members are references to types, not definitions nested in the club.
    auto members = each(checkMemberArray(ClubMembers, object, JsonLexicon::Members),
                        [&](const Json &member) { return decodeTypeReference(member); });
    const UUId runtimeId = checkMemberUUId(ClubContexts.runtimeId, object, JsonLexicon::RuntimeId);
    return KQMClub::make(std::move(typeName), std::move(members), std::move(documentation), runtimeId);
  }

  std::shared_ptr<KQMEnumeration> decodeEnumeration(const Json &object) {
    TypeName typeName = checkTypeName(EnumerationContexts, object);
    std::string documentation =
        checkMemberString(EnumerationContexts.documentation, object, JsonLexicon::Documentation);
    // The cases keep the order of the array; a repeated name is not refused here.
    auto cases =
        each(checkMemberArray(EnumerationMembers, object, JsonLexicon::Members), [&](const Json &entry) {
          std::string name = checkMemberString(EnumerationCaseName, entry, JsonLexicon::Name);
          std::string caseDocumentation =
              checkMemberString(EnumerationCaseDocumentation, entry, JsonLexicon::Documentation);
          return KQMEnumerationCase::make(std::move(name), std::move(caseDocumentation));
        });
    const UUId runtimeId = checkMemberUUId(EnumerationContexts.runtimeId, object, JsonLexicon::RuntimeId);
    return KQMEnumeration::make(std::move(typeName), std::move(cases), std::move(documentation), runtimeId);
  }

  std::shared_ptr<KQMStructure> decodeStructure(const Json &object) {
    TypeName typeName = checkTypeName(StructureContexts, object);
    std::string documentation =
        checkMemberString(StructureContexts.documentation, object, JsonLexicon::Documentation);
    auto fields =
        each(checkMemberArray(StructureFields, object, JsonLexicon::Fields), [&](const Json &entry) {
          std::string name = checkMemberString(StructureFieldName, entry, JsonLexicon::Name);
          std::string fieldDocumentation =
              checkMemberString(StructureFieldDocumentation, entry, JsonLexicon::Documentation);
          // Type and default value are both looked up before either is decoded, so a field without
          // a default value is reported before a fault inside its type.
          const Json &type = checkMemberObject(StructureFieldType, entry, JsonLexicon::Type);
          const Json &defaultValue =
              checkMemberObject(StructureFieldDefaultValue, entry, JsonLexicon::defaultValue);
          auto fieldType = decodeType(type);
          // Read on its own terms: the literal is not compared with the field's type here.
          auto literal = decodeLiteral(defaultValue);
          // The one flag that may be missing, which then means false. The find must stand first,
          // since checkMemberBoolean raises for a missing member; a flag that is present but no
          // boolean still raises.
          const bool storedTypeDefault =
              entry.find(JsonLexicon::StoredTypeDefault) != entry.end() &&
              checkMemberBoolean(StructureFieldStoredTypeDefault, entry, JsonLexicon::StoredTypeDefault);
          return KQMStructureField::make(std::move(name), std::move(fieldType), std::move(literal),
                                         std::move(fieldDocumentation), storedTypeDefault);
        });
    const UUId runtimeId = checkMemberUUId(StructureContexts.runtimeId, object, JsonLexicon::RuntimeId);
    return KQMStructure::make(std::move(typeName), std::move(fields), std::move(documentation), runtimeId);
  }

  std::shared_ptr<KQMAttachment> decodeAttachment(const Json &object) {
    TypeName typeName = checkTypeName(AttachmentContexts, object);
    // The key is a plain reference, while the document type below may be a type of any kind,
    // nested ones included.
    auto keyType = decodeTypeReference(checkMemberObject(AttachmentKeyType, object, JsonLexicon::KeyType));
    auto documentType =
        decodeType(checkMemberObject(AttachmentDocumentType, object, JsonLexicon::DocumentType));
    std::string documentation =
        checkMemberString(AttachmentContexts.documentation, object, JsonLexicon::Documentation);
    const UUId runtimeId = checkMemberUUId(AttachmentContexts.runtimeId, object, JsonLexicon::RuntimeId);
    return KQMAttachment::make(std::move(typeName), std::move(keyType), std::move(documentType),
                               std::move(documentation), runtimeId);
  }

  std::shared_ptr<KQMFunctionPool> decodeFunctionPool(const Json &object) {
    const PoolContexts &contexts = FunctionPoolContexts;
    // A pool is identified by an id and a name of its own, with no namespace and no runtime id, so
    // checkTypeName does not apply.
    const UUId uuid = checkMemberUUId(contexts.uuid, object, JsonLexicon::UUId);
    std::string name = checkMemberString(contexts.name, object, JsonLexicon::Name);
    std::string documentation = checkMemberString(contexts.documentation, object, JsonLexicon::Documentation);
    auto functions =
        each(checkMemberArray(contexts.functions, object, JsonLexicon::Functions), [&](const Json &entry) {
          auto prototype =
              decodeFunctionPrototype(checkMemberObject(FunctionPrototype, entry, JsonLexicon::Prototype));
          std::string functionDocumentation =
              checkMemberString(FunctionDocumentation, entry, JsonLexicon::Documentation);
          return KQMFunction::make(std::move(prototype), std::move(functionDocumentation));
        });
    return KQMFunctionPool::make(uuid, std::move(name), std::move(functions), std::move(documentation));
  }

  // The mutable flag is required like every other member: a default for a
  // missing flag would turn a mutating function into a reading one.
  std::shared_ptr<KQMAttachmentFunctionPool> decodeAttachmentFunctionPool(const Json &object) {
    const PoolContexts &contexts = AttachmentFunctionPoolContexts;
    const UUId uuid = checkMemberUUId(contexts.uuid, object, JsonLexicon::UUId);
    std::string name = checkMemberString(contexts.name, object, JsonLexicon::Name);
    std::string documentation = checkMemberString(contexts.documentation, object, JsonLexicon::Documentation);
    auto functions =
        each(checkMemberArray(contexts.functions, object, JsonLexicon::Functions), [&](const Json &entry) {
          auto prototype =
              decodeFunctionPrototype(checkMemberObject(FunctionPrototype, entry, JsonLexicon::Prototype));
          std::string functionDocumentation =
              checkMemberString(FunctionDocumentation, entry, JsonLexicon::Documentation);
          const bool isMutable =
              checkMemberBoolean(AttachmentFunctionIsMutable, entry, JsonLexicon::IsMutable);
          return KQMAttachmentFunction::make(isMutable, std::move(prototype),
                                             std::move(functionDocumentation));
        });
    return KQMAttachmentFunctionPool::make(uuid, std::move(name), std::move(functions),
                                           std::move(documentation));
  }

  // Starts at 0 for each document, because both entry points make a new Decoder; decodeType and
  // decodeLiteral hand the same counter to their guards.
  uint64_t _depth = 0;
};

} // namespace

std::shared_ptr<KQMDefinitions> json_decode(const std::string &text) {
  // About one node per 16 bytes of text.
  JsonTreeBuilder tree(text.size() / 16 + 1);
  // The two flags demand that nothing but blanks follows the value and that comments are refused.
  // The result can be ignored: the builder's events answer true, and an error leaves by exception.
  nlohmann::json::sax_parse(text, &tree, nlohmann::json::input_format_t::json, true, false);
  return Decoder().decode(tree.root());
}

std::shared_ptr<KQMDefinitions> bson_decode(const Blob &blob) {
  // Must stay ahead of sax_parse, which would otherwise already have recursed through the nesting.
  // Each object and each array counts as a level, so a tuple inside a tuple costs two: the types
  // array and the object in it.
  BsonHelper::checkDepth(blob, Component, BsonDecode);
  JsonTreeBuilder tree(blob.size() / 16 + 1);
  // The closing flag makes bytes left over after the document an error.
  nlohmann::json::sax_parse(blob.begin(), blob.end(), &tree, nlohmann::json::input_format_t::bson, true);
  return Decoder().decode(tree.root());
}

} // namespace Tavik::JsonKQMDefinitionsDecoder
