// kqtavik.KQMTypeVec: the read-only view of a vec node of a KQM type expression.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMTypeVec {

PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("element_type", Tavik::KQMTypeVec, "Return the type of element.",
                         P_TavikWrapper::wrapKQMType(held->elementType)),
    P_TAVIK_KQM_ACCESSOR("size", Tavik::KQMTypeVec, "Return the size.",
                         P_TavikWrapper::wrapSize_t(held->size)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the type vec<element_type, size>." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMTypeVec

P_TAVIK_KQM_VIEW(KQMTypeVec, Tavik::KQMTypeVec, P_Tavik_KQMTypeVec::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMTypeVec>)
