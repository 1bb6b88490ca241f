// kqtavik.Html: the HTML renderers of KQM models, values, types and document
// trees, and the pieces of a whole page.

#include "P_TavikCommit.h"
#include "P_TavikKQMView.h"

#include "Tavik_DocumentNode.h"
#include "Tavik_HtmlDocumentDetailsRender.h"
#include "Tavik_HtmlRenderer.h"
#include "Tavik_HtmlTypeRenderer.h"
#include "Tavik_HtmlValueRenderer.h"
#include "Tavik_HtmlValueRendererPretty.h"
#include "Tavik_KQMDefinitionsRenderer.h"
#include "Tavik_KQMDefinitionsRendererHtml.h"

#include <vector>

// Groups static functions that return HTML text, with no instance and no state behind them. Some
// render one object, such as a model, a value, a type or a list of document nodes; style, body and
// document supply the parts of a page, which the caller puts together. Each handler that takes
// arguments parses them first, then renders inside guard and returns a Python string.
PyTypeObject *P_Tavik_Html_Type = nullptr;
// Written out by hand because Html wraps no shared object. The type pointer stays null until the
// module registration at the end fills it.
int P_Tavik_Html_Check(PyObject *object) { return P_TavikType_Check(P_Tavik_Html_Type, object); }

namespace P_Tavik_Html {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;

// The whole model: an empty list of attachments renders every attachment, and
// the function pools with them.
PyObject *tp_m_kqm_definitions(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"definitions", "show_documentation", "show_runtime_id", nullptr};
  PyObject *definitions = nullptr;
  int showDocumentation = 0;
  int showRuntimeId = 0;
  // Arguments after the bar are optional, and an omitted one leaves its variable at 0, the
  // documented False. The "p" format accepts any object by its truth value and writes an int, so
  // these variables can't be bool.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!|pp", const_cast<Kwargs>(kws),
                                   P_Tavik_KQMDefinitions_Type, &definitions, &showDocumentation,
                                   &showRuntimeId)) {
    return nullptr;
  }
  return guard([&] {
    // The same configuration goes to the renderer and to the render call, which keeps both on the
    // same two options.
    auto configuration =
        Tavik::KQMDefinitionsRenderConfiguration::make(showDocumentation != 0, showRuntimeId != 0);
    auto renderer = Tavik::KQMDefinitionsRendererHtml::make(configuration);
    return P_TavikWrapper::wrapString(Tavik::KQMDefinitionsRenderer::render(
        P_TavikShared_Get<const Tavik::KQMDefinitions>(definitions), configuration, renderer, {}));
  });
}

// value and value_pretty: a value wrapper and one optional flag.
template <bool Pretty> PyObject *tp_m_value(PyObject *, PyObject *args, PyObject *kwargs) {
  // The flag's keyword depends on the instance: value_pretty takes show_type and value takes
  // use_description. Using one function's keyword with the other raises a TypeError.
  static const char *kws[] = {"value", Pretty ? "show_type" : "use_description", nullptr};
  PyObject *object = nullptr;
  int flag = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|p", const_cast<Kwargs>(kws), &object, &flag)) {
    return nullptr;
  }
  // Done before guard, as a refused object is reported by null and a Python error that is already
  // set.
  auto value = P_TavikWrapper::unwrapValueOrPyErr(object);
  if (value == nullptr) {
    return nullptr;
  }
  return guard([&] {
    if (Pretty) {
      return P_TavikWrapper::wrapString(Tavik::HtmlValueRendererPretty::render(value, flag != 0));
    }
    // For the plain variant the flag picks between two renderings: value(v) gives the
    // representation, value(v, use_description=True) the description.
    return P_TavikWrapper::wrapString(flag != 0 ? Tavik::HtmlValueRenderer::description(value)
                                                : Tavik::HtmlValueRenderer::representation(value));
  });
}

PyObject *tp_m_type(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  auto type = P_TavikWrapper::unwrapTypeOrPyErr(object);
  if (type == nullptr) {
    return nullptr;
  }
  return guard([&] { return P_TavikWrapper::wrapString(Tavik::HtmlTypeRenderer::render(type)); });
}

