// kqtavik_testhost: a host extension for the tests, which builds a pool of
// functions and a pool of attachment functions whose bodies it implements and
// hands them to kqtavik through the module's capsule, as any host program does.

#include "P_TavikHostApi.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentFunction.h"
#include "Tavik_AttachmentFunctionPool.h"
#include "Tavik_AttachmentMutating.h"
#include "Tavik_Definitions.h"
#include "Tavik_Function.h"
#include "Tavik_FunctionPool.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_UUId.h"
#include "Tavik_Value.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"

#include <Python.h>

#include <cstdint>
#include <exception>
#include <memory>

namespace kqtavik_testhost {

// add(a: int32, b: int32) -> int32, wrapping on overflow.
class Add final : public Tavik::Function {
public:
  Add()
      : Tavik::Function(Tavik::FunctionPrototype::make(
                            "add", {{"a", Tavik::TypeInt32::Instance()}, {"b", Tavik::TypeInt32::Instance()}},
                            Tavik::TypeInt32::Instance()),
                        "Add two numbers.") {}

protected:
  // The arguments are indexed without a size check, so the caller must pass exactly what the
  // prototype declares: two int32 values, a first.
  std::shared_ptr<Tavik::Value>
  _call(const std::vector<std::shared_ptr<Tavik::Value>> &arguments) const override {
    // The sum is taken on uint32_t because signed overflow is undefined, while unsigned arithmetic
    // wraps modulo 2^32. For 2147483647 + 1 the unsigned sum is 2147483648, which the cast back
    // turns into -2147483648.
    const auto a = static_cast<uint32_t>(Tavik::valueAs<Tavik::ValueInt32>(*arguments[0]).value);
    const auto b = static_cast<uint32_t>(Tavik::valueAs<Tavik::ValueInt32>(*arguments[1]).value);
    return Tavik::ValueInt32::make(static_cast<int32_t>(a + b));
  }
};

// negate(value: int64) -> int64, wrapping for the smallest value.
class Negate final : public Tavik::Function {
public:
  Negate()
      : Tavik::Function(Tavik::FunctionPrototype::make("negate", {{"value", Tavik::TypeInt64::Instance()}},
                                                       Tavik::TypeInt64::Instance()),
                        "") {}

protected:
  std::shared_ptr<Tavik::Value>
  _call(const std::vector<std::shared_ptr<Tavik::Value>> &arguments) const override {
    const auto value = static_cast<uint64_t>(Tavik::valueAs<Tavik::ValueInt64>(*arguments[0]).value);
    // The 0 is converted to uint64_t, so the subtraction wraps instead of overflowing: 5 gives
    // 2^64 - 5, which casts back to -5. The smallest int64 is 2^63 as unsigned, and 0 - 2^63 is
    // 2^63 again, so it is its own result.
    return Tavik::ValueInt64::make(static_cast<int64_t>(0 - value));
  }
};

// The prototypes of the document functions: the attachment's runtime id first.
std::shared_ptr<Tavik::FunctionPrototype> documentsPrototype(const char *name, bool withText) {
  // The order here fixes the indexes the bodies use: Count and Fill read the id from arguments[0],
  // and Fill reads the text from arguments[1]. A parameter put in front would shift both.
  std::vector<Tavik::FunctionPrototype::Parameter> parameters = {
      {"attachment_runtime_id", Tavik::TypeUUId::Instance()}};
  if (withText) {
    parameters.push_back({"text", Tavik::TypeString::Instance()});
  }
  return Tavik::FunctionPrototype::make(name, std::move(parameters), Tavik::TypeUInt64::Instance());
}

// Resolves the id against the definitions of the store that was passed in, so one function object
// can serve different stores. It takes the getting interface, to which Fill's mutating store
// converts as well.
std::shared_ptr<Tavik::Attachment> documentsAttachment(Tavik::AttachmentGetting &store,
                                                       const std::shared_ptr<Tavik::Value> &runtimeId) {
  return store.definitions()->checkAttachment(Tavik::valueAs<Tavik::ValueUUId>(*runtimeId).value);
}

// count(attachment_runtime_id: uuid) -> uint64: the keys of that attachment.
class Count final : public Tavik::AttachmentGettingFunction {
public:
  Count()
      : Tavik::AttachmentGettingFunction(documentsPrototype("count", false),
                                         "The number of keys of the attachment.") {}

protected:
  std::shared_ptr<Tavik::Value>
  _call(const std::shared_ptr<Tavik::AttachmentGetting> &store,
        const std::vector<std::shared_ptr<Tavik::Value>> &arguments) const override {
    return Tavik::ValueUInt64::make(store->keys(documentsAttachment(*store, arguments[0]))->size());
  }
};

// fill(attachment_runtime_id: uuid, text: string) -> uint64: sets every key's
// string document to text and answers how many.
class Fill final : public Tavik::AttachmentMutatingFunction {
public:
  Fill()
      : Tavik::AttachmentMutatingFunction(documentsPrototype("fill", true),
                                          "Set every document of the attachment to the text.") {}

protected:
  std::shared_ptr<Tavik::Value>
  _call(const std::shared_ptr<Tavik::AttachmentMutating> &store,
        const std::vector<std::shared_ptr<Tavik::Value>> &arguments) const override {
    auto attachment = documentsAttachment(*store, arguments[0]);
    // A reference into arguments[1], which stays valid through the loop because the caller's
    // vector holds the value.
    const auto &text = Tavik::valueAs<Tavik::ValueString>(*arguments[1]).value;
    // The keys are fetched once, before the first write, and that same set gives the loop its
    // bound and the function its answer. Only keys found here are written, so an attachment
    // without keys is left as it is and the answer is 0.
    auto keys = store->keys(attachment);
    for (uint64_t i = 0; i < keys->size(); ++i) {
      // Each document gets a string value of its own, so no two keys are handed the same object.
      store->set(attachment, Tavik::ValueKey::cast(keys->at(i)), Tavik::ValueString::make(text));
    }
    return Tavik::ValueUInt64::make(keys->size());
  }
};

// Wraps a pool in a Python object through the function table imported from kqtavik. A null result
// tells Python that an exception is set; none is set here, so a failed import must have set it
// already.
PyObject *hostPool(std::shared_ptr<const Tavik::FunctionPool> pool) {
  const P_TavikHostApi *api = P_TavikHostApi_Import();
  if (api == nullptr) {
    return nullptr;
  }
  return api->functionPoolNew(std::move(pool));
}

// Python calls this through a C function pointer, so a C++ exception must not leave it; one thrown
// while the pool is built becomes a RuntimeError.
PyObject *m_function_pool(PyObject *, PyObject *) {
  std::shared_ptr<Tavik::FunctionPool> pool;
  try {
    pool = Tavik::FunctionPool::make(Tavik::UUId::parse("5b0d7c1e-2f43-4a6b-9c8d-0e1f2a3b4c5d"), "host",
                                     "The functions of the test host.");
    pool->add(std::make_shared<Add>());
    pool->add(std::make_shared<Negate>());
  } catch (const std::exception &error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
    return nullptr;
  }
  // The functions are added before this point because the host API takes the pool as pointer to
  // const. The move gives up this function's share of the ownership.
  return hostPool(std::move(pool));
}

// Follows the same steps as m_function_pool, but imports the API itself: hostPool only accepts a
// FunctionPool and calls the other constructor entry.
PyObject *m_attachment_function_pool(PyObject *, PyObject *) {
  std::shared_ptr<Tavik::AttachmentFunctionPool> pool;
  try {
    pool = Tavik::AttachmentFunctionPool::make(Tavik::UUId::parse("7c2e9a41-5d36-4b8f-a1e0-3f4b5c6d7e8f"),
                                               "host_documents", "The document functions of the test host.");
    pool->add(std::make_shared<Count>());
    pool->add(std::make_shared<Fill>());
  } catch (const std::exception &error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
    return nullptr;
  }
  const P_TavikHostApi *api = P_TavikHostApi_Import();
  if (api == nullptr) {
    return nullptr;
  }
  return api->attachmentFunctionPoolNew(std::move(pool));
}

// A host that hands over no pool at all.
PyObject *m_null_pool(PyObject *, PyObject *) { return hostPool(nullptr); }

// Python keeps pointers into this table, so it needs static storage, and the null entry marks its
// end. The first line of each text, up to the "--", is the signature that Python takes out of the
// docstring.
PyMethodDef m_methods[] = {
    {"function_pool", m_function_pool, METH_NOARGS,
     "function_pool($module)\n--\n\nReturn the pool \"host\"."},
    {"attachment_function_pool", m_attachment_function_pool, METH_NOARGS,
     "attachment_function_pool($module)\n--\n\nReturn the pool \"host_documents\"."},
    {"null_pool", m_null_pool, METH_NOARGS, "null_pool($module)\n--\n\nHand an empty pool pointer over."},
    {nullptr, nullptr, 0, nullptr},
};

// A size of -1 says that the module has no per-module state and does not support being initialized
// again in sub-interpreters.
PyModuleDef m_definition = {
    PyModuleDef_HEAD_INIT,
    "kqtavik_testhost",
    "A host of typed functions for the tests of kqtavik.",
    -1,
    m_methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace kqtavik_testhost

// The import system looks this function up by name, so the part after PyInit_ has to match the
// name under which the extension is imported.
PyMODINIT_FUNC PyInit_kqtavik_testhost(void) { return PyModule_Create(&kqtavik_testhost::m_definition); }
