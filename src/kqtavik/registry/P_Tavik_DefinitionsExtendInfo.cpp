// kqtavik.DefinitionsExtendInfo: what extending one registry with another
// added, per kind, and the concepts that joined clubs already registered.

#include "P_TavikRegistry.h"

// Presents a Definitions::ExtendInfo value to Python as a read-only record. Unlike the registry
// wrappers it uses the copy holder, so the accessors read fields of the held value directly
// instead of going through a shared pointer. The id accessors answer sets, count answers a number,
// and memberships builds a dict from club id to the set of concept ids.
P_TAVIK_DEFINE_COPY(DefinitionsExtendInfo, Tavik::Definitions::ExtendInfo)

namespace P_Tavik_DefinitionsExtendInfo {

using Info = Tavik::Definitions::ExtendInfo;
using P_TavikRegistry::guard;

PyObject *tp_m_memberships(PyObject *self, PyObject *, PyObject *) {
  return guard([&]() -> PyObject * {
    // Stays an empty dict if there are no memberships; None is not used for that case.
    PyObject *result = PyDict_New();
    if (result == nullptr) {
      return nullptr;
    }
    for (const auto &[club, concepts] : P_TavikCopy_Get<Info>(self).memberships) {
      PyObject *key = P_TavikWrapper::wrapUUId(club);
      // Skipped if the key failed, so that no further Python objects are made while an error is
      // pending.
      PyObject *members = key ? P_TavikWrapper::wrapSetOfUUId(concepts) : nullptr;
      const bool stored = members != nullptr && PyDict_SetItem(result, key, members) == 0;
      // PyDict_SetItem takes its own references, so both are released on success and on failure
      // alike. The X forms are needed because either pointer may be null.
      Py_XDECREF(key);
      Py_XDECREF(members);
      if (!stored) {
        // Dropping the dict also frees the entries stored so far, so the caller gets the error and
        // not a partial result.
        Py_DECREF(result);
        return nullptr;
      }
    }
    return result;
  });
}

PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_IDS("concept_runtime_ids", P_TavikCopy_Get, Info,
                         "Return the set of uuid for added concepts.", held.conceptRuntimeIds),
    P_TAVIK_REGISTRY_IDS("club_runtime_ids", P_TavikCopy_Get, Info, "Return the set of uuid for added clubs.",
                         held.clubRuntimeIds),
    {"memberships", P_TavikRegistry::function(tp_m_memberships), METH_VARARGS | METH_KEYWORDS,
     "memberships($self)\n--\n\nReturn a dict[uuid, set[uuid]] for all memberships."},
    P_TAVIK_REGISTRY_IDS("enumeration_runtime_ids", P_TavikCopy_Get, Info,
                         "Return the set of uuid for added enumerations.", held.enumerationRuntimeIds),
    P_TAVIK_REGISTRY_IDS("structure_runtime_ids", P_TavikCopy_Get, Info,
                         "Return the set of uuid for added structures.", held.structureRuntimeIds),
    P_TAVIK_REGISTRY_IDS("attachment_runtime_ids", P_TavikCopy_Get, Info,
                         "Return the set of uuid for added attachments.", held.attachmentRuntimeIds),
    P_TAVIK_REGISTRY_ACCESSOR("count", P_TavikCopy_Get, Info, "Return the number of additions.",
                              P_TavikWrapper::wrapUInt64(held.count())),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the types exchanged during the synchronization of two\n"
                      "databases.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikCopy_Dealloc<Info>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size is that of P_TavikCopy, matching the P_TavikCopy_Dealloc slot above; mixing in the
// shared holder in either place would break destruction.
PyType_Spec t_spec = {"kqtavik.DefinitionsExtendInfo", sizeof(P_TavikCopy<Info>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_DefinitionsExtendInfo

bool P_Tavik_DefinitionsExtendInfo_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_DefinitionsExtendInfo::t_spec, &P_Tavik_DefinitionsExtendInfo_Type);
}
