// kqtavik.ValueInt8: an immutable int8 value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueScalar.h"

// Makes the int8 binding from the shared number macro; decodeInt8 stands between Python's
// unbounded int and the range -128 to 127.
P_TAVIK_VALUE_NUMBER(
    ValueInt8, Tavik::ValueInt8, decodeInt8, tryParseInt8, "initial_value",
    "ValueInt8(initial_value=None)\n--\n\nA class used to represent a value of type int8.\nSeamless with a "
    "Python int.\n\nOr use Value.create(Type.INT8 [, initial_value]).",
    "Return an int8 or raise.", "Return an int8 or None.", "Return a Python int.")
