// kqtavik.KQMParseError: one error of a KQM parse, where it lies and what it says.

#include "P_TavikKQMView.h"

#include "Tavik_KQMParseReport.h"

namespace P_Tavik_KQMParseError {

// Shows one parse error to Python, with the place as two integers and the source and message as
// strings. Python code obtains these objects from the errors accessor of KQMParseReport, which
// wraps its entries with P_Tavik_KQMParseError_New. Line and pos pass through unchanged, with no
// offset added on the way to Python.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("source", Tavik::KQMParseError, "Return the source.",
                         P_TavikWrapper::wrapString(held->source)),
    P_TAVIK_KQM_ACCESSOR("line", Tavik::KQMParseError, "Return the line number.",
                         P_TavikWrapper::wrapSize_t(held->line)),
    P_TAVIK_KQM_ACCESSOR("pos", Tavik::KQMParseError, "Return the position in the line.",
                         P_TavikWrapper::wrapSize_t(held->pos)),
    P_TAVIK_KQM_ACCESSOR("message", Tavik::KQMParseError, "Return the message.",
                         P_TavikWrapper::wrapString(held->message)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent a parse error." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMParseError

P_TAVIK_KQM_VIEW(KQMParseError, Tavik::KQMParseError, P_Tavik_KQMParseError::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMParseError>)
