// kqtavik.KQMFunction: the read-only view of a function of a pool of a KQM model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMFunction {

PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("prototype", Tavik::KQMFunction, "Return the prototype.",
                         P_Tavik_KQMFunctionPrototype_New(held->prototype)),
    P_TAVIK_KQM_ACCESSOR("documentation", Tavik::KQMFunction, "Return the documentation.",
                         P_TavikWrapper::wrapString(held->documentation)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the definition of a function." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMFunction

P_TAVIK_KQM_VIEW(KQMFunction, Tavik::KQMFunction, P_Tavik_KQMFunction::tp_doc, nullptr)
