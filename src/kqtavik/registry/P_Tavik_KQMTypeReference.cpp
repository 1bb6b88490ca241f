// kqtavik.KQMTypeReference: the read-only view of a reference node of a KQM type expression.

#include "P_TavikKQMView.h"

#include "Tavik_KQMTypeReferenceDomain.h"

namespace P_Tavik_KQMTypeReference {

// Shows a reference to a named type to Python. The type_reference accessors of KQMEnumeration and
// KQMStructure return this view. The domain leaves as the text made by StringHelper::str, so
// changing that text changes what Python callers see.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("type_name", Tavik::KQMTypeReference, "Return a TypeName.",
                         P_TavikWrapper::wrapTypeName(held->typeName)),
    P_TAVIK_KQM_ACCESSOR("domain", Tavik::KQMTypeReference, "Return the domain.",
                         P_TavikWrapper::wrapString(Tavik::StringHelper::str(held->domain))),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent a reference to a type." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMTypeReference

P_TAVIK_KQM_VIEW(KQMTypeReference, Tavik::KQMTypeReference, P_Tavik_KQMTypeReference::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMTypeReference>)
