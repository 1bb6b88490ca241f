#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Attachment;
class Path;
class Value;
class ValueKey;

// One node of the browsable tree of a document (the value one attachment
// holds for one key): the sub-value at one path, with display texts, edit
// flags and links. DocumentBuilder makes the nodes and fills in their texts,
// flags and links; after that a tree is only read, so the fields are public.
//
// A node owns its children; a child refers to its parent weakly, so a tree
// has no ownership cycle and a node kept alive on its own reports no parent
// once its parent is gone. No locks: a tree is built on one thread, then read.
class DocumentNode {
  struct Token {
    explicit Token() = default;
  };

public:
  enum class Type : uint32_t {
    Primitive = 0,
    Vec = 1,
    Mat = 2,
    Tuple = 3,
    Optional = 4,
    Vector = 5,
    Set = 6,
    Map = 7,
    MapEntry = 8,
    XArray = 9,
    Any = 10,
    Variant = 11,
    Enumeration = 12,
    Structure = 13,
    Key = 14,
  };

  // Sets the defaults: both labels "-", the tooltips copies of the type and
  // path texts, both flags true, no parent and no children.
  DocumentNode(Token, Type type, std::shared_ptr<ValueKey> key, std::shared_ptr<Attachment> attachment,
               std::shared_ptr<Value> document, std::shared_ptr<const Path> path,
               std::shared_ptr<Value> value, UUId uuid);

  // The value at path in document (raising what Path::at raises), then the
  // node id of path.
  static std::shared_ptr<DocumentNode> make(Type type, std::shared_ptr<ValueKey> key,
                                            std::shared_ptr<Attachment> attachment,
                                            std::shared_ptr<Value> document,
                                            std::shared_ptr<const Path> path);

  // The node id of a path: the MD5 of its "StreamBinary" path form, its 16
  // bytes in order as a UUId (no version or variant bits). Equal paths give
  // equal ids in every document; every root has the id of the root path.
  static UUId uuidOf(const std::shared_ptr<const Path> &path);

  bool isPrimitive() const { return type == Type::Primitive; }
  bool isEnumeration() const { return type == Type::Enumeration; }
  bool isKey() const { return type == Type::Key; }
  // Optional, Vector, Set, Map, XArray and Any nodes.
  bool isCollection() const;
  bool isEditable() const { return !isContainer && !isReadOnly; }
  bool isExpandable() const { return !children.empty(); }

  // By the type code of value.
  bool isBoolean() const;
  bool isNumeric() const;
  bool isInteger() const;
  bool isReal() const;
  bool isUInt8() const;
  bool isUInt16() const;
  bool isUInt32() const;
  bool isUInt64() const;
  bool isInt8() const;
  bool isInt16() const;
  bool isInt32() const;
  bool isInt64() const;
  bool isFloat() const;
  bool isDouble() const;
  bool isBlobId() const;
  bool isCommitId() const;
  bool isUUID() const;
  bool isString() const;

  const Type type;
  const std::shared_ptr<ValueKey> key;
  const std::shared_ptr<Attachment> attachment;
  const std::shared_ptr<Value> document;
  const std::shared_ptr<const Path> path;
  const std::shared_ptr<Value> value;
  const UUId uuid;
  std::string stringComponent;
  std::string stringComponentTooltip;
  std::string stringValue;
  std::string stringValueTooltip;
  std::string stringPath;
  std::string stringType;
  bool isContainer = true;
  bool isReadOnly = true;
  std::weak_ptr<DocumentNode> parent;
  std::vector<std::shared_ptr<DocumentNode>> children;
};

namespace StringHelper {

// The node type's name ("Primitive", ...), or "???" outside the enumeration.
std::string str(DocumentNode::Type value);

} // namespace StringHelper

} // namespace Tavik
