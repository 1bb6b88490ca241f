// kqtavik.KQMEnumeration: the read-only view of an enumeration of a KQM model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMEnumeration {

// Gives Python code one accessor per exposed field of a held Tavik::KQMEnumeration, each building
// a Python object from that field. Strings, the TypeName and the uuid go through P_TavikWrapper,
// while the cases and the type reference become views through their own _New functions. The C++
// field cases is published as members, so the two names have to be matched by hand when either
// changes.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("type_name", Tavik::KQMEnumeration, "Return the TypeName.",
                         P_TavikWrapper::wrapTypeName(held->typeName)),
    P_TAVIK_KQM_ACCESSOR("documentation", Tavik::KQMEnumeration, "Return the documentation.",
                         P_TavikWrapper::wrapString(held->documentation)),
    P_TAVIK_KQM_ACCESSOR("members", Tavik::KQMEnumeration, "Return the list of members.",
                         P_TavikKQMView::list(held->cases, P_Tavik_KQMEnumerationCase_New)),
    P_TAVIK_KQM_ACCESSOR("type_reference", Tavik::KQMEnumeration, "Return the type reference.",
                         P_Tavik_KQMTypeReference_New(held->typeReference)),
    P_TAVIK_KQM_ACCESSOR("runtime_id", Tavik::KQMEnumeration, "Return the uuid assigned by the runtime.",
                         P_TavikWrapper::wrapUUId(held->runtimeId)),
    {nullptr, nullptr, 0, nullptr},
};

// P_TAVIK_KQM_NOTE is joined to the text by literal concatenation, so it must expand to a string
// literal.
const char tp_doc[] = "A class used to represent the definition of an enum." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMEnumeration

P_TAVIK_KQM_VIEW(KQMEnumeration, Tavik::KQMEnumeration, P_Tavik_KQMEnumeration::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMEnumeration>)
