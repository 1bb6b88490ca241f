// kqtavik.ValueDouble: an immutable double value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueScalar.h"

// Makes the Python binding of the double value from the shared number macro, with decodeDouble
// converting Python objects and tryParseDouble reading text.
P_TAVIK_VALUE_NUMBER(
    ValueDouble, Tavik::ValueDouble, decodeDouble, tryParseDouble, "initial_value",
    "ValueDouble(initial_value=None)\n--\n\nA class used to represent a value of type double.\nSeamless with "
    "a Python float.\n\nOr use Value.create(Type.DOUBLE [, initial_value])",
    "Return a double or raise.", "Return a double or None.", "Return a Python float.")
