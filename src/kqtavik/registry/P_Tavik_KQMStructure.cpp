// kqtavik.KQMStructure: the read-only view of a structure of a KQM model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMStructure {

// Shows a structure definition to Python, with its fields as a list of KQMStructureField views.
// Two accessors concern its identity as a type: type_name wraps the TypeName directly, while
// type_reference builds a KQMTypeReference view, the kind of node that type expressions use.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("type_name", Tavik::KQMStructure, "Return a TypeName.",
                         P_TavikWrapper::wrapTypeName(held->typeName)),
    P_TAVIK_KQM_ACCESSOR("fields", Tavik::KQMStructure, "Return the list of fields.",
                         P_TavikKQMView::list(held->fields, P_Tavik_KQMStructureField_New)),
    P_TAVIK_KQM_ACCESSOR("documentation", Tavik::KQMStructure, "Return the documentation.",
                         P_TavikWrapper::wrapString(held->documentation)),
    P_TAVIK_KQM_ACCESSOR("type_reference", Tavik::KQMStructure, "Return the type reference.",
                         P_Tavik_KQMTypeReference_New(held->typeReference)),
    P_TAVIK_KQM_ACCESSOR("runtime_id", Tavik::KQMStructure, "Return the uuid assigned by the runtime.",
                         P_TavikWrapper::wrapUUId(held->runtimeId)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the definition of a struct." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMStructure

// The repr template is instantiated with the C++ type, which must be the same type that the
// accessors above name.
P_TAVIK_KQM_VIEW(KQMStructure, Tavik::KQMStructure, P_Tavik_KQMStructure::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMStructure>)
