// kqtavik.KQMTypeSet: the read-only view of a set node of a KQM type expression.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMTypeSet {

PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("element_type", Tavik::KQMTypeSet, "Return the type of element.",
                         P_TavikWrapper::wrapKQMType(held->elementType)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the type set<element_type>." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMTypeSet

P_TAVIK_KQM_VIEW(KQMTypeSet, Tavik::KQMTypeSet, P_Tavik_KQMTypeSet::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMTypeSet>)
