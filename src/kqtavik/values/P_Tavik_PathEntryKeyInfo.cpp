// kqtavik.PathEntryKeyInfo: what a path that names the key of a map entry is
// made of: the path of the map, the key and the path inside the key.

#include "P_TavikPath.h"
#include "P_TavikWrapper.h"

#include "Tavik_Value.h"

P_TAVIK_DEFINE_COPY(PathEntryKeyInfo, Tavik::Path::EntryKeyInfo)

namespace P_Tavik_PathEntryKeyInfo {

using Info = Tavik::Path::EntryKeyInfo;

const Info &held(PyObject *self) { return P_TavikCopy_Get<Info>(self); }

PyObject *tp_m_map_path(PyObject *self, PyObject *) { return P_Tavik_PathConst_New(held(self).mapPath); }

PyObject *tp_m_key_path(PyObject *self, PyObject *) { return P_Tavik_PathConst_New(held(self).keyPath); }

// The record always has a key: PathConst.entry_key_info refuses a path without one.
PyObject *tp_m_key(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapValue(Tavik::Value::copy(held(self).key));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"map_path", tp_m_map_path, METH_NOARGS, "map_path($self)\n--\n\nReturn the path of the map."},
    {"key_path", tp_m_key_path, METH_NOARGS, "key_path($self)\n--\n\nReturn the path inside the key."},
    {"key", tp_m_key, METH_NOARGS, "key($self)\n--\n\nReturn the key of the entry."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent various information for an entry of a map.\n\nNote: Not "
                      "directly instantiable.\n";

P_TAVIK_PATH_RECORD_SPEC(PathEntryKeyInfo, Info, tp_doc)

} // namespace P_Tavik_PathEntryKeyInfo

bool P_Tavik_PathEntryKeyInfo_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_PathEntryKeyInfo::t_spec, &P_Tavik_PathEntryKeyInfo_Type);
}
