// kqtavik.KQMTypeXArray: the read-only view of a xarray node of a KQM type expression.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMTypeXArray {

PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("element_type", Tavik::KQMTypeXArray, "Return type of element.",
                         P_TavikWrapper::wrapKQMType(held->elementType)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the type xarray<element_type>." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMTypeXArray

P_TAVIK_KQM_VIEW(KQMTypeXArray, Tavik::KQMTypeXArray, P_Tavik_KQMTypeXArray::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMTypeXArray>)
