// kqtavik.CommitNode: a commit database's history as a tree of commits under
// their parents, read once.

#include "P_TavikCommit.h"
#include "P_TavikCommitDatabase.h"
#include "P_TavikCommitStore.h"

#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitNode.h"

// Exposes a commit tree to Python, starting from a static build call. build takes the shared core
// database out of its Python wrapper, has the tree made inside P_TavikCommitDatabase::run, and
// wraps the root. From there Python walks down through children, whose entries are wrapped by the
// same function as the root, and reads each commit through header.
P_TAVIK_DEFINE_SHARED(CommitNode, Tavik::CommitNode)

namespace P_Tavik_CommitNode {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::CommitNode;

PyObject *m_build(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"commit_database", nullptr};
  PyObject *database = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_CommitDatabase_Type,
                                   &database)) {
    return nullptr;
  }
  // An owning pointer taken while the interpreter lock is still held: it keeps the database alive
  // while run works without that lock, whatever happens to the Python wrapper.
  std::shared_ptr<Tavik::CommitDatabase> core = P_TavikShared_Get<Tavik::CommitDatabase>(database);
  return guard([&] {
    // Reads every header: under the database's mutex, without the interpreter lock.
    auto root =
        P_TavikCommitDatabase::run(core, [&](Tavik::CommitDatabase &) { return CommitNode::build(core); });
    // Wrapping creates a Python object, so it has to wait until run has returned and the
    // interpreter lock is held again.
    return P_Tavik_CommitNode_New(std::move(root));
  });
}

PyMethodDef tp_methods[] = {
    {"build", P_TavikRegistry::function(m_build), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "build(commit_database)\n--\n\nCreate and return the DAG of commit."},
    P_TAVIK_REGISTRY_ACCESSOR("header", P_TavikShared_Get, CommitNode, "Return the commit header.",
                              P_Tavik_CommitHeader_New(held->header())),
    P_TAVIK_REGISTRY_ACCESSOR("children", P_TavikShared_Get, CommitNode,
                              "Return the list of children, the oldest first.",
                              P_TavikCommit::wrapList(held->children(), P_Tavik_CommitNode_New)),
    {nullptr, nullptr, 0, nullptr},
};

P_TavikCommit::RecordType<CommitNode> type("kqtavik.CommitNode",
                                           "A class used to represent a node in the commit DAG.\n\n"
                                           "Note: Not directly instantiable.\n",
                                           tp_methods);

} // namespace P_Tavik_CommitNode

bool P_Tavik_CommitNode_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitNode::type.spec, &P_Tavik_CommitNode_Type);
}
