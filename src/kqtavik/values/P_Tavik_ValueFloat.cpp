// kqtavik.ValueFloat: an immutable float value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueScalar.h"

// Makes the Python binding of the float value from the shared number macro; decodeFloat converts
// Python objects and tryParseFloat reads text.
P_TAVIK_VALUE_NUMBER(
    ValueFloat, Tavik::ValueFloat, decodeFloat, tryParseFloat, "initial_value",
    "ValueFloat(initial_value=None)\n--\n\nA class used to represent a value of type float.\nSeamless with a "
    "Python float.\n\nOr use Value.create(Type.FLOAT [, initial_value]).",
    "Return a float or raise.", "Return a float or None.", "Return a Python float.")
