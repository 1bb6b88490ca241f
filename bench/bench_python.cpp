// Conversion of a Python list of 10^6 ints into a vector<int64> value through
// the typed decoder, and back into a list through the encoder, as ratios to
// array.array('q', list) and list(array) measured in the same run (reference
// time / our time: 1.0 is as fast as the reference). Best of several runs.

#include <Python.h>

#include "P_TavikDecoder.h"
#include "P_TavikEncoder.h"

#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeVector.h"
#include "Tavik_Value.h"
#include "Tavik_ValueVector.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <functional>

extern "C" PyObject *PyInit_kqtavik(void);

namespace {

constexpr int Runs = 7;

double best(const std::function<void()> &f) {
  double bestSeconds = 1e30;
  for (int i = 0; i < Runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    bestSeconds = std::min(bestSeconds, elapsed.count());
  }
  return bestSeconds;
}

PyObject *evaluate(const char *expression, PyObject *globals) {
  PyObject *result = PyRun_String(expression, Py_eval_input, globals, globals);
  if (result == nullptr) {
    PyErr_Print();
    std::exit(1);
  }
  return result;
}

} // namespace

int main() {
  // A warm heap: freed memory stays with the process between runs, so that
  // the runs measure conversions rather than this machine's page faults.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  PyImport_AppendInittab("kqtavik", PyInit_kqtavik);
  Py_Initialize();
  PyObject *globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyRun_String("import array\nints = list(range(-500000, 500000))\nq = array.array('q', ints)\n",
               Py_file_input, globals, globals);
  PyObject *ints = evaluate("ints", globals);
  PyObject *q = evaluate("q", globals);
  PyObject *arrayQ = evaluate("lambda x: array.array('q', x)", globals);
  auto type = Tavik::TypeVector::make(Tavik::TypeInt64::Instance());

  std::shared_ptr<Tavik::ValueVector> vector;
  double oursIn = best([&] {
    P_TavikDecoderContext context("create");
    vector = Tavik::ValueVector::cast(P_TavikDecoder::decode(context, ints, type));
  });
  double refIn = best([&] { Py_DECREF(PyObject_CallOneArg(arrayQ, ints)); });

  double oursOut = best([&] {
    const uint64_t size = vector->size();
    PyObject *list = PyList_New(static_cast<Py_ssize_t>(size));
    for (uint64_t i = 0; i < size; ++i) {
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), P_TavikEncoder::encodeOrWrapValue(vector->at(i)));
    }
    Py_DECREF(list);
  });
  double refOut = best([&] { Py_DECREF(PySequence_List(q)); });

  std::printf("list -> vector<int64>: %8.2f ms, array.array('q', list): %8.2f ms, ratio %.2f\n", oursIn * 1e3,
              refIn * 1e3, refIn / oursIn);
  std::printf("vector<int64> -> list: %8.2f ms, list(array):            %8.2f ms, ratio %.2f\n",
              oursOut * 1e3, refOut * 1e3, refOut / oursOut);
  Py_DECREF(arrayQ);
  Py_DECREF(q);
  Py_DECREF(ints);
  return 0;
}
