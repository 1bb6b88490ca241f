// kqtavik.KQMLiteralList: the read-only view of a literal list of a KQM model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMLiteralList {

PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("members", Tavik::KQMLiteralList, "Return the list of members.",
                         P_TavikKQMView::list(held->members, P_TavikWrapper::wrapKQMLiteral)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the definition of a literal list." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMLiteralList

P_TAVIK_KQM_VIEW(KQMLiteralList, Tavik::KQMLiteralList, P_Tavik_KQMLiteralList::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMLiteralList>)
