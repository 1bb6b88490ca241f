// kqtavik.ValueUInt16: an immutable uint16 value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueScalar.h"

// Hands one macro what it needs for the Python type of Tavik::ValueUInt16, whose range is 0 to
// 65535: decoder, parser and docstrings.
P_TAVIK_VALUE_NUMBER(
    ValueUInt16, Tavik::ValueUInt16, decodeUInt16, tryParseUInt16, "value",
    "ValueUInt16(initial_value=None)\n--\n\nA class used to represent a value of type uint16.\nSeamless with "
    "a Python int.\n\nOr use Value.create(Type.UINT16 [, initial_value]).",
    "Return an uint16 or raise.", "Return an uint16 or None.", "Return a Python int.")
