#pragma once

// The refusals of the decoders from Python objects into values: component
// "P_Tavik", domain "P_TavikDecoderErrors". As a rule a message ends with
// " while decoding '" + the context's path + "'.". Builders never throw; the
// caller throws what they return.

#include "P_TavikDecoderContext.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {
class TypeKey;
}

class P_TavikDecoderErrors {
public:
  P_TavikDecoderErrors() = delete;

  static const std::string Domain; // "P_TavikDecoderErrors"

  static Tavik::Error unexpectedType(const P_TavikDecoderContext &context, const std::string &got,
                                     const std::string &expected); // 0
  // The message names the expected length first.
  static Tavik::Error unexpectedSequenceLength(const P_TavikDecoderContext &context, uint64_t got,
                                               uint64_t expected);                                  // 1
  static Tavik::Error asValue(const P_TavikDecoderContext &context, const std::string &conversion); // 10
  // A range, when given, is named after the type in parentheses.
  static Tavik::Error outOfRange(const P_TavikDecoderContext &context, const std::string &typeName,
                                 const std::string &range = ""); // 11
  static Tavik::Error malformedEnumerationCase(const P_TavikDecoderContext &context,
                                               const std::string &text);          // 20
  static Tavik::Error emptyEnumerationCase(const P_TavikDecoderContext &context); // 21
  static Tavik::Error unexpectedEnumeration(const P_TavikDecoderContext &context, const std::string &got,
                                            const std::string &expected); // 22
  static Tavik::Error unexpectedStructureFieldName(const P_TavikDecoderContext &context,
                                                   const std::string &structure,
                                                   const std::string &field); // 23
  static Tavik::Error unhandledAnyType(const P_TavikDecoderContext &context,
                                       const std::string &pythonTypeName); // 23
  static Tavik::Error unregisteredClubMember(const P_TavikDecoderContext &context, const std::string &club,
                                             const std::string &member); // 24
  // number: the decimal text of the int given.
  static Tavik::Error enumerationIndexOutOfRange(const P_TavikDecoderContext &context,
                                                 const std::string &number); // 25
  static Tavik::Error expectedConceptKey(const P_TavikDecoderContext &context,
                                         const std::shared_ptr<Tavik::TypeKey> &keyType); // 0
  static Tavik::Error unexpectedBufferShape(const P_TavikDecoderContext &context);        // 40
  static Tavik::Error notBase64Encoded(const P_TavikDecoderContext &context);             // 30

public:
  // The component that its errors name.
  static const std::string Component;
};
