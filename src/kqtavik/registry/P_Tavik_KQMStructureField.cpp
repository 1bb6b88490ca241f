// kqtavik.KQMStructureField: the read-only view of a field of a structure of a KQM model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMStructureField {

// Shows one field of a structure to Python; the fields accessor of KQMStructure creates these
// objects. The type goes through wrapKQMType, the wrapper also used for nested element types. The
// default value has a separate helper, P_TavikKQMView::defaultValue, so how a default reaches
// Python is decided there and not in this table.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("name", Tavik::KQMStructureField, "Return the name.",
                         P_TavikWrapper::wrapString(held->name)),
    P_TAVIK_KQM_ACCESSOR("type", Tavik::KQMStructureField, "Return the type.",
                         P_TavikWrapper::wrapKQMType(held->type)),
    P_TAVIK_KQM_ACCESSOR("default_value", Tavik::KQMStructureField, "Return the default value.",
                         P_TavikKQMView::defaultValue(held->defaultValue)),
    P_TAVIK_KQM_ACCESSOR("documentation", Tavik::KQMStructureField, "Return the documentation.",
                         P_TavikWrapper::wrapString(held->documentation)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the definition of a field for a struct." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMStructureField

P_TAVIK_KQM_VIEW(KQMStructureField, Tavik::KQMStructureField, P_Tavik_KQMStructureField::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMStructureField>)
