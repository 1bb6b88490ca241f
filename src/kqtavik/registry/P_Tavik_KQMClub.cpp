// kqtavik.KQMClub: the read-only view of a club of a KQM model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMClub {

// Gives Python the getters over one club. Its members are type references, not the member
// definitions themselves: list wraps them one by one with P_Tavik_KQMTypeReference_New, the same
// wrapper that type_reference uses for the club's own reference. To reach a member's definition, a
// caller has to look it up elsewhere, for example in a KQMDefinitionsInspector.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("type_name", Tavik::KQMClub, "Return the TypeName.",
                         P_TavikWrapper::wrapTypeName(held->typeName)),
    P_TAVIK_KQM_ACCESSOR("members", Tavik::KQMClub, "Return the list of members.",
                         P_TavikKQMView::list(held->members, P_Tavik_KQMTypeReference_New)),
    P_TAVIK_KQM_ACCESSOR("documentation", Tavik::KQMClub, "Return the documentation.",
                         P_TavikWrapper::wrapString(held->documentation)),
    P_TAVIK_KQM_ACCESSOR("type_reference", Tavik::KQMClub, "Return the type reference.",
                         P_Tavik_KQMTypeReference_New(held->typeReference)),
    P_TAVIK_KQM_ACCESSOR("runtime_id", Tavik::KQMClub, "Return the uuid assigned by the runtime.",
                         P_TavikWrapper::wrapUUId(held->runtimeId)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the definition of a club." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMClub

P_TAVIK_KQM_VIEW(KQMClub, Tavik::KQMClub, P_Tavik_KQMClub::tp_doc, P_TavikKQMView::repr<Tavik::KQMClub>)
