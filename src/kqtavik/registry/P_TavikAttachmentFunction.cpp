/*
 * Prepares calls from Python to an attachment function and builds the text describing it. The
 * count of the tuple is to be checked before its items are converted, as conversion starts at item
 * 1 and leaves the store in item 0 to the caller. A wrong count sets a Python error, while a
 * failed conversion throws.
 */
#include "P_TavikAttachmentFunction.h"

#include "P_TavikDecoderContext.h"

#include "Tavik_AttachmentFunction.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_Value.h"

namespace P_TavikAttachmentFunction {

std::string text(const Tavik::AttachmentFunction &function) {
  auto representation = function.representation();
  return function.documentation.empty() ? representation : representation + "\n" + function.documentation;
}

bool checkCount(const Tavik::AttachmentFunction &function, PyObject *args) {
  // The one extra is the store: two parameters make 3 expected items.
  const size_t expected = function.prototype->parameters.size() + 1;
  const Py_ssize_t given = PyTuple_GET_SIZE(args);
  if (static_cast<size_t>(given) == expected) {
    return true;
  }
  PyErr_Format(PyExc_TypeError, "%s: takes %d argument(s) but %d were given",
               function.representation().c_str(), static_cast<int>(expected), static_cast<int>(given));
  return false;
}

std::vector<std::shared_ptr<Tavik::Value>> arguments(const Tavik::AttachmentFunction &function,
                                                     PyObject *args) {
  // "call" and the name as two components: the path text "call.<name>".
  P_TavikDecoderContext context("call");
  context.push(function.prototype->name.c_str());
  return P_TavikWrapper::checkValue(context, args, 1, function.prototype);
}

} // namespace P_TavikAttachmentFunction
