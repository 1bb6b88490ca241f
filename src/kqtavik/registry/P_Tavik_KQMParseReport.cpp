// kqtavik.KQMParseReport: the errors of one KQM parse, sorted and each once.

#include "P_TavikKQMView.h"

#include "Tavik_KQMParseReport.h"

namespace P_Tavik_KQMParseReport {

// Shows the outcome of a parse to Python through the report's own hasError() and errors() methods,
// not its fields. The errors come back as a list of KQMParseError views.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("has_error", Tavik::KQMParseReport, "Return True if errors were occurred.",
                         P_TavikWrapper::wrapBool(held->hasError())),
    P_TAVIK_KQM_ACCESSOR("errors", Tavik::KQMParseReport, "Return the list of errors.",
                         P_TavikKQMView::list(held->errors(), P_Tavik_KQMParseError_New)),
    {nullptr, nullptr, 0, nullptr},
};

// The line break inside the literal is part of the docstring that Python shows.
const char tp_doc[] =
    "A class used to collect the error occurred while parsing the assembled\ndefinitions." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMParseReport

P_TAVIK_KQM_VIEW(KQMParseReport, Tavik::KQMParseReport, P_Tavik_KQMParseReport::tp_doc, nullptr)
