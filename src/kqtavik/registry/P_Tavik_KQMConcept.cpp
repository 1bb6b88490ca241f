// kqtavik.KQMConcept: the read-only view of a concept of a KQM model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMConcept {

// Gives Python the getters over one concept. Two of them return type references by different
// routes: parent goes through P_TavikKQMView::reference, because a concept may have no parent and
// the method then returns None, while the concept's own reference is passed straight to
// P_Tavik_KQMTypeReference_New. Keep that distinction when adding a reference that can be absent.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("type_name", Tavik::KQMConcept, "Return the TypeName.",
                         P_TavikWrapper::wrapTypeName(held->typeName)),
    P_TAVIK_KQM_ACCESSOR("parent", Tavik::KQMConcept,
                         "Return the type reference of the parent concept or None.",
                         P_TavikKQMView::reference(held->parent)),
    P_TAVIK_KQM_ACCESSOR("documentation", Tavik::KQMConcept, "Return the documentation.",
                         P_TavikWrapper::wrapString(held->documentation)),
    P_TAVIK_KQM_ACCESSOR("type_reference", Tavik::KQMConcept, "Return the type reference.",
                         P_Tavik_KQMTypeReference_New(held->typeReference)),
    P_TAVIK_KQM_ACCESSOR("runtime_id", Tavik::KQMConcept, "Return the uuid assigned by the runtime.",
                         P_TavikWrapper::wrapUUId(held->runtimeId)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the definition of a concept." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMConcept

P_TAVIK_KQM_VIEW(KQMConcept, Tavik::KQMConcept, P_Tavik_KQMConcept::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMConcept>)
