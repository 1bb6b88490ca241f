#pragma once

// The deducing decoder: a Python object into a value whose type is chosen
// from the object itself. Scalars map to fixed kinds (None void, bool, int
// int64, float double, str string, buffers blob); tuples, lists, sets and
// dicts become tuple, vector, set and map values whose element types are
// deduced from their elements, a variant when the elements differ in type.

#include "P_TavikDecoderContext.h"

#include <Python.h>

#include <memory>
#include <vector>

namespace Tavik {
class Type;
class Value;
class ValueMap;
class ValueSet;
class ValueTuple;
class ValueVector;
} // namespace Tavik

class P_TavikDecoderDeduce {
public:
  P_TavikDecoderDeduce() = delete;

  static std::shared_ptr<Tavik::Value> decode(P_TavikDecoderContext &context, PyObject *object);
  // Each level counts against the interpreter's recursion limit (RecursionError).
  static std::shared_ptr<Tavik::Value> decodeValue(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueTuple> decodeTuple(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueVector> decodeList(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueSet> decodeSet(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueMap> decodeDict(P_TavikDecoderContext &context, PyObject *object);

  // The defaultType for no value; the one type when all values have types of
  // one representation; otherwise the variant of the distinct types in the
  // byte order of their representations.
  static std::shared_ptr<Tavik::Type> deduceType(const std::vector<std::shared_ptr<Tavik::Value>> &values,
                                                 const std::shared_ptr<Tavik::Type> &defaultType);
};
