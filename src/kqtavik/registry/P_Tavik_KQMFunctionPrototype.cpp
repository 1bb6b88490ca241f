// kqtavik.KQMFunctionPrototype: the read-only view of a function prototype of a KQM model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMFunctionPrototype {

// Shows a function's signature to Python, and is what the prototype accessor of KQMFunction hands
// out. The parameters have a helper of their own, P_TavikKQMView::parameters, instead of the
// generic list with an element wrapper. The return type goes through wrapKQMType, as the element
// types of the type nodes do.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("name", Tavik::KQMFunctionPrototype, "Return the name.",
                         P_TavikWrapper::wrapString(held->name)),
    P_TAVIK_KQM_ACCESSOR("parameters", Tavik::KQMFunctionPrototype, "Return the list of parameters.",
                         P_TavikKQMView::parameters(held->parameters)),
    P_TAVIK_KQM_ACCESSOR("return_type", Tavik::KQMFunctionPrototype, "Return the type of the returned value.",
                         P_TavikWrapper::wrapKQMType(held->returnType)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the definition of a function prototype." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMFunctionPrototype

P_TAVIK_KQM_VIEW(KQMFunctionPrototype, Tavik::KQMFunctionPrototype, P_Tavik_KQMFunctionPrototype::tp_doc,
                 nullptr)
