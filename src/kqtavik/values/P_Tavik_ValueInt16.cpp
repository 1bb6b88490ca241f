// kqtavik.ValueInt16: an immutable int16 value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueScalar.h"

// Makes the int16 binding from the shared number macro; decodeInt16 stands between Python's
// unbounded int and the range -32768 to 32767.
P_TAVIK_VALUE_NUMBER(
    ValueInt16, Tavik::ValueInt16, decodeInt16, tryParseInt16, "initial_value",
    "ValueInt16(initial_value=None)\n--\n\nA class used to represent a value of type int16.\nSeamless with a "
    "Python int.\n\nOr use Value.create(Type.INT16 [, initial_value]).",
    "Return an int16 or raise.", "Return an int16 or None.", "Return a Python int.")
