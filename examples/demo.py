"""The first things a Python user tries: types, scalar values and their conversions."""
import kqtavik
from kqtavik import Type, TypeMap, TypeVector, ValueBlob, ValueFloat, ValueInt8, ValueUUId

print("kqtavik", kqtavik.version())

scores = TypeMap(Type.STRING, TypeVector(Type.INT32))
print("type:", scores, "| item:", scores.item_type(), "| fixed size:", Type.is_sized(scores))
print("encoded type:", Type.encode(TypeVector(Type.INT32)).encoded().hex())

small = ValueInt8(5)
print("value:", small.description(), "| == 5:", small == 5, "| < 6:", small < 6)
print("float 0.1 is stored as", ValueFloat(0.1).encoded())

try:
    ValueInt8(300)
except kqtavik.TavikError as error:
    print("refused:", str(error).split(":", 4)[-1])

blob = ValueBlob(b"\x00\xff")
print("blob:", blob, list(blob), blob.base64_encode(), blob.sha1()[:12])
print("uuid:", ValueUUId.create().is_valid())
