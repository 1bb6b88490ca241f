/*
 * Reads, writes and exports a flat run of scalars whose type is known only at run time. item and
 * assignItem take their address from scalarAt, which does the bounds check, then pick the C++ type
 * by a switch over the window's data type. exportWindow hands the same memory to Python's buffer
 * protocol without copying a scalar. A Window owns nothing, so the object behind it has to outlive
 * each call.
 */
#include "P_TavikBlob.h"

#include "P_TavikDecoderContext.h"
#include "P_TavikDecoderHelper.h"
#include "P_TavikWrapper.h"

#include <cstring>

namespace P_TavikBlob {

using DataType = Tavik::BlobLayout::DataType;

uint64_t scalarSize(DataType dataType) { return Tavik::BlobLayout(dataType, 1).dataTypeByteCount(); }

// Goes through memcpy because the address may not be aligned for N, and a cast pointer would also
// break the aliasing rules.
template <class N> N loadScalar(const uint8_t *at) {
  N n;
  std::memcpy(&n, at, sizeof n);
  return n;
}

template <class N> void storeScalar(uint8_t *at, N n) { std::memcpy(at, &n, sizeof n); }

// The address of scalar index, or null with IndexError set.
uint8_t *scalarAt(const Window &window, Py_ssize_t index) {
  // Python adds the length to a negative index once before it calls the slot: with 3 scalars, -1
  // arrives as 2, while -5 arrives as -2 and is refused here.
  if (index < 0 || static_cast<uint64_t>(index) >= window.count) {
    PyErr_SetString(PyExc_IndexError, window.range);
    return nullptr;
  }
  // Index 3 of a UInt window lies 3 * 4 = 12 bytes past data.
  return window.data + static_cast<uint64_t>(index) * scalarSize(window.dataType);
}

PyObject *item(const Window &window, Py_ssize_t index) {
  const uint8_t *at = scalarAt(window, index);
  if (at == nullptr) {
    return nullptr;
  }
  switch (window.dataType) {
  case DataType::UChar: return P_TavikWrapper::wrapUInt8(loadScalar<uint8_t>(at));
  case DataType::UShort:
  // Half shares the UShort case, so Python sees the raw 16 bits as an int and not a floating
  // value.
  case DataType::Half: return P_TavikWrapper::wrapUInt16(loadScalar<uint16_t>(at));
  case DataType::UInt: return P_TavikWrapper::wrapUInt32(loadScalar<uint32_t>(at));
  case DataType::ULong: return P_TavikWrapper::wrapUInt64(loadScalar<uint64_t>(at));
  case DataType::Char: return P_TavikWrapper::wrapInt8(loadScalar<int8_t>(at));
  case DataType::Short: return P_TavikWrapper::wrapInt16(loadScalar<int16_t>(at));
  case DataType::Int: return P_TavikWrapper::wrapInt32(loadScalar<int32_t>(at));
  case DataType::Long: return P_TavikWrapper::wrapInt64(loadScalar<int64_t>(at));
  case DataType::Float: return P_TavikWrapper::wrapFloat(loadScalar<float>(at));
  case DataType::Double: return P_TavikWrapper::wrapDouble(loadScalar<double>(at));
  }
  PyErr_SetString(PyExc_SystemError, "unhandled BlobLayout.DataType");
  return nullptr;
}

int assignItem(const Window &window, Py_ssize_t index, PyObject *value) {
  // Python calls the assignment slot with a null value to ask for deletion.
  if (value == nullptr) {
    PyErr_SetString(PyExc_TypeError, "object doesn't support item deletion");
    return -1;
  }
  uint8_t *at = scalarAt(window, index);
  if (at == nullptr) {
    return -1;
  }
  // Tested after the index, so a bad index into a read-only window raises IndexError, not
  // TypeError.
  if (window.readOnly != nullptr) {
    PyErr_SetString(PyExc_TypeError, window.readOnly);
    return -1;
  }
  try {
    // Converted in full before anything is stored.
    P_TavikDecoderContext context("sq_ass_item");
    using H = P_TavikDecoderHelper;
    switch (window.dataType) {
    case DataType::UChar: storeScalar(at, H::checkUInt8(context, value)); return 0;
    case DataType::UShort:
    case DataType::Half: storeScalar(at, H::checkUInt16(context, value)); return 0;
    case DataType::UInt: storeScalar(at, H::checkUInt32(context, value)); return 0;
    case DataType::ULong: storeScalar(at, H::checkUInt64(context, value)); return 0;
    case DataType::Char: storeScalar(at, H::checkInt8(context, value)); return 0;
    case DataType::Short: storeScalar(at, H::checkInt16(context, value)); return 0;
    case DataType::Int: storeScalar(at, H::checkInt32(context, value)); return 0;
    case DataType::Long: storeScalar(at, H::checkInt64(context, value)); return 0;
    case DataType::Float: storeScalar(at, H::checkAsFloat(context, value)); return 0;
    case DataType::Double: storeScalar(at, H::checkAsDouble(context, value)); return 0;
    }
    PyErr_SetString(PyExc_SystemError, "unhandled BlobLayout.DataType");
    return -1;
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

int exportWindow(PyObject *exporter, Py_buffer *view, int flags, const Window &window, Py_ssize_t *shape,
                 Py_ssize_t *stride) {
  if (view == nullptr) {
    PyErr_SetString(PyExc_ValueError, "NULL view in getbuffer");
    return -1;
  }
  if (window.readOnly != nullptr && (flags & PyBUF_WRITABLE) == PyBUF_WRITABLE) {
    PyErr_SetString(PyExc_BufferError, window.readOnly);
    return -1;
  }
  const auto itemSize = static_cast<Py_ssize_t>(scalarSize(window.dataType));
  *shape = static_cast<Py_ssize_t>(window.count);
  *stride = itemSize;
  view->buf = window.data;
  // This new reference keeps the exporter, and with it the memory, shape and stride, alive until
  // the consumer releases the buffer.
  view->obj = Py_NewRef(exporter);
  // Three doubles give an item size of 8, a length of 24 bytes, shape {3} and stride {8}.
  view->len = static_cast<Py_ssize_t>(window.count) * itemSize;
  view->itemsize = itemSize;
  view->readonly = window.readOnly != nullptr ? 1 : 0;
  view->ndim = 1;
  view->format = (flags & PyBUF_FORMAT) == PyBUF_FORMAT
                     ? const_cast<char *>(P_TavikWrapper::viewFormat(window.dataType))
                     : nullptr;
  view->shape = (flags & PyBUF_ND) == PyBUF_ND ? shape : nullptr;
  // PyBUF_STRIDES includes the PyBUF_ND bit, so the whole mask is compared; a nonzero test would
  // also answer a request for the shape alone.
  view->strides = (flags & PyBUF_STRIDES) == PyBUF_STRIDES ? stride : nullptr;
  view->suboffsets = nullptr;
  view->internal = nullptr;
  return 0;
}

} // namespace P_TavikBlob
