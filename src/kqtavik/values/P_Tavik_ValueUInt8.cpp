// kqtavik.ValueUInt8: an immutable uint8 value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueScalar.h"

// Hands one macro what it needs for the Python type of Tavik::ValueUInt8, whose range is 0 to 255:
// decoder, parser and docstrings.
P_TAVIK_VALUE_NUMBER(
    ValueUInt8, Tavik::ValueUInt8, decodeUInt8, tryParseUInt8, "initial_value",
    "ValueUInt8(initial_value=None)\n--\n\nA class used to represent a value of type uint8.\nSeamless with a "
    "Python int.\n\nOr use Value.create(Type.UINT8 [, initial_value]).",
    "Return an uint8 or raise.", "Return an uint8 or None.", "Return a Python int.")
