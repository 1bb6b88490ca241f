// kqtavik.KQMBuilderPart: one named source of a builder and the lines it covers.

#include "P_TavikKQMView.h"

#include "Tavik_KQMBuilder.h"

namespace P_Tavik_KQMBuilderPart {

// Gives Python the getters over one part of a builder, as returned by the parts and part methods
// of KQMBuilder: the name of the source and the first and last line recorded for it, both wrapped
// as size values.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("source", Tavik::KQMBuilderPart, "Return the source.",
                         P_TavikWrapper::wrapString(held->source)),
    P_TAVIK_KQM_ACCESSOR("line_start", Tavik::KQMBuilderPart, "Return the line start.",
                         P_TavikWrapper::wrapSize_t(held->lineStart)),
    P_TAVIK_KQM_ACCESSOR("line_end", Tavik::KQMBuilderPart, "Return the line end.",
                         P_TavikWrapper::wrapSize_t(held->lineEnd)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent a part of the assembled definitions." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMBuilderPart

// The repr comes from the shared template, instantiated for this core type.
P_TAVIK_KQM_VIEW(KQMBuilderPart, Tavik::KQMBuilderPart, P_Tavik_KQMBuilderPart::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMBuilderPart>)
