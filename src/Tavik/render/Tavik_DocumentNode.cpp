/*
 * Makes one node of a document tree from a path and answers questions about it. The factory
 * resolves the path to a value, derives the id from the path alone and hands both to the
 * constructor, which fills the text fields from them. Afterwards the tests read either the node's
 * type or the type code of its value; both members are const, so a node never changes kind.
 */
#include "Tavik_DocumentNode.h"

#include "Tavik_HashMD5.h"
#include "Tavik_Path.h"
#include "Tavik_PathEncoder.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StringHelper.h"
#include "Tavik_Type.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_Value.h"

namespace Tavik {

// path and value must not be null, since their texts are taken here. The parameters are already
// moved from at that point, hence this->path and this->value; both members are declared before the
// string fields and so are set by then.
DocumentNode::DocumentNode(Token, Type type, std::shared_ptr<ValueKey> key,
                           std::shared_ptr<Attachment> attachment, std::shared_ptr<Value> document,
                           std::shared_ptr<const Path> path, std::shared_ptr<Value> value, UUId uuid)
    : type(type), key(std::move(key)), attachment(std::move(attachment)), document(std::move(document)),
      path(std::move(path)), value(std::move(value)), uuid(uuid), stringComponent("-"), stringValue("-"),
      stringPath(this->path->representation()), stringType(this->value->type()->representation()) {
  // Assigned in the body because the tooltips are declared before stringType and stringPath: in
  // the initializer list they would copy strings not yet constructed.
  stringComponentTooltip = stringType;
  stringValueTooltip = stringPath;
}

std::shared_ptr<DocumentNode> DocumentNode::make(Type type, std::shared_ptr<ValueKey> key,
                                                 std::shared_ptr<Attachment> attachment,
                                                 std::shared_ptr<Value> document,
                                                 std::shared_ptr<const Path> path) {
  // Value and id are worked out while path and document are still held here, since the call below
  // moves both away. If at raises, no node has been made.
  std::shared_ptr<Value> value = path->at(document);
  UUId uuid = uuidOf(path);
  return std::make_shared<DocumentNode>(Token(), type, std::move(key), std::move(attachment),
                                        std::move(document), std::move(path), std::move(value), uuid);
}

UUId DocumentNode::uuidOf(const std::shared_ptr<const Path> &path) {
  // Only the path is hashed, so a search by id over several trees must also tell the trees apart.
  // Another codec here would change the ids.
  const Blob bytes = PathEncoder::encode(path, StreamBinaryCodec::Instance());
  return HashMD5::uuidOf(bytes.data(), bytes.size());
}

// Goes by the node's type, not its value. Tuple, Structure, MapEntry and the others answer false,
// as does a new enumerator until it gets a case here.
bool DocumentNode::isCollection() const {
  switch (type) {
  case Type::Optional:
  case Type::Vector:
  case Type::Set:
  case Type::Map:
  case Type::XArray:
  case Type::Any: return true;
  default: return false;
  }
}

// From here on the tests ask the value, while isPrimitive, isEnumeration and isKey ask the node's
// type.
bool DocumentNode::isBoolean() const { return value->typeCode() == TypeCode::Bool; }
bool DocumentNode::isNumeric() const { return TypeHelper::isNumeric(value->typeCode()); }
bool DocumentNode::isInteger() const { return TypeHelper::isInteger(value->typeCode()); }
bool DocumentNode::isReal() const { return TypeHelper::isReal(value->typeCode()); }
bool DocumentNode::isUInt8() const { return value->typeCode() == TypeCode::UInt8; }
bool DocumentNode::isUInt16() const { return value->typeCode() == TypeCode::UInt16; }
bool DocumentNode::isUInt32() const { return value->typeCode() == TypeCode::UInt32; }
bool DocumentNode::isUInt64() const { return value->typeCode() == TypeCode::UInt64; }
bool DocumentNode::isInt8() const { return value->typeCode() == TypeCode::Int8; }
bool DocumentNode::isInt16() const { return value->typeCode() == TypeCode::Int16; }
bool DocumentNode::isInt32() const { return value->typeCode() == TypeCode::Int32; }
bool DocumentNode::isInt64() const { return value->typeCode() == TypeCode::Int64; }
bool DocumentNode::isFloat() const { return value->typeCode() == TypeCode::Float; }
bool DocumentNode::isDouble() const { return value->typeCode() == TypeCode::Double; }
bool DocumentNode::isBlobId() const { return value->typeCode() == TypeCode::BlobId; }
bool DocumentNode::isCommitId() const { return value->typeCode() == TypeCode::CommitId; }
bool DocumentNode::isUUID() const { return value->typeCode() == TypeCode::UUId; }
bool DocumentNode::isString() const { return value->typeCode() == TypeCode::String; }

} // namespace Tavik

namespace Tavik::StringHelper {

// The number of the enumerator is the index, so Map = 7 picks the eighth name. A new enumerator
// needs its name at the same position.
std::string str(DocumentNode::Type value) {
  static const char *const names[] = {"Primitive", "Vec",     "Mat",         "Tuple",     "Optional",
                                      "Vector",    "Set",     "Map",         "MapEntry",  "XArray",
                                      "Any",       "Variant", "Enumeration", "Structure", "Key"};
  return nameOf(names, static_cast<uint32_t>(value));
}

} // namespace Tavik::StringHelper
