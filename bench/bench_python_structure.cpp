// Structure values from Python: 10^5 Point values built from dicts, then 10^6
// reads of the field x, against a dataclasses.dataclass built with P(**d) and
// its attribute read, in the same run (reference time / our time: 1.0 is as
// fast as the reference). Best of several runs. The registry is made in C++.

#include <Python.h>

#include "P_TavikTypes.h"

#include "Tavik_Definitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueScalar.h"

#include <cstdio>
#include <cstdlib>

extern "C" PyObject *PyInit_kqtavik(void);

namespace {

const char *const BenchStructureScript = R"(
import dataclasses, time
from kqtavik import ValueStructure

@dataclasses.dataclass
class P:
    x: int = 0
    y: float = 1.5
    name: str = ""

dicts = [{"x": i, "y": 0.25, "name": "p"} for i in range(100000)]

def best(f, runs=7):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)

def build_ours():
    global ours
    ours = [ValueStructure(Point, d) for d in dicts]

def build_reference():
    global reference
    reference = [P(**d) for d in dicts]

def read(values):
    def run():
        for _ in range(10):
            for v in values:
                v.x
    return run

ours_build, ref_build = best(build_ours), best(build_reference)
ours_read, ref_read = best(read(ours)), best(read(reference))
assert [v.x for v in ours] == [v.x for v in reference]
print(f"10^5 Point from dicts: {ours_build * 1e3:8.2f} ms, dataclass P(**d): {ref_build * 1e3:8.2f} ms, ratio {ref_build / ours_build:.2f}")
print(f"10^6 reads of p.x:     {ours_read * 1e3:8.2f} ms, dataclass p.x:    {ref_read * 1e3:8.2f} ms, ratio {ref_read / ours_read:.2f}")
)";

} // namespace

int main() {
  PyImport_AppendInittab("kqtavik", PyInit_kqtavik);
  Py_Initialize();
  PyObject *module = PyImport_ImportModule("kqtavik");
  if (module == nullptr) {
    PyErr_Print();
    return 1;
  }
  const Tavik::NameSpace geo(Tavik::UUId::create(), "Geo");
  auto definitions = Tavik::Definitions::make();
  auto descriptor = Tavik::TypeStructureDescriptor::make("Point", "");
  descriptor->addField("x", Tavik::TypeInt32::Instance(), "");
  descriptor->addField("y", Tavik::ValueDouble::make(1.5), "");
  descriptor->addField("name", Tavik::TypeString::Instance(), "");
  PyObject *main = PyImport_AddModule("__main__");
  PyModule_AddObject(main, "Point", P_Tavik_TypeStructure_New(definitions->createStructure(geo, descriptor)));
  PyObject *globals = PyModule_GetDict(main);
  PyObject *result = PyRun_String(BenchStructureScript, Py_file_input, globals, globals);
  if (result == nullptr) {
    PyErr_Print();
    return 1;
  }
  Py_DECREF(result);
  Py_DECREF(module);
  return 0;
}
