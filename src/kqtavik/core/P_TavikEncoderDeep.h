#pragma once

// The plain projection of a value onto Python's own objects (None, bool, int,
// float, str, bytes, tuple, list, set, dict), with no wrapper anywhere in the
// result. The projection carries no type: a variant loses its alternative, an
// any its content's type, and a nil optional, a nil any and void all become
// None. In the JSON mode a blob becomes its Base64 text, a set a list in
// ascending order and a map a list of (key, value) tuples, so that every dict
// left comes from a structure and Python's json writes the result as it is;
// a float or double that is infinite or not a number, for which JSON text has
// no number, is refused as json_encode refuses it
// (JsonValueEncoderErrors::notFinite, context "dumps").
//
// Every function returns a new reference, or null with a Python error set
// (an unhashable set element or map key in the default mode, RecursionError
// for a value nested deeper than the interpreter's recursion limit). Core
// errors raised on the way leave as Tavik::Error for the caller to translate.

#include <Python.h>

#include <memory>

namespace Tavik {
class Value;
class ValueAny;
class ValueKey;
class ValueMap;
class ValueOptional;
class ValueSet;
class ValueStructure;
class ValueTuple;
class ValueVector;
class ValueXArray;
} // namespace Tavik

class P_TavikEncoderDeep {
public:
  P_TavikEncoderDeep() = delete;

  static PyObject *encode(const std::shared_ptr<const Tavik::Value> &value, bool json);

  // One walk; the mode is fixed for every nested value.
  class Encoder {
  public:
    explicit Encoder(bool json) : json(json) {}

    PyObject *encodeValue(const std::shared_ptr<const Tavik::Value> &value) const;
    PyObject *encodeTuple(const Tavik::ValueTuple *value) const;
    PyObject *encodeOptional(const Tavik::ValueOptional *value) const;
    PyObject *encodeVector(const Tavik::ValueVector *value) const;
    // (positions, deleted positions, elements) of the array's memento.
    PyObject *encodeXArray(const Tavik::ValueXArray *value) const;
    PyObject *encodeAny(const Tavik::ValueAny *value) const;
    PyObject *encodeStructure(const Tavik::ValueStructure *value) const;
    // (instance id, runtime id of the instance's concept), as uuid texts.
    PyObject *encodeKey(const Tavik::ValueKey *value) const;
    PyObject *encodeSetAsList(const Tavik::ValueSet *value) const;
    PyObject *encodeSetAsSet(const Tavik::ValueSet *value) const;
    PyObject *encodeMapAsList(const Tavik::ValueMap *value) const;
    PyObject *encodeMapAsDict(const Tavik::ValueMap *value) const;

    const bool json;

    // In the JSON mode, whether a float or double projected so far is
    // infinite or not a number, which JSON text has no number for.
    bool projectedNonFinite() const { return _nonFinite; }

  private:
    // The projection of one value held by a container, which need not be
    // shared to be read.
    PyObject *_encode(const Tavik::Value &value) const;
    // Notes a non-finite number among the Python floats of numbers, a float
    // or a list or tuple of them (tuples of tuples for a mat), in the JSON
    // mode; numbers is handed back.
    PyObject *_noteNumbers(PyObject *numbers) const;

    mutable bool _nonFinite = false;
  };
};
