// kqtavik.KQMFunctionPool: the read-only view of a function pool of a KQM model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMFunctionPool {

// Shows a function pool to Python: its uuid, name and documentation as plain values, and its
// functions as a list whose elements P_Tavik_KQMFunction_New wraps one by one. A caller goes on
// from such an element to its prototype.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("uuid", Tavik::KQMFunctionPool, "Return the uuid.",
                         P_TavikWrapper::wrapUUId(held->uuid)),
    P_TAVIK_KQM_ACCESSOR("name", Tavik::KQMFunctionPool, "Return the name.",
                         P_TavikWrapper::wrapString(held->name)),
    P_TAVIK_KQM_ACCESSOR("documentation", Tavik::KQMFunctionPool, "Return the documentation.",
                         P_TavikWrapper::wrapString(held->documentation)),
    P_TAVIK_KQM_ACCESSOR("functions", Tavik::KQMFunctionPool, "Return the list of functions.",
                         P_TavikKQMView::list(held->functions, P_Tavik_KQMFunction_New)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the definition of a function pool." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMFunctionPool

// The null last argument leaves this view without the repr instantiation that views such as
// KQMStructure pass here.
P_TAVIK_KQM_VIEW(KQMFunctionPool, Tavik::KQMFunctionPool, P_Tavik_KQMFunctionPool::tp_doc, nullptr)
