// kqtavik.KQMEnumerationCase: the read-only view of a case of an enumeration of a KQM model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMEnumerationCase {

PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("name", Tavik::KQMEnumerationCase, "Return the name.",
                         P_TavikWrapper::wrapString(held->name)),
    P_TAVIK_KQM_ACCESSOR("documentation", Tavik::KQMEnumerationCase, "Return the documentation.",
                         P_TavikWrapper::wrapString(held->documentation)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the definition of a case for an enum." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMEnumerationCase

P_TAVIK_KQM_VIEW(KQMEnumerationCase, Tavik::KQMEnumerationCase, P_Tavik_KQMEnumerationCase::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMEnumerationCase>)
