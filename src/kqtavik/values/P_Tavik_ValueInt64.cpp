// kqtavik.ValueInt64: an immutable int64 value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueScalar.h"

// Makes the int64 binding from the shared number macro; decodeInt64 brings Python's unbounded int
// to 64 signed bits, and tryParseInt64 reads text.
P_TAVIK_VALUE_NUMBER(
    ValueInt64, Tavik::ValueInt64, decodeInt64, tryParseInt64, "initial_value",
    "ValueInt64(initial_value=None)\n--\n\nA class used to represent a value of type int64.\nSeamless with a "
    "Python int.\n\nOr use Value.create(Type.INT64 [, initial_value]).",
    "Return an int64 or raise.", "Return an int64 or None.", "Return a Python int.")
