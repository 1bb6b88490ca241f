// kqtavik.DocumentNode: one node of the tree view of a document.

#include "P_TavikCommit.h"

#include "Tavik_AttachmentGetting.h"
#include "Tavik_DocumentBuilder.h"
#include "Tavik_DocumentNode.h"
#include "Tavik_TypeCode.h"
#include "Tavik_Value.h"

// Gives Python read access to a tree of document nodes. Callers enter through the static
// create_documents, which builds the root nodes for a key, reorders them and wraps them in a list.
// From there they move down with children and up with parent, while the other accessors read
// fields or predicates of the held node. Children are held by shared pointers but the parent by a
// weak one, so a node doesn't keep its ancestors alive. The accessors come from macros that are
// defined for the method table and removed after it.
P_TAVIK_DEFINE_SHARED(DocumentNode, Tavik::DocumentNode)

namespace P_Tavik_DocumentNode {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::DocumentNode;

// None stands for two cases: the node has no parent, or its parent has already been destroyed. The
// second can happen when Python keeps a child but drops the wrappers that held the tree above it.
PyObject *wrapParent(const DocumentNode &node) {
  // Locking turns the weak link into an owning pointer, so the parent can't vanish between the
  // null test and the wrapping.
  auto parent = node.parent.lock();
  if (parent == nullptr) {
    Py_RETURN_NONE;
  }
  return P_Tavik_DocumentNode_New(std::move(parent));
}

// The builder lists the roots of the key itself first and those of its
// ancestors' keys after, nearest first; Python callers get the root
// concept's documents first and the key's own last, each key's roots kept in
// attachment order.
std::vector<std::shared_ptr<DocumentNode>>
rootConceptFirst(std::vector<std::shared_ptr<DocumentNode>> roots) {
  std::vector<std::shared_ptr<DocumentNode>> ordered;
  ordered.reserve(roots.size());
  size_t end = roots.size();
  // Takes runs of equal keys from the back and copies each run forwards. With roots k1, k2, p1, r1
  // of keys K, K, P, R, the passes cover [3,4), [2,3) and [0,2), giving r1, p1, k1, k2. An empty
  // input skips the loop and returns an empty list.
  while (end > 0) {
    // A run holds at least its last element, so end shrinks on each pass and the loop finishes.
    size_t begin = end - 1;
    // The test of begin must come first: at 0 the unsigned begin - 1 would wrap round and index
    // far outside the vector. Only neighbours are joined, so a key that came back after another
    // one would form a second run.
    while (begin > 0 && roots[begin - 1]->key == roots[end - 1]->key) {
      --begin;
    }
    // Iterator offsets are signed, hence the casts from size_t.
    ordered.insert(ordered.end(), roots.begin() + static_cast<std::ptrdiff_t>(begin),
                   roots.begin() + static_cast<std::ptrdiff_t>(end));
    end = begin;
  }
  return ordered;
}

PyObject *tp_m_create_documents(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"key", "attachment_getting", nullptr};
  PyObject *key = nullptr;
  PyObject *getting = nullptr;
  // Both types are checked here, before the two casts in the guarded call below depend on them.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_ValueKey_Type, &key,
                                   P_Tavik_AttachmentGetting_Type, &getting)) {
    return nullptr;
  }
  return guard([&] {
    // The list holds the roots alone; deeper nodes are reached through their children.
    return P_TavikCommit::wrapList(
        rootConceptFirst(Tavik::DocumentBuilder::documents(
            P_TavikShared_Get<Tavik::ValueKey>(key), P_TavikShared_Get<Tavik::AttachmentGetting>(getting))),
        P_Tavik_DocumentNode_New);
  });
}

// Matches one exact type code and reads through node.value, which must not be null. A node with an
// Int32 value answers True to is_int32 and False to is_int64, while is_integer asks the node
// itself.
bool valueIs(const DocumentNode &node, Tavik::TypeCode code) { return node.value->typeCode() == code; }

// The expression given as the last argument can use held, a name that the accessor macro supplies
// for the node behind self.
#define P_TAVIK_NODE(Name, Doc, ...)                                                                         \
  P_TAVIK_REGISTRY_ACCESSOR(Name, P_TavikShared_Get, DocumentNode, Doc, __VA_ARGS__)
