// kqtavik.ValueUInt64: an immutable uint64 value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueScalar.h"

// Hands one macro what it needs for the Python type of Tavik::ValueUInt64, whose range is 0 to
// 18446744073709551615: decoder, parser and docstrings.
P_TAVIK_VALUE_NUMBER(
    ValueUInt64, Tavik::ValueUInt64, decodeUInt64, tryParseUInt64, "initial_value",
    "ValueUInt64(initial_value=None)\n--\n\nA class used to represent a value of type uint64.\nSeamless with "
    "a Python int.\n\nOr use Value.create(Type.UINT64 [, initial_value]).",
    "Return an uint64 or raise.", "Return an uint64 or None.", "Return a Python int.")
