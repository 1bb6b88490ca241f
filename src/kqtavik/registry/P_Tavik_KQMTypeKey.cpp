// kqtavik.KQMTypeKey: the read-only view of a key node of a KQM type expression.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMTypeKey {

PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("element_type", Tavik::KQMTypeKey, "Return type the element.",
                         P_TavikWrapper::wrapKQMType(held->elementType)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the type key<element_type>." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMTypeKey

P_TAVIK_KQM_VIEW(KQMTypeKey, Tavik::KQMTypeKey, P_Tavik_KQMTypeKey::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMTypeKey>)
