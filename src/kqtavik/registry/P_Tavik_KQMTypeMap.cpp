// kqtavik.KQMTypeMap: the read-only view of a map node of a KQM type expression.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMTypeMap {

PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("key_type", Tavik::KQMTypeMap, "Return the type of the key.",
                         P_TavikWrapper::wrapKQMType(held->keyType)),
    P_TAVIK_KQM_ACCESSOR("element_type", Tavik::KQMTypeMap, "Return the type of the element.",
                         P_TavikWrapper::wrapKQMType(held->elementType)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the type map<key_type, element_type>." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMTypeMap

P_TAVIK_KQM_VIEW(KQMTypeMap, Tavik::KQMTypeMap, P_Tavik_KQMTypeMap::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMTypeMap>)
