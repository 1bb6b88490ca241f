/*
 * Turns the values stored under a key into trees of labelled nodes that mirror the nesting of each
 * value. DocumentBuilder::documents walks the key and its ancestors, takes the matching
 * attachments from collectAttachments, and starts one Builder per stored document.
 * Builder::buildNode then recurses through addChild: each level resolves its own path against the
 * same document, writes its text with valueText, and passes its read-only state down. Maps go
 * through addMapEntries, which puts an extra entry node between the map and each key and value
 * pair.
 */
#include "Tavik_DocumentBuilder.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentGetting.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_DocumentNode.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_Path.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueXArray.h"

#include <algorithm>

namespace Tavik {

const std::string DocumentBuilder::Component = "Tavik.DocumentBuilder";

namespace {

const std::string BuildNode = "buildNode";

using NodeType = DocumentNode::Type;
using NodePtr = std::shared_ptr<DocumentNode>;

// The singular covers zero as well as one: 0 gives "0 element", 1 gives "1 element" and 2 gives "2
// elements".
std::string counted(uint64_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count < 2 ? one : many);
}

// Primitive codes are settled before the switch, so the cases list only the composite kinds,
// enumerations and keys. A new type code that is not primitive needs a case here, or building any
// document that contains it throws unhandledType.
NodeType nodeTypeOf(const Value &value) {
  const TypeCode code = value.typeCode();
  if (TypeHelper::isPrimitive(code)) {
    return NodeType::Primitive;
  }
  switch (code) {
  case TypeCode::Vec: return NodeType::Vec;
  case TypeCode::Mat: return NodeType::Mat;
  case TypeCode::Tuple: return NodeType::Tuple;
  case TypeCode::Optional: return NodeType::Optional;
  case TypeCode::Vector: return NodeType::Vector;
  case TypeCode::Set: return NodeType::Set;
  case TypeCode::Map: return NodeType::Map;
  case TypeCode::XArray: return NodeType::XArray;
  case TypeCode::Any: return NodeType::Any;
  case TypeCode::Variant: return NodeType::Variant;
  case TypeCode::Enumeration: return NodeType::Enumeration;
  case TypeCode::Structure: return NodeType::Structure;
  case TypeCode::Key: return NodeType::Key;
  default: break;
  }
  throw PanicErrors::unhandledType(DocumentBuilder::Component, BuildNode, value.type());
}

// One-line text for a node. Containers give a count or a state instead of their content, and Any
// and Variant name the type they hold, not the value. A Set falls to the default and shows "-"
// without a count.
std::string valueText(NodeType type, const Value &value) {
  switch (type) {
  case NodeType::Primitive:
    // A string shows its bare characters, while the other primitives go through representation().
    return value.typeCode() == TypeCode::String ? valueAs<ValueString>(value).value : value.representation();
  case NodeType::Vec:
  case NodeType::Mat:
  case NodeType::Tuple:
  case NodeType::Key: return value.representation();
  case NodeType::Optional: return valueAs<ValueOptional>(value).isNil() ? "has no value." : "has a value.";
  case NodeType::Vector: return counted(valueAs<ValueVector>(value).size(), "element", "elements");
  case NodeType::Map: return counted(valueAs<ValueMap>(value).size(), "entry", "entries");
  case NodeType::XArray: return counted(valueAs<ValueXArray>(value).size(), "element", "elements");
  case NodeType::Any: {
    const ValueAny &any = valueAs<ValueAny>(value);
    return any.isNil() ? "has no value." : "value is " + any.unwrap()->type()->representation() + ".";
  }
  case NodeType::Variant:
    return "value is " + valueAs<ValueVariant>(value).unwrap()->type()->representation() + ".";
  case NodeType::Enumeration: return valueAs<ValueEnumeration>(value).enumerationCase->name();
  case NodeType::Structure:
    return TypeStructure::cast(value.type())->isCompact() ? value.representation() : std::string("-");
  default: return "-";
  }
}

// The state of one call of documents: the key and attachment of the tree
// being built, its document, and the nesting bound.
struct Builder {
  std::shared_ptr<ValueKey> key;
  std::shared_ptr<Attachment> attachment;
  std::shared_ptr<Value> document;
  // One counter serves the whole recursion: each buildNode call hands this same field to its
  // guard. A new Builder starts again at 0, so one document's nesting does not count against the
  // next.
  uint64_t depth = 0;

  NodePtr buildNode(const std::shared_ptr<const Path> &path, bool readOnly);

  // Builds the child at path + one component, labels it and links it in.
  NodePtr addChild(const NodePtr &node, const std::shared_ptr<Path> &childPath, bool readOnly,
                   std::string label) {
    // The child's whole subtree is built before the child is linked, so a throw below leaves
    // nothing half-built in node. The label is set here because buildNode sees only a path and a
    // value, not how its caller wants the step shown.
    NodePtr child = buildNode(childPath, readOnly);
    child->stringComponent = std::move(label);
    child->parent = node;
    node->children.push_back(child);
    return child;
  }