// The arguments are not looked at, so extra ones are silently accepted.
PyObject *tp_m_style(PyObject *, PyObject *, PyObject *) {
  return guard([] { return P_TavikWrapper::wrapString(Tavik::HtmlRenderer::style()); });
}

PyObject *tp_m_body(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"content", nullptr};
  const char *content = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &content)) {
    return nullptr;
  }
  // The text is borrowed from the Python str, which the argument tuple keeps alive until the
  // result has been made.
  return guard([&] { return P_TavikWrapper::wrapString(Tavik::HtmlRenderer::body(content)); });
}

PyObject *tp_m_document(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"title", "style", "body", nullptr};
  const char *title = nullptr;
  const char *style = nullptr;
  const char *body = nullptr;
  // Three required strings of the same kind: parsing can't tell a swapped style and body apart, so
  // positional callers must keep the order title, style, body.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sss", const_cast<Kwargs>(kws), &title, &style, &body)) {
    return nullptr;
  }
  return guard([&] { return P_TavikWrapper::wrapString(Tavik::HtmlRenderer::document(title, style, body)); });
}

PyObject *tp_m_documents_details(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"documents", "show_type", nullptr};
  PyObject *documents = nullptr;
  int showType = 0;
  // There is no bar in this format, so show_type is required, unlike the flags of the functions
  // above.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "Op", const_cast<Kwargs>(kws), &documents, &showType)) {
    return nullptr;
  }
  // The vector shares ownership of the nodes, so they stay alive through the rendering even if the
  // Python sequence changes.
  std::vector<std::shared_ptr<Tavik::DocumentNode>> nodes;
  // The message is a format string: its %d and %s must stay in this order and number to match the
  // values the helper fills in.
  if (!P_TavikCommit::unwrapSequence(documents, P_Tavik_DocumentNode_Check,
                                     "the element at index %d must be a DocumentNode, not %s", nodes)) {
    return nullptr;
  }
  return guard([&] {
    return P_TavikWrapper::wrapString(Tavik::HtmlDocumentDetailsRender::html(nodes, showType != 0));
  });
}

// With METH_STATIC CPython passes null as the first argument, which is why the handlers leave that
// parameter unnamed. It also makes them callable on a type that can't be instantiated.
constexpr int staticCall = METH_VARARGS | METH_KEYWORDS | METH_STATIC;

// The template argument must fit the entry: false belongs to value and true to value_pretty, or
// the accepted keyword would contradict the documented signature.
PyMethodDef tp_methods[] = {
    {"kqm_definitions", P_TavikRegistry::function(tp_m_kqm_definitions), staticCall,
     "kqm_definitions(definitions, show_documentation=False,  show_runtime_id=False)\n--\n\n"
     "Return the HTML representation of the KQM Definitions."},
    {"value", P_TavikRegistry::function(tp_m_value<false>), staticCall,
     "value(value, use_description=False)\n--\n\nReturn the representation of the value in HTML."},
    {"value_pretty", P_TavikRegistry::function(tp_m_value<true>), staticCall,
     "value_pretty(value, show_type=False)\n--\n\nReturn the representation of the value like the "
     "HTML "
     "pretty printer."},
    {"type", P_TavikRegistry::function(tp_m_type), staticCall,
     "type(type)\n--\n\nReturn the representation of the type in HTML."},
    {"style", P_TavikRegistry::function(tp_m_style), staticCall, "style()\n--\n\nReturn the default style."},
    {"body", P_TavikRegistry::function(tp_m_body), staticCall,
     "body(content)\n--\n\nEmbed the content in a body."},
    {"document", P_TavikRegistry::function(tp_m_document), staticCall,
     "document(title, style, body)\n--\n\nReturn an HTML document."},
    {"documents_details", P_TavikRegistry::function(tp_m_documents_details), staticCall,
     "documents_details(documents, show_type)\n--\n\nReturn the HTML representation of the "
     "documents as a "
     "hierarchy of\ndetails."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to generate HTML representation.\n\nNote: Not directly instantiable.\n";

// There is no dealloc slot because there is nothing to release; the size below is that of a bare
// PyObject for the same reason.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.Html", sizeof(PyObject), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_Html

// Until this has succeeded, P_Tavik_Html_Type is still null and the check function has no type to
// compare with.
bool P_Tavik_Html_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_Html::t_spec, &P_Tavik_Html_Type);
}
