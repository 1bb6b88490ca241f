"""The Python face of the runtime as far as it reaches today: types and their binary form,
scalar values and their conversions, blobs and identifiers, and the errors that refuse what
does not fit. Each step checks what it prints against Python's own references; the script
exits 1 when any check fails."""
import base64
import hashlib
import os
import sys
import uuid

import kqtavik
from kqtavik import (Type, TypeMap, TypeOptional, TypeSet, TypeTuple, TypeVec, TypeVector, ValueBlob, ValueBool,
                     ValueDouble, ValueFloat, ValueInt8, ValueInt32, ValueString, ValueUInt64, ValueUUId)

failed = 0


def check(ok, what):
    global failed
    print("  " + ("ok      " if ok else "FAILED  ") + what)
    failed += 0 if ok else 1


def refusal(call):
    """The message of the TavikError that call raises, or None."""
    try:
        call()
    except kqtavik.TavikError as error:
        # The text is [process@host]:component:domain:code:message.
        return str(error).split(":", 4)[-1]
    return None


print("kqtavik", kqtavik.version())

print("\n== Types")
# The Python view of the library's Title fields (see library.kqm), from built-in kinds only:
# user types enter Python with the registry, which the module does not expose yet.
loans = TypeMap(Type.STRING, Type.INT32)
fields = [Type.STRING, Type.INT32, TypeVec(Type.FLOAT, 2), TypeSet(Type.STRING), loans, TypeOptional(Type.STRING)]
for t in fields:
    print(f"  {t!s:22} fixed size: {Type.is_sized(t)!s:5}  id {t.runtime_id()}")
print("  map items:", loans.item_type(), "| keys:", loans.keys_type(), "| values:", loans.values_type())
check(loans.item_type() == TypeTuple([Type.STRING, Type.INT32]), "a map's items are tuples of key and value")
check(TypeVector(Type.INT32) == TypeVector(Type.INT32), "constructed types compare by content")
check(TypeVector(Type.INT32).runtime_id() == TypeVector(Type.INT32).runtime_id(),
      "and so do their runtime ids")

encoded = Type.encode(TypeVector(Type.INT32)).encoded()
print("  vector<int32> in StreamBinary:", encoded.hex())
check(encoded[-1:] == Type.encode(Type.INT32).encoded(), "a vector's binary form ends with its element type")
check(Type.encode(Type.INT32).encoded() == bytes([8]), "int32 is written as its type code, 8")

print("\n== Scalar values")
for value in (ValueBool(True), ValueInt8(-5), ValueInt32(1969), ValueUInt64(2**63), ValueFloat(0.1),
              ValueDouble(0.1), ValueString("Le Guin")):
    print(f"  {value.description():28} encoded: {value.encoded()!r}")
check(ValueInt8(5) == 5 and ValueInt8(5) < 6, "values compare with native Python numbers")
check(ValueFloat(0.1).encoded() != 0.1 and ValueDouble(0.1).encoded() == 0.1,
      "a float holds 32 bits, a double 64")
check(ValueString("x") == "x", "strings compare with str")

print("\n== Blobs and identifiers")
data = b"The Left Hand of Darkness"
blob = ValueBlob(data)
print("  blob:", blob, "| base64:", blob.base64_encode(), "| sha1:", blob.sha1()[:16] + "...")
check(blob.base64_encode() == base64.b64encode(data).decode(), "base64 agrees with Python's base64")
check(ValueBlob.base64_decode(blob.base64_encode()) == data, "and reads back")
check(blob.sha1() == hashlib.sha1(data).hexdigest(), "sha1 agrees with hashlib")
check(bytes(memoryview(blob)) == data and memoryview(blob).readonly, "the bytes are shared read-only")

made = ValueUUId.create()
print("  uuid:", made.encoded())
check(uuid.UUID(made.encoded()).version == 4, "new ids are random (version 4), as Python's uuid reads them")
text = str(uuid.uuid4())
check(ValueUUId.create(text).encoded() == text, "a uuid text reads back unchanged")

print("\n== Refusals")
# What does not fit is refused at once with a TavikError that names where it stopped.
for call, what in ((lambda: ValueInt8(300), "300 as int8"), (lambda: ValueBool(1), "1 as bool"),
                   (lambda: ValueUUId("not-a-uuid"), "a malformed uuid"),
                   (lambda: ValueBlob.base64_decode("abc"), "base64 of a bad length")):
    message = refusal(call)
    print(f"  {what}: {message}")
    check(message is not None, f"{what} is refused")
try:
    TypeVec(Type.BOOL, 3)
    check(False, "vec<bool, 3> is refused")
except TypeError as error:
    print("  vec<bool, 3>:", error)
    check(True, "vec<bool, 3> is refused")
error_text = None
try:
    ValueInt8(300)
except kqtavik.TavikError as error:
    error_text = str(error)
check(error_text is not None and error_text.startswith(f"[pid({os.getpid()})@"),
      "an error names the process and host it came from")

print("\n" + ("all checks passed" if failed == 0 else f"{failed} checks FAILED"))
sys.exit(1 if failed else 0)
