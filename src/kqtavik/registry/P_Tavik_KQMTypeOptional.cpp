// kqtavik.KQMTypeOptional: the read-only view of a optional node of a KQM type expression.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMTypeOptional {

PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("element_type", Tavik::KQMTypeOptional, "Return the type of the element.",
                         P_TavikWrapper::wrapKQMType(held->elementType)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the type optional<element_type>." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMTypeOptional

P_TAVIK_KQM_VIEW(KQMTypeOptional, Tavik::KQMTypeOptional, P_Tavik_KQMTypeOptional::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMTypeOptional>)
