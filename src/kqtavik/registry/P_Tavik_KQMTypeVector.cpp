// kqtavik.KQMTypeVector: the read-only view of a vector node of a KQM type expression.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMTypeVector {

PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("element_type", Tavik::KQMTypeVector, "Return type of element.",
                         P_TavikWrapper::wrapKQMType(held->elementType)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the type vector<element_type>." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMTypeVector

P_TAVIK_KQM_VIEW(KQMTypeVector, Tavik::KQMTypeVector, P_Tavik_KQMTypeVector::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMTypeVector>)
