// kqtavik.KQMAttachmentFunction: the read-only view of a function of an attachment function pool of a KQM
// model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMAttachmentFunction {

// Gives Python the getters over one attachment function: its prototype becomes a view object of
// its own, its mutability a bool and its documentation a string. New entries go before the closing
// entry of nulls, where Python stops reading.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("prototype", Tavik::KQMAttachmentFunction, "Return the prototype.",
                         P_Tavik_KQMFunctionPrototype_New(held->prototype)),
    P_TAVIK_KQM_ACCESSOR("is_mutable", Tavik::KQMAttachmentFunction,
                         "Return True if the function is mutable.",
                         P_TavikWrapper::wrapBool(held->isMutable)),
    P_TAVIK_KQM_ACCESSOR("documentation", Tavik::KQMAttachmentFunction, "Return the documentation.",
                         P_TavikWrapper::wrapString(held->documentation)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the definition of an attachment function." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMAttachmentFunction

// The last argument is nullptr where the attachment view passes P_TavikKQMView::repr, so no repr
// function is supplied here.
P_TAVIK_KQM_VIEW(KQMAttachmentFunction, Tavik::KQMAttachmentFunction, P_Tavik_KQMAttachmentFunction::tp_doc,
                 nullptr)
