// kqtavik_testhost: a host extension for the tests, which builds one pool of
// functions whose bodies it implements and hands it to kqtavik through the
// module's capsule, as any host program does.

#include "P_TavikHostApi.h"

#include "Tavik_Function.h"
#include "Tavik_FunctionPool.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_UUId.h"
#include "Tavik_Value.h"
#include "Tavik_ValueScalar.h"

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
  std::shared_ptr<Tavik::Value>
  _call(const std::vector<std::shared_ptr<Tavik::Value>> &arguments) const override {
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
    return Tavik::ValueInt64::make(static_cast<int64_t>(0 - value));
  }
};

PyObject *hostPool(std::shared_ptr<const Tavik::FunctionPool> pool) {
  const P_TavikHostApi *api = P_TavikHostApi_Import();
  if (api == nullptr) {
    return nullptr;
  }
  return api->functionPoolNew(std::move(pool));
}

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
  return hostPool(std::move(pool));
}

// A host that hands over no pool at all.
PyObject *m_null_pool(PyObject *, PyObject *) { return hostPool(nullptr); }

PyMethodDef m_methods[] = {
    {"function_pool", m_function_pool, METH_NOARGS,
     "function_pool($module)\n--\n\nReturn the pool \"host\"."},
    {"null_pool", m_null_pool, METH_NOARGS, "null_pool($module)\n--\n\nHand an empty pool pointer over."},
    {nullptr, nullptr, 0, nullptr},
};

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

PyMODINIT_FUNC PyInit_kqtavik_testhost(void) { return PyModule_Create(&kqtavik_testhost::m_definition); }
