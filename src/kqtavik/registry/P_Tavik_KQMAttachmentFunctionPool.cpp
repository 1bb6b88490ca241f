// kqtavik.KQMAttachmentFunctionPool: the read-only view of an attachment function pool of a KQM model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMAttachmentFunctionPool {

// Gives Python the getters over one pool of attachment functions. The functions entry hands
// P_TavikKQMView::list the element wrapper P_Tavik_KQMAttachmentFunction_New, so a caller walks
// from the pool to function views and from each of those to its prototype.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("uuid", Tavik::KQMAttachmentFunctionPool, "Return the uuid.",
                         P_TavikWrapper::wrapUUId(held->uuid)),
    P_TAVIK_KQM_ACCESSOR("name", Tavik::KQMAttachmentFunctionPool, "Return the name.",
                         P_TavikWrapper::wrapString(held->name)),
    P_TAVIK_KQM_ACCESSOR("functions", Tavik::KQMAttachmentFunctionPool, "Return the list of functions.",
                         P_TavikKQMView::list(held->functions, P_Tavik_KQMAttachmentFunction_New)),
    P_TAVIK_KQM_ACCESSOR("documentation", Tavik::KQMAttachmentFunctionPool, "Return the documentation.",
                         P_TavikWrapper::wrapString(held->documentation)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent the definition of an attachment function pool." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMAttachmentFunctionPool

// As for the function view, nullptr stands in the place of a repr function.
P_TAVIK_KQM_VIEW(KQMAttachmentFunctionPool, Tavik::KQMAttachmentFunctionPool,
                 P_Tavik_KQMAttachmentFunctionPool::tp_doc, nullptr)
