// kqtavik.KQMTypeVariant: the read-only view of a variant node of a KQM type expression.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMTypeVariant {

PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("types", Tavik::KQMTypeVariant, "Return the list of types.",
                         P_TavikKQMView::list(held->types, P_TavikWrapper::wrapKQMType)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the type variant<T0, ...>." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMTypeVariant

P_TAVIK_KQM_VIEW(KQMTypeVariant, Tavik::KQMTypeVariant, P_Tavik_KQMTypeVariant::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMTypeVariant>)
