// kqtavik.KQMTypeTuple: the read-only view of a tuple node of a KQM type expression.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMTypeTuple {

PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("types", Tavik::KQMTypeTuple, "Return the list of types.",
                         P_TavikKQMView::list(held->types, P_TavikWrapper::wrapKQMType)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the type tuple<T0, ...>." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMTypeTuple

P_TAVIK_KQM_VIEW(KQMTypeTuple, Tavik::KQMTypeTuple, P_Tavik_KQMTypeTuple::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMTypeTuple>)
