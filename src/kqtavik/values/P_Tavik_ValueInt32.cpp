// kqtavik.ValueInt32: an immutable int32 value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueScalar.h"

// Makes the int32 binding from the shared number macro; decodeInt32 stands between Python's
// unbounded int and the range -2147483648 to 2147483647.
P_TAVIK_VALUE_NUMBER(
    ValueInt32, Tavik::ValueInt32, decodeInt32, tryParseInt32, "initial_value",
    "ValueInt32(initial_value=None)\n--\n\nA class used to represent a value of type int32.\nSeamless with a "
    "Python int.\n\nOr use Value.create(Type.INT32 [, initial_value]).",
    "Return an int32 or raise.", "Return an int32 or None.", "Return a Python int.")
