// kqtavik.PathElementInfo: what a path that names a set element is made of:
// the path of the set, the element's index and the path inside the element.

#include "P_TavikPath.h"
#include "P_TavikWrapper.h"

P_TAVIK_DEFINE_COPY(PathElementInfo, Tavik::Path::ElementInfo)

namespace P_Tavik_PathElementInfo {

using Info = Tavik::Path::ElementInfo;

const Info &held(PyObject *self) { return P_TavikCopy_Get<Info>(self); }

PyObject *tp_m_set_path(PyObject *self, PyObject *) { return P_Tavik_PathConst_New(held(self).setPath); }

PyObject *tp_m_element_path(PyObject *self, PyObject *) {
  return P_Tavik_PathConst_New(held(self).elementPath);
}

PyObject *tp_m_index(PyObject *self, PyObject *) { return P_TavikWrapper::wrapUInt64(held(self).index); }

PyMethodDef tp_methods[] = {
    {"set_path", tp_m_set_path, METH_NOARGS, "set_path($self)\n--\n\nReturn the path of the set."},
    {"element_path", tp_m_element_path, METH_NOARGS,
     "element_path($self)\n--\n\nReturn the path inside the element."},
    {"index", tp_m_index, METH_NOARGS, "index($self)\n--\n\nReturn the index of the element."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent the various information for an element of a set.\n\nNote: Not "
    "directly instantiable.\n";

P_TAVIK_PATH_RECORD_SPEC(PathElementInfo, Info, tp_doc)

} // namespace P_Tavik_PathElementInfo

bool P_Tavik_PathElementInfo_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_PathElementInfo::t_spec, &P_Tavik_PathElementInfo_Type);
}
