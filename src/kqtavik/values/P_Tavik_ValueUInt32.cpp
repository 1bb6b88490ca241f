// kqtavik.ValueUInt32: an immutable uint32 value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueScalar.h"

// Hands one macro what it needs for the Python type of Tavik::ValueUInt32, whose range is 0 to
// 4294967295: decoder, parser and docstrings.
P_TAVIK_VALUE_NUMBER(
    ValueUInt32, Tavik::ValueUInt32, decodeUInt32, tryParseUInt32, "initial_value",
    "ValueUInt32(initial_value=None)\n--\n\nA class used to represent a value of type uint32.\nSeamless with "
    "a Python int.\n\nOr use Value.create(Type.UINT32 [, initial_value]).",
    "Return an uint32 or raise.", "Return an uint32 or None.", "Return a Python int.")
