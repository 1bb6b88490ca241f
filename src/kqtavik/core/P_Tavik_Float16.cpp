// kqtavik.Float16: conversions between floats and the 16-bit storage of the
// blob element type "half". A fast approximation, not IEEE rounding: the low
// fraction bits are dropped, magnitudes below 2^-14 become zero, those of
// 65536 and more the largest finite half, and every half subnormal reads as
// 2^-14 with its sign.

#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include <cstdint>
#include <cstring>

P_TAVIK_DEFINE_STATELESS(Float16)

namespace P_Tavik_Float16 {

using Kwargs = char **;

// Moves the exponent from the bias of 127 to that of 15 by subtracting 112. For 1.0f the bits are
// 0x3f800000: exponent 127 becomes 15, and the result is 0x3c00.
uint16_t fromFloat(float value) {
  uint32_t bits = 0;
  // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a pointer cast
  // would.
  std::memcpy(&bits, &value, sizeof bits);
  const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const uint32_t exponent = (bits >> 23) & 0xffu;
  const uint32_t fraction = bits & 0x7fffffu;
  // Must come before the next test, which would turn infinity into a finite number.
  if (exponent == 0xff) {
    return static_cast<uint16_t>(sign | 0x7c00u | (fraction >> 13));
  }
  // 143 is 127 + 16, the exponent of 65536. 65535 has 142 and goes through the next branch, which
  // also gives 0x7bff, or 65504.
  if (exponent >= 143) {
    return static_cast<uint16_t>(sign | 0x7bffu);
  }
  // 113 is 127 - 14, which maps to 1, the smallest exponent of a normal half.
  if (exponent >= 113) {
    return static_cast<uint16_t>(sign | ((exponent - 112) << 10) | (fraction >> 13));
  }
  // The sign survives: -0.0f gives 0x8000.
  return sign;
}

// Adds the 112 back: 0x3c00 has exponent 15, which becomes 127, and reads as 1.0.
float toFloat(uint16_t half) {
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 0x1fu;
  const uint32_t fraction = half & 0x3ffu;
  uint32_t bits = sign;
  if (exponent == 0x1f) {
    bits |= 0x7f800000u | (fraction << 13);
  } else if (exponent != 0) {
    bits |= ((exponent + 112) << 23) | (fraction << 13);
  } else if (fraction != 0) {
    // This is exponent 113 with no fraction, so 0x0001 and 0x03ff read alike.
    bits |= 0x38800000u;
  }
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

PyObject *m_from_float(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"v", nullptr};
  // The argument is narrowed to float first, so 1e300 arrives as infinity and gives 0x7c00, while
  // 70000.0 gives 0x7bff.
  float value = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "f", const_cast<Kwargs>(kws), &value)) {
    return nullptr;
  }
  return P_TavikWrapper::wrapUInt16(fromFloat(value));
}

PyObject *m_to_float(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"v", nullptr};
  // The H format keeps the low 16 bits without a range check: 0x13c00 reads as 0x3c00.
  unsigned short half = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "H", const_cast<Kwargs>(kws), &half)) {
    return nullptr;
  }
  return P_TavikWrapper::wrapFloat(toFloat(half));
}

PyMethodDef tp_methods[] = {
    {"from_float", P_TavikFunction(m_from_float), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_float(v)\n--\n\nReturn the float16 as an unsigned int."},
    {"to_float", P_TavikFunction(m_to_float), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "to_float(v)\n--\n\nReturn the float from an unsigned int representing a float16 storage."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to handle float16 representation.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikStateless_Dealloc)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// Both functions are static, so no instance is needed.
PyType_Spec t_spec = {"kqtavik.Float16", sizeof(P_TavikStateless), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_Float16

bool P_Tavik_Float16_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_Float16::t_spec, &P_Tavik_Float16_Type);
}