  void addMapEntries(const NodePtr &node, const ValueMap &map);
};

std::string indexLabel(uint64_t i) { return "[" + std::to_string(i) + "]"; }

// Builds the node at path and, depth first, everything below it. The value is looked up from the
// document root each time, so path must be complete from that root, not relative to the parent.
NodePtr Builder::buildNode(const std::shared_ptr<const Path> &path, bool readOnly) {
  StreamDepthGuard guard(depth, DocumentBuilder::Component, BuildNode);
  const std::shared_ptr<Value> value = path->at(document);
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(DocumentBuilder::Component, BuildNode);
  }
  const NodeType type = nodeTypeOf(*value);
  NodePtr node = DocumentNode::make(type, key, attachment, document, path);
  // Read-only only spreads downwards: once a node has it, all its descendants do. A key is
  // read-only even under an editable parent.
  node->isReadOnly = readOnly || type == NodeType::Key;
  // Decided by kind, not by content, so an empty vector or an optional without a value still
  // counts as a container.
  node->isContainer =
      !(type == NodeType::Primitive || type == NodeType::Enumeration || type == NodeType::Key);
  node->stringValue = valueText(type, *value);
  const bool ro = node->isReadOnly;
  // Each child extends a fresh copy, because path belongs to this node and is shared by all its
  // children; siblings must not pile their components onto it.
  auto childPath = [&path] { return path->copy(); };

  switch (type) {
  case NodeType::Vec: {
    const ValueVec &vec = valueAs<ValueVec>(*value);
    const std::string elementText = TypeVec::cast(vec.type())->elementType->representation();
    for (uint64_t i = 0; i < vec.size(); ++i) {
      NodePtr child = addChild(node, childPath()->index(i), ro, indexLabel(i));
      child->stringComponentTooltip = "uint64";
      child->stringValueTooltip = elementText;
    }
    break;
  }
  case NodeType::Mat: {
    const ValueMat &mat = valueAs<ValueMat>(*value);
    const std::shared_ptr<TypeMat> matType = TypeMat::cast(mat.type());
    const std::string elementText = matType->elementType->representation();
    for (uint64_t i = 0; i < mat.size(); ++i) {
      // The path takes the flat index, but the label splits it as [i / rows, i % rows], which puts
      // the column first. With 3 rows, element 5 is labelled "[1, 2]": column 1, row 2.
      NodePtr child =
          addChild(node, childPath()->index(i), ro,
                   "[" + std::to_string(i / matType->rows) + ", " + std::to_string(i % matType->rows) + "]");
      child->stringComponentTooltip = "[uint64, uint64]";
      child->stringValueTooltip = elementText;
    }
    break;
  }
  case NodeType::Tuple: {
    const ValueTuple &tuple = valueAs<ValueTuple>(*value);
    for (uint64_t i = 0; i < tuple.size(); ++i) {
      addChild(node, childPath()->index(i), ro, indexLabel(i));
    }
    break;
  }
  case NodeType::Optional:
    if (!valueAs<ValueOptional>(*value).isNil()) {
      addChild(node, childPath()->unwrap(), ro, "unwrap()");
    }
    break;
  case NodeType::Vector: {
    const ValueVector &vector = valueAs<ValueVector>(*value);
    const std::string elementText = TypeVector::cast(vector.type())->elementType->representation();
    for (uint64_t i = 0; i < vector.size(); ++i) {
      NodePtr child = addChild(node, childPath()->index(i), ro, indexLabel(i));
      child->stringComponentTooltip = "uint64";
      child->stringValueTooltip = elementText;
    }
    break;
  }
  case NodeType::Set: {
    const ValueSet &set = valueAs<ValueSet>(*value);
    const std::shared_ptr<Type> elementType = TypeSet::cast(set.type())->elementType;
    const std::string elementText = elementType->representation();
    // Elements can be read-only although the set itself is not: it is enough that useSetOrMap
    // holds for the element type.
    const bool elementRo = ro || TypeHelper::useSetOrMap(elementType);
    for (uint64_t j = 0; j < set.size(); ++j) {
      NodePtr child = addChild(node, childPath()->element(j), elementRo, "-");
      child->stringComponentTooltip = elementText;
      child->stringValueTooltip = elementText;
    }
    break;
  }
  case NodeType::Map: addMapEntries(node, valueAs<ValueMap>(*value)); break;
  case NodeType::XArray:
    for (const auto &item : valueAs<ValueXArray>(*value).items()) {
      NodePtr child =
          addChild(node, childPath()->position(item.first), ro, "[" + item.first.uuidString() + "]");
      child->stringComponentTooltip = "uuid";
    }
    break;
  case NodeType::Any:
    if (!valueAs<ValueAny>(*value).isNil()) {
      addChild(node, childPath()->unwrap(), ro, "unwrap()");
    }
    break;
  // No isNil test as for Optional and Any: valueText has already dereferenced the unwrapped value
  // by this point.
  case NodeType::Variant: addChild(node, childPath()->unwrap(), ro, "unwrap()"); break;
  case NodeType::Structure:
    for (const auto &field : TypeStructure::cast(value->type())->fields()) {
      addChild(node, childPath()->field(field->name()), ro, field->name());
    }
    break;
  case NodeType::Key: node->stringValueTooltip = valueAs<ValueKey>(*value).detailTypeRepresentation(); break;
  // Primitives and enumerations end here as leaves. MapEntry never reaches this switch, since
  // nodeTypeOf does not return it.
  default: break;
  }
  return node;
}

