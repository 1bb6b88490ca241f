#pragma once

// The typed decoder: any Python object into a value of a given type, or a
// refusal that names the path of the offending part. Every composite kind
// accepts a wrapper of its kind whose value has exactly the expected type (the
// value is shared, not copied), or a native object of the right shape,
// converted element by element. Scalars follow P_TavikDecoderHelper; any
// follows P_TavikDecoderDeduce.

#include "P_TavikDecoderContext.h"

#include <Python.h>
#include <string>

#include <memory>

namespace Tavik {
class StreamCodecInstancing;
class Type;
class TypeEnumeration;
class TypeKey;
class TypeMap;
class TypeMat;
class TypeOptional;
class TypeSet;
class TypeStructure;
class TypeTuple;
class TypeVariant;
class TypeVec;
class TypeVector;
class TypeXArray;
class Value;
class ValueAny;
class ValueEnumeration;
class ValueKey;
class ValueMap;
class ValueMat;
class ValueOptional;
class ValueSet;
class ValueStructure;
class ValueTuple;
class ValueVariant;
class ValueVec;
class ValueVector;
class ValueXArray;
} // namespace Tavik

class P_TavikDecoder {
public:
  P_TavikDecoder() = delete;

  // Each level counts against the interpreter's recursion limit (RecursionError).
  static std::shared_ptr<Tavik::Value> decode(P_TavikDecoderContext &context, PyObject *object,
                                              const std::shared_ptr<Tavik::Type> &type);

  static std::shared_ptr<Tavik::ValueVec> decodeVec(P_TavikDecoderContext &context, PyObject *object,
                                                    const std::shared_ptr<Tavik::TypeVec> &type);
  // A sequence of columns, each a sequence of rows.
  static std::shared_ptr<Tavik::ValueMat> decodeMat(P_TavikDecoderContext &context, PyObject *object,
                                                    const std::shared_ptr<Tavik::TypeMat> &type);
  static std::shared_ptr<Tavik::ValueTuple> decodeTuple(P_TavikDecoderContext &context, PyObject *object,
                                                        const std::shared_ptr<Tavik::TypeTuple> &type);
  // None gives the empty optional.
  static std::shared_ptr<Tavik::ValueOptional>
  decodeOptional(P_TavikDecoderContext &context, PyObject *object,
                 const std::shared_ptr<Tavik::TypeOptional> &type);
  static std::shared_ptr<Tavik::ValueVector>
  decodeVector(P_TavikDecoderContext &context, PyObject *object,
               const std::shared_ptr<Tavik::TypeVector> &type, bool packSized,
               const std::shared_ptr<Tavik::StreamCodecInstancing> &codec);
  // Any iterable.
  static std::shared_ptr<Tavik::ValueSet> decodeSet(P_TavikDecoderContext &context, PyObject *object,
                                                    const std::shared_ptr<Tavik::TypeSet> &type);
  // A dict or an instance of a subclass of dict.
  static std::shared_ptr<Tavik::ValueMap> decodeMap(P_TavikDecoderContext &context, PyObject *object,
                                                    const std::shared_ptr<Tavik::TypeMap> &type);
  static std::shared_ptr<Tavik::ValueXArray> decodeXArray(P_TavikDecoderContext &context, PyObject *object,
                                                          const std::shared_ptr<Tavik::TypeXArray> &type);
  // A ValueAny wrapper as it is; anything else deduced and boxed.
  static std::shared_ptr<Tavik::ValueAny> decodeAny(P_TavikDecoderContext &context, PyObject *object);
  // The members are tried in ascending type code; the first that accepts wins.
  static std::shared_ptr<Tavik::ValueVariant> decodeVariant(P_TavikDecoderContext &context, PyObject *object,
                                                            const std::shared_ptr<Tavik::TypeVariant> &type);
  // A case name (bare, ".name" or "<enum>.name") or a case index.
  static std::shared_ptr<Tavik::ValueEnumeration>
  decodeEnumeration(P_TavikDecoderContext &context, PyObject *object,
                    const std::shared_ptr<Tavik::TypeEnumeration> &type);
  // A mapping of field names to field values; fields not named keep their defaults.
  static std::shared_ptr<Tavik::ValueStructure>
  decodeStructure(P_TavikDecoderContext &context, PyObject *object,
                  const std::shared_ptr<Tavik::TypeStructure> &type);
  // Only a ValueKey wrapper of the expected key type.
  static std::shared_ptr<Tavik::ValueKey> decodeKey(P_TavikDecoderContext &context, PyObject *object,
                                                    const std::shared_ptr<Tavik::TypeKey> &type);

public:
  // The component that its errors name.
  static const std::string Component;

private:
  // decode for the kinds that descend.
  static std::shared_ptr<Tavik::Value> decodeComposite(P_TavikDecoderContext &context, PyObject *object,
                                                       const std::shared_ptr<Tavik::Type> &type);
};
