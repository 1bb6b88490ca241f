#pragma once

// The reader of the plain projection (P_TavikEncoderDeep): a Python object in
// the shapes that either mode of the writer makes, read back against a type.
// It is lenient where Python offers several containers for one shape: any
// sequence for a tuple or a list, any iterable for a set, a dict or a list of
// pairs for a map. Scalars follow P_TavikDecoderHelper, any follows
// P_TavikDecoderDeduce; apart from a mat it takes no container wrapper. The
// registry resolves the concepts of keys, which the projection names by
// runtime id.
//
// Refusals are thrown as Tavik::Error with the path reached. A failure that
// Python raised itself (an object that cannot be listed, an item that cannot
// be taken, a str without a UTF-8 form, RecursionError past the
// interpreter's limit) is thrown as P_TavikPythonError with that Python
// error pending. The path is restored either way, and nothing half-made is
// returned.

#include "P_TavikDecoderContext.h"

#include <Python.h>

#include <memory>
#include <string>

namespace Tavik {
class Definitions;
class Type;
class TypeConcept;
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
class UUId;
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

class P_TavikDecoderDeep {
public:
  P_TavikDecoderDeep() = delete;

  // A new value of exactly the type.
  static std::shared_ptr<Tavik::Value> decode(P_TavikDecoderContext &context, PyObject *object,
                                              const std::shared_ptr<Tavik::Type> &type,
                                              const std::shared_ptr<const Tavik::Definitions> &definitions);

  // One walk over one registry, which is only read.
  class Decoder {
  public:
    explicit Decoder(std::shared_ptr<const Tavik::Definitions> definitions)
        : _definitions(std::move(definitions)) {}

    // Each level that holds others counts against the interpreter's recursion limit.
    std::shared_ptr<Tavik::Value> decode(P_TavikDecoderContext &context, PyObject *object,
                                         const std::shared_ptr<Tavik::Type> &type) const;
    std::shared_ptr<Tavik::ValueVec> decodeVec(P_TavikDecoderContext &context, PyObject *object,
                                               const std::shared_ptr<Tavik::TypeVec> &type) const;
    // A ValueMat wrapper of the type, or a sequence of columns of rows.
    std::shared_ptr<Tavik::ValueMat> decodeMat(P_TavikDecoderContext &context, PyObject *object,
                                               const std::shared_ptr<Tavik::TypeMat> &type) const;
    std::shared_ptr<Tavik::ValueTuple> decodeTuple(P_TavikDecoderContext &context, PyObject *object,
                                                   const std::shared_ptr<Tavik::TypeTuple> &type) const;
    // None (by identity) gives the nil optional.
    std::shared_ptr<Tavik::ValueOptional>
    decodeOptional(P_TavikDecoderContext &context, PyObject *object,
                   const std::shared_ptr<Tavik::TypeOptional> &type) const;
    std::shared_ptr<Tavik::ValueVector> decodeVector(P_TavikDecoderContext &context, PyObject *object,
                                                     const std::shared_ptr<Tavik::TypeVector> &type) const;
    // Any iterable; equal elements collapse.
    std::shared_ptr<Tavik::ValueSet> decodeSet(P_TavikDecoderContext &context, PyObject *object,
                                               const std::shared_ptr<Tavik::TypeSet> &type) const;
    // A dict or a list of pairs; a later pair with an equal key wins.
    std::shared_ptr<Tavik::ValueMap> decodeMap(P_TavikDecoderContext &context, PyObject *object,
                                               const std::shared_ptr<Tavik::TypeMap> &type) const;
    std::shared_ptr<Tavik::ValueMap> decodeMapAsDict(P_TavikDecoderContext &context, PyObject *object,
                                                     const std::shared_ptr<Tavik::TypeMap> &type) const;
    std::shared_ptr<Tavik::ValueMap> decodeMapAsList(P_TavikDecoderContext &context, PyObject *object,
                                                     const std::shared_ptr<Tavik::TypeMap> &type) const;
    // list is a list of pairs: item 0 the key, item 1 the value.
    std::shared_ptr<Tavik::ValueMap> decodeListOfPair(P_TavikDecoderContext &context, PyObject *list,
                                                      const std::shared_ptr<Tavik::TypeMap> &type) const;
    // (positions, deleted positions, elements). The positions must write back
    // as they were read: each once, the nil end marker last.
    std::shared_ptr<Tavik::ValueXArray> decodeXArray(P_TavikDecoderContext &context, PyObject *object,
                                                     const std::shared_ptr<Tavik::TypeXArray> &type) const;
    // The object deduced and boxed: None gives an any holding void.
    std::shared_ptr<Tavik::ValueAny> decodeAny(P_TavikDecoderContext &context, PyObject *object) const;
    // The alternatives in their declared order; the first that accepts wins.
    std::shared_ptr<Tavik::ValueVariant> decodeVariant(P_TavikDecoderContext &context, PyObject *object,
                                                       const std::shared_ptr<Tavik::TypeVariant> &type) const;
    // "<anything>.<case>": exactly one ".", the text before it not looked at.
    std::shared_ptr<Tavik::ValueEnumeration>
    decodeEnumeration(P_TavikDecoderContext &context, PyObject *object,
                      const std::shared_ptr<Tavik::TypeEnumeration> &type) const;
    // A mapping of field names; absent fields keep their defaults.
    std::shared_ptr<Tavik::ValueStructure>
    decodeStructure(P_TavikDecoderContext &context, PyObject *object,
                    const std::shared_ptr<Tavik::TypeStructure> &type) const;
    // (instance id, concept runtime id): any registered concept.
    std::shared_ptr<Tavik::ValueKey> decodeKeyConcept(P_TavikDecoderContext &context, PyObject *object,
                                                      const std::shared_ptr<Tavik::TypeKey> &type) const;
    // As decodeKeyConcept; the concept must be a member of the key's club.
    std::shared_ptr<Tavik::ValueKey> decodeKeyClub(P_TavikDecoderContext &context, PyObject *object,
                                                   const std::shared_ptr<Tavik::TypeKey> &type) const;
    std::shared_ptr<Tavik::ValueKey> decodeKeyAnyConcept(P_TavikDecoderContext &context, PyObject *object,
                                                         const std::shared_ptr<Tavik::TypeKey> &type) const;
    // A str in the 36-character uuid form; no ValueUUId wrapper.
    Tavik::UUId decodeUUId(P_TavikDecoderContext &context, PyObject *object) const;
    // The registry's concept of a runtime id text; the nil id gives the invalid concept.
    std::shared_ptr<Tavik::TypeConcept> decodeTypeConceptFromIdentifier(P_TavikDecoderContext &context,
                                                                        PyObject *object) const;

  private:
    // decode for the kinds that hold others; while a variant tries its
    // members, the context remembers what each type refused (as the typed
    // decoder does), so that nested variants cost polynomial time.
    std::shared_ptr<Tavik::Value> decodeComposite(P_TavikDecoderContext &context, PyObject *object,
                                                  const std::shared_ptr<Tavik::Type> &type) const;
    std::shared_ptr<Tavik::ValueKey> _decodeKey(P_TavikDecoderContext &context, PyObject *object,
                                                const std::shared_ptr<Tavik::TypeKey> &type,
                                                const char *component, bool club) const;

    std::shared_ptr<const Tavik::Definitions> _definitions;
  };

  // The component of the one error the reader raises itself.
  static const std::string Component;
};
