// kqtavik.CommitNodeGrid and kqtavik.CommitNodeGridBuilder: a tree of commit
// nodes laid out on rows and columns for drawing.

#include "P_TavikCommit.h"
#include "P_TavikCommitStore.h"

#include "Tavik_CommitNode.h"
#include "Tavik_CommitNodeGrid.h"

// Lets Python ask for a drawing layout of a commit tree and read it back.
// CommitNodeGridBuilder.build hands a CommitNode to the core builder; the object it returns gives
// the layout's extent through row_max and column_max, its top through root, and its cells by
// commit id through nodes. Each cell is a CommitNodeGrid that leads to its parent and children, so
// the layout can be walked as a tree or looked up by id.
P_TAVIK_DEFINE_SHARED(CommitNodeGrid, Tavik::CommitNodeGrid)
P_TAVIK_DEFINE_SHARED(CommitNodeGridBuilder, Tavik::CommitNodeGridBuilder)

namespace P_Tavik_CommitNodeGrid {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::CommitNodeGrid;
using Tavik::CommitNodeGridBuilder;

// None for the root, and once nothing holds the parent any more.
PyObject *wrapParent(const std::shared_ptr<CommitNodeGrid> &parent) {
  if (parent == nullptr) {
    Py_RETURN_NONE;
  }
  return P_Tavik_CommitNodeGrid_New(parent);
}

// Fills a new dict on every call, so changing it in Python leaves the builder's own nodes
// untouched. The result is either the whole dict or nullptr with the Python error set; a partly
// filled dict is never returned.
PyObject *wrapNodes(const CommitNodeGridBuilder &builder) {
  PyObject *result = PyDict_New();
  if (result == nullptr) {
    return nullptr;
  }
  for (const auto &[id, node] : builder.nodes()) {
    PyObject *key = P_TavikWrapper::wrapCommitId(id);
    // A failed key skips the value, because creating another object while an error is set could
    // replace that error.
    PyObject *value = key ? P_Tavik_CommitNodeGrid_New(node) : nullptr;
    // PyDict_SetItem takes its own references to key and value instead of stealing them, so the
    // two made above are dropped below on success and failure alike. Py_XDECREF is used because
    // either may be null.
    const bool stored = value != nullptr && PyDict_SetItem(result, key, value) == 0;
    Py_XDECREF(key);
    Py_XDECREF(value);
    if (!stored) {
      // Releasing the dict also releases the pairs stored so far: if the third of five nodes
      // fails, the first two go with it.
      Py_DECREF(result);
      return nullptr;
    }
  }
  return result;
}

PyObject *m_build(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"commit_node", nullptr};
  PyObject *node = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_CommitNode_Type,
                                   &node)) {
    return nullptr;
  }
  // Unlike CommitNode.build, no database is involved: the tree in the argument has already been
  // read, so the core builder is called directly, with the interpreter lock held.
  return guard([&] {
    return P_Tavik_CommitNodeGridBuilder_New(
        CommitNodeGridBuilder::make(P_TavikShared_Get<Tavik::CommitNode>(node)));
  });
}

PyMethodDef gridMethods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("header", P_TavikShared_Get, CommitNodeGrid, "Return the commit header.",
                              P_Tavik_CommitHeader_New(held->header())),
    P_TAVIK_REGISTRY_ACCESSOR("parent", P_TavikShared_Get, CommitNodeGrid, "Return the parent or None.",
                              wrapParent(held->parent())),
    P_TAVIK_REGISTRY_ACCESSOR("row", P_TavikShared_Get, CommitNodeGrid, "Return the row.",
                              P_TavikWrapper::wrapUInt64(held->row())),
    P_TAVIK_REGISTRY_ACCESSOR("column", P_TavikShared_Get, CommitNodeGrid, "Return the column.",
                              P_TavikWrapper::wrapUInt64(held->column())),
    P_TAVIK_REGISTRY_ACCESSOR("children", P_TavikShared_Get, CommitNodeGrid, "Return the list of children.",
                              P_TavikCommit::wrapList(held->children(), P_Tavik_CommitNodeGrid_New)),
    P_TAVIK_REGISTRY_ACCESSOR("commit_id", P_TavikShared_Get, CommitNodeGrid, "Return the commit identifier.",
                              P_TavikWrapper::wrapCommitId(held->commitId())),
    P_TAVIK_REGISTRY_ACCESSOR("has_children", P_TavikShared_Get, CommitNodeGrid,
                              "Return True if the node has children.", PyBool_FromLong(held->hasChildren())),
    P_TAVIK_REGISTRY_ACCESSOR("child_count", P_TavikShared_Get, CommitNodeGrid,
                              "Return the number of children.",
                              P_TavikWrapper::wrapUInt64(held->childrenCount())),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef builderMethods[] = {
    {"build", P_TavikRegistry::function(m_build), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "build(commit_node)\n--\n\nCreate and return the builder."},
    P_TAVIK_REGISTRY_ACCESSOR("root", P_TavikShared_Get, CommitNodeGridBuilder, "Return the root.",
                              P_Tavik_CommitNodeGrid_New(held->root())),
    P_TAVIK_REGISTRY_ACCESSOR("row_max", P_TavikShared_Get, CommitNodeGridBuilder, "Return the largest row.",
                              P_TavikWrapper::wrapUInt64(held->rowMax())),
    P_TAVIK_REGISTRY_ACCESSOR("column_max", P_TavikShared_Get, CommitNodeGridBuilder,
                              "Return the largest column.", P_TavikWrapper::wrapUInt64(held->columnMax())),
    P_TAVIK_REGISTRY_ACCESSOR("nodes", P_TavikShared_Get, CommitNodeGridBuilder,
                              "Return a dict[uuid, CommitNodeGrid].", wrapNodes(*held)),
    {nullptr, nullptr, 0, nullptr},
};

P_TavikCommit::RecordType<CommitNodeGrid>
    gridType("kqtavik.CommitNodeGrid",
             "A class used to represent the location of a commit node in the grid.\n\n"
             "Note: Not directly instantiable.\n",
             gridMethods);

// The builder's root and nodes return CommitNodeGrid objects, so a module that offers this type
// has to add the grid type too.
P_TavikCommit::RecordType<CommitNodeGridBuilder>
    builderType("kqtavik.CommitNodeGridBuilder",
                "A class used to build the grid layout of the commit DAG.\n\n"
                "Note: Not directly instantiable.\n",
                builderMethods);

} // namespace P_Tavik_CommitNodeGrid

bool P_Tavik_CommitNodeGrid_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitNodeGrid::gridType.spec, &P_Tavik_CommitNodeGrid_Type);
}

bool P_Tavik_CommitNodeGridBuilder_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitNodeGrid::builderType.spec,
                         &P_Tavik_CommitNodeGridBuilder_Type);
}