#define P_TAVIK_NODE_FLAG(Name, Doc, ...) P_TAVIK_NODE(Name, Doc, PyBool_FromLong(__VA_ARGS__))
// One code name serves twice: for UInt8 it becomes the text "Return True if the value is a UInt8."
// and the enumerator Tavik::TypeCode::UInt8. The argument must therefore be spelled exactly like
// the enumerator.
#define P_TAVIK_NODE_CODE(Name, Code)                                                                        \
  P_TAVIK_NODE_FLAG(Name, "Return True if the value is a " #Code ".", valueIs(*held, Tavik::TypeCode::Code))

// CPython's method descriptors point into this array, so it must live as long as the type, and the
// null entry marks its end. The static flag on create_documents lets it be called on the type
// without a node at hand.
PyMethodDef tp_methods[] = {
    {"create_documents", P_TavikRegistry::function(tp_m_create_documents),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "create_documents(key, attachment_getting)\n--\n\nReturn a list of documents as a hierarchy "
     "of DocumentNode."},
    P_TAVIK_NODE("type", "Return the type of the node.",
                 P_TavikWrapper::wrapString(Tavik::StringHelper::str(held->type))),
    P_TAVIK_NODE("key", "Return the key.", P_Tavik_ValueKey_New(held->key)),
    P_TAVIK_NODE("attachment", "Return the attachment.", P_Tavik_Attachment_New(held->attachment)),
    P_TAVIK_NODE("document", "Return the document.", P_TavikWrapper::wrapValue(held->document)),
    P_TAVIK_NODE("path", "Return the path.", P_Tavik_PathConst_New(held->path)),
    P_TAVIK_NODE("value", "Return the value.", P_TavikWrapper::wrapValue(held->value)),
    P_TAVIK_NODE("uuid", "Return the uuid.", P_TavikWrapper::wrapUUId(held->uuid)),
    P_TAVIK_NODE("string_component", "Return the component string.",
                 P_TavikWrapper::wrapString(held->stringComponent)),
    P_TAVIK_NODE("string_component_tooltip", "Return the component tooltip string.",
                 P_TavikWrapper::wrapString(held->stringComponentTooltip)),
    P_TAVIK_NODE("string_value", "Return the value string.", P_TavikWrapper::wrapString(held->stringValue)),
    P_TAVIK_NODE("string_value_tooltip", "Return the value tooltip string.",
                 P_TavikWrapper::wrapString(held->stringValueTooltip)),
    P_TAVIK_NODE("string_path", "Return the path string.", P_TavikWrapper::wrapString(held->stringPath)),
    P_TAVIK_NODE("string_type", "Return the type string.", P_TavikWrapper::wrapString(held->stringType)),
    P_TAVIK_NODE_FLAG("is_container", "Return True if the node is a container.", held->isContainer),
    P_TAVIK_NODE_FLAG("is_readonly", "Return True if the node is read-only.", held->isReadOnly),
    P_TAVIK_NODE_FLAG("is_editable", "Return True if the node is editable.", held->isEditable()),
    P_TAVIK_NODE_FLAG("is_expandable", "Return True if the node has children.", held->isExpandable()),
    P_TAVIK_NODE("parent", "Return the parent or None.", wrapParent(*held)),
    P_TAVIK_NODE("children", "Return the list of children.",
                 P_TavikCommit::wrapList(held->children, P_Tavik_DocumentNode_New)),
    P_TAVIK_NODE_FLAG("is_primitive", "Return True if the node is a primitive.", held->isPrimitive()),
    P_TAVIK_NODE_FLAG("is_enumeration", "Return True if the node is an enumeration.", held->isEnumeration()),
    P_TAVIK_NODE_FLAG("is_key", "Return True if the node is a key.", held->isKey()),
    P_TAVIK_NODE_FLAG("is_collection", "Return True if the node is a collection.", held->isCollection()),
    P_TAVIK_NODE_CODE("is_boolean", Bool),
    P_TAVIK_NODE_CODE("is_uint8", UInt8),
    P_TAVIK_NODE_CODE("is_uint16", UInt16),
    P_TAVIK_NODE_CODE("is_uint32", UInt32),
    P_TAVIK_NODE_CODE("is_uint64", UInt64),
    P_TAVIK_NODE_CODE("is_int8", Int8),
    P_TAVIK_NODE_CODE("is_int16", Int16),
    P_TAVIK_NODE_CODE("is_int32", Int32),
    P_TAVIK_NODE_CODE("is_int64", Int64),
    P_TAVIK_NODE_CODE("is_float", Float),
    P_TAVIK_NODE_CODE("is_double", Double),
    P_TAVIK_NODE_CODE("is_string", String),
    P_TAVIK_NODE_CODE("is_uuid", UUId),
    P_TAVIK_NODE_CODE("is_blob_id", BlobId),
    P_TAVIK_NODE_FLAG("is_integer", "Return True if the value is an integer.", held->isInteger()),
    P_TAVIK_NODE_FLAG("is_real", "Return True if the value is a real.", held->isReal()),
    P_TAVIK_NODE_FLAG("is_numeric", "Return True if the value is numeric.", held->isNumeric()),
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_NODE_CODE
#undef P_TAVIK_NODE_FLAG
#undef P_TAVIK_NODE

// Defined after the method table because it takes that table; its spec member is what the module
// registration below reads.
P_TavikCommit::RecordType<DocumentNode>
    type("kqtavik.DocumentNode",
         "A class used to represent a node in the tree representation of a "
         "value.\n\nNote: Not directly instantiable.\n",
         tp_methods);

} // namespace P_Tavik_DocumentNode

bool P_Tavik_DocumentNode_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_DocumentNode::type.spec, &P_Tavik_DocumentNode_Type);
}
