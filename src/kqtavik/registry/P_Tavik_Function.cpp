// kqtavik.Function: a function whose body a host program implements, called
// as a Python callable with positional arguments converted against its
// prototype.

#include "P_TavikRegistry.h"

#include "Tavik_Function.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_Value.h"

// Makes a natively implemented function callable from Python. A call checks the number of
// positional arguments, converts them against the prototype, runs the function and wraps what it
// returns. The prototype thus drives both the count check and the conversion, and its name goes
// into the context used for conversion errors. The repr joins the signature and the documentation.
P_TAVIK_DEFINE_SHARED(Function, Tavik::Function)

namespace P_Tavik_Function {

using P_TavikRegistry::guard;
using Tavik::Function;

const Function &held(PyObject *self) { return *P_TavikShared_Get<Function>(self); }

// The documentation follows the representation on a new line; without any, the text ends at the
// representation with no stray newline.
std::string functionText(const Function &function) {
  auto representation = function.representation();
  return function.documentation.empty() ? representation : representation + "\n" + function.documentation;
}

PyObject *tp_repr(PyObject *self) {
  return guard([&] { return P_TavikWrapper::wrapString(functionText(held(self))); });
}

// Keyword arguments are not looked at.
PyObject *tp_call(PyObject *self, PyObject *args, PyObject *) {
  // The return type is spelled out because one path returns nullptr and another a PyObject
  // pointer, which the compiler couldn't deduce as one type.
  return guard([&]() -> PyObject * {
    const Function &function = held(self);
    const auto &prototype = function.prototype;
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    // The count must match exactly, as there are no defaults. A function with two parameters
    // called with three arguments raises a TypeError ending in "takes 2 argument(s) but 3 were
    // given."
    if (static_cast<size_t>(given) != prototype->parameters.size()) {
      PyErr_Format(PyExc_TypeError, "%s: takes %d argument(s) but %d were given.",
                   function.representation().c_str(), static_cast<int>(prototype->parameters.size()),
                   static_cast<int>(given));
      return nullptr;
    }
    // "call" and the name as two literal components: the same path text
    // as "call.<name>", without building it on every call.
    P_TavikDecoderContext context("call");
    // The text pushed belongs to the prototype, which the held function keeps alive for the whole
    // call.
    context.push(prototype->name.c_str());
    auto arguments = P_TavikWrapper::checkValue(context, args, 0, prototype);
    return P_TavikWrapper::wrapValueOrEncode(function.call(arguments));
  });
}

PyMethodDef tp_methods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("prototype", P_TavikShared_Get, Function, "Return the prototype.",
                              P_Tavik_FunctionPrototype_New(held->prototype)),
    P_TAVIK_REGISTRY_ACCESSOR("documentation", P_TavikShared_Get, Function, "Return the documentation.",
                              P_TavikWrapper::wrapString(held->documentation)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to call a natively implemented function.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Function>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_call, reinterpret_cast<void *>(tp_call)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// Calling the type from Python raises a TypeError; instances are made in C++ through
// P_Tavik_Function_New.
PyType_Spec t_spec = {"kqtavik.Function", sizeof(P_TavikShared<Function>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_Function

bool P_Tavik_Function_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_Function::t_spec, &P_Tavik_Function_Type);
}