// Entry nodes are made here and not by buildNode, so an entry takes no guard of its own; its key
// and value children do, through addChild.
void Builder::addMapEntries(const NodePtr &node, const ValueMap &map) {
  const std::shared_ptr<TypeMap> mapType = TypeMap::cast(map.type());
  const std::string keyText = mapType->keyType->representation();
  const std::string valueText = mapType->elementType->representation();
  const bool keyRo = TypeHelper::useSetOrMap(mapType->keyType);
  for (const auto &[k, v] : map.entries()) {
    // The entry is addressed by its key, not by its position in the map.
    std::shared_ptr<Path> entryPath = node->path->copy()->entry(k);
    NodePtr entry = DocumentNode::make(NodeType::MapEntry, key, attachment, document, entryPath);
    entry->isReadOnly = node->isReadOnly;
    // An entry resolves to a (key, value) tuple: index 0 is the key and index 1 the value. The
    // entry's text is the value's, since the key already stands in its label.
    entry->stringValue = valueAs<ValueTuple>(*entry->value).at(1)->representation();

    // Only the key child is affected by keyRo; the value beside it follows the entry and may stay
    // editable.
    NodePtr keyChild = addChild(entry, entryPath->copy()->index(0), entry->isReadOnly || keyRo, "key");
    keyChild->stringComponentTooltip = keyText;
    keyChild->stringValueTooltip = keyText;
    NodePtr valueChild = addChild(entry, entryPath->copy()->index(1), entry->isReadOnly, "value");
    valueChild->stringComponentTooltip = valueText;
    valueChild->stringValueTooltip = valueText;

    entry->stringComponent = "[" + k->representation() + "]";
    entry->stringComponentTooltip = keyText;
    entry->stringValueTooltip = valueText;
    entry->parent = node;
    node->children.push_back(entry);
  }
}

// Returns the attachments that are declared for exactly this key's type and hold something for it.
// Attachments of ancestor types are not picked up here; documents calls again with each ancestor's
// key.
std::vector<std::shared_ptr<Attachment>>
collectAttachments(const std::shared_ptr<ValueKey> &key, const std::shared_ptr<AttachmentGetting> &getting) {
  std::shared_ptr<const Definitions> definitions = getting->definitions();
  if (!definitions) {
    throw ContainerErrors::unexpectedNullValue(DocumentBuilder::Component, "collectAttachments");
  }
  std::vector<std::shared_ptr<Attachment>> kept;
  for (const auto &attachment : definitions->attachments()) {
    // The type test comes first, so the store is asked only about attachments whose key type
    // matches.
    if (TypeHelper::sameType(*attachment->typeKey, *key->typeKey) && getting->has(attachment, key)) {
      kept.push_back(attachment);
    }
  }
  // Byte-wise: std::string compares its characters as unsigned bytes, the
  // shorter of two texts that agree first.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto &a, const auto &b) { return a->identifier() < b->identifier(); });
  return kept;
}

} // namespace

std::vector<std::shared_ptr<DocumentNode>>
DocumentBuilder::documents(const std::shared_ptr<ValueKey> &key,
                           const std::shared_ptr<AttachmentGetting> &getting) {
  if (!key || !getting) {
    throw ContainerErrors::unexpectedNullValue(Component, "documents");
  }
  std::vector<NodePtr> roots;
  // The key itself first, then its ancestors' keys, nearest first: the
  // reverse of ValueKey::keys, which lists the root concept's key first.
  const std::vector<std::shared_ptr<ValueKey>> chain = ValueKey::keys(key);
  // Identifier order holds only within one key: everything found for the key itself precedes
  // everything found for its parent, whatever the names.
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    const std::shared_ptr<ValueKey> &k = *at;
    for (const std::shared_ptr<Attachment> &attachment : collectAttachments(k, getting)) {
      std::shared_ptr<ValueOptional> found = getting->get(attachment, k);
      // An attachment without a value gives no root, so the result can be shorter than the list
      // collected, or empty.
      if (!found || found->isNil()) {
        continue;
      }
      // The nodes carry k, the key the document was found under, which for an inherited attachment
      // is the ancestor's and not the caller's.
      Builder builder{k, attachment, found->unwrap()};
      NodePtr root = builder.buildNode(Path::make(), false);
      // A root does not pass through addChild, so it gets its label here and is given no parent.
      root->stringComponent = attachment->identifier();
      roots.push_back(std::move(root));
    }
  }
  return roots;
}

} // namespace Tavik
