/*
 * Builds the errors that the decoders throw when a Python object cannot become a value of the
 * wanted kind. Each builder puts its text together with the context's path and hands it to
 * Tavik::Error::make with the shared component, the shared domain and a literal number. The path
 * is turned into text during the call, so a builder has to run while the context still stands at
 * the failing place; unwinding the path afterwards does not change the message. Nothing is thrown
 * here, and the context is only read.
 */
#include "P_TavikDecoderErrors.h"

#include "Tavik_TypeKey.h"
#include "Tavik_TypeTextHelper.h"

// Component and Domain are strings built when the program starts, and every builder reads them. A
// static initializer in another source file must therefore not call a builder, since the order of
// initialization between files is not fixed.
const std::string P_TavikDecoderErrors::Component = "P_Tavik";

namespace {

// Brings its own leading space and closing full stop, so a caller appends it directly to the last
// word or quote. With the path "a" the ending is " while decoding 'a'.".
std::string whileDecoding(const P_TavikDecoderContext &context) {
  return " while decoding '" + context.str() + "'.";
}

} // namespace

const std::string P_TavikDecoderErrors::Domain = "P_TavikDecoderErrors";

// The parameters run got, then expected, while the text names expected first; swapping two strings
// at a call site compiles and only turns the message round. With got "str" and expected "long" it
// reads "expected type 'long', got 'str'" and then the path.
Tavik::Error P_TavikDecoderErrors::unexpectedType(const P_TavikDecoderContext &context,
                                                  const std::string &got, const std::string &expected) {
  return Tavik::Error::make(Component, Domain, 0,
                            "expected type '" + expected + "', got '" + got + "'" + whileDecoding(context));
}

Tavik::Error P_TavikDecoderErrors::unexpectedSequenceLength(const P_TavikDecoderContext &context,
                                                            uint64_t got, uint64_t expected) {
  return Tavik::Error::make(Component, Domain, 1,
                            "expected seq of size " + std::to_string(expected) + ", got " +
                                std::to_string(got) + whileDecoding(context));
}

// Stands for a conversion that Python itself gave up, where outOfRange stands for a number that
// was read and then found not to fit. The conversion is only a word for the message, such as
// "LongLong" or "UTF8".
Tavik::Error P_TavikDecoderErrors::asValue(const P_TavikDecoderContext &context,
                                           const std::string &conversion) {
  return Tavik::Error::make(Component, Domain, 10,
                            "Python As " + conversion + " failed" + whileDecoding(context));
}

// An empty range drops the parentheses as well as the text. For "uint8" without a range the
// message is "value is not in the range of 'uint8'" followed directly by the path.
Tavik::Error P_TavikDecoderErrors::outOfRange(const P_TavikDecoderContext &context,
                                              const std::string &typeName, const std::string &range) {
  return Tavik::Error::make(Component, Domain, 11,
                            "value is not in the range of '" + typeName + "'" +
                                (range.empty() ? "" : " (" + range + ")") + whileDecoding(context));
}

// The text goes into the message without escaping, so a quote or line break inside it shows up as
// it is.
Tavik::Error P_TavikDecoderErrors::malformedEnumerationCase(const P_TavikDecoderContext &context,
                                                            const std::string &text) {
  return Tavik::Error::make(Component, Domain, 20,
                            "malformed enumeration case '" + text + "'" + whileDecoding(context));
}

Tavik::Error P_TavikDecoderErrors::emptyEnumerationCase(const P_TavikDecoderContext &context) {
  return Tavik::Error::make(Component, Domain, 21, "empty enumeration case" + whileDecoding(context));
}

Tavik::Error P_TavikDecoderErrors::unexpectedEnumeration(const P_TavikDecoderContext &context,
                                                         const std::string &got,
                                                         const std::string &expected) {
  return Tavik::Error::make(Component, Domain, 22,
                            "expected enumeration named '" + expected + "', got '" + got + "'" +
                                whileDecoding(context));
}

Tavik::Error P_TavikDecoderErrors::unexpectedStructureFieldName(const P_TavikDecoderContext &context,
                                                                const std::string &structure,
                                                                const std::string &field) {
  return Tavik::Error::make(Component, Domain, 23,
                            "expected field '" + field + "' for structure '" + structure + "'" +
                                whileDecoding(context));
}

Tavik::Error P_TavikDecoderErrors::unhandledAnyType(const P_TavikDecoderContext &context,
                                                    const std::string &pythonTypeName) {
  return Tavik::Error::make(Component, Domain, 23,
                            "unhandled Python type '" + pythonTypeName + "'" + whileDecoding(context));
}

Tavik::Error P_TavikDecoderErrors::unregisteredClubMember(const P_TavikDecoderContext &context,
                                                          const std::string &club,
                                                          const std::string &member) {
  return Tavik::Error::make(Component, Domain, 24,
                            "unregister member '" + member + "' in " + club + whileDecoding(context));
}

// The number comes as text because a Python int has no upper bound, and one too large for any C++
// integer must still be shown in full.
Tavik::Error P_TavikDecoderErrors::enumerationIndexOutOfRange(const P_TavikDecoderContext &context,
                                                              const std::string &number) {
  return Tavik::Error::make(Component, Domain, 25,
                            "enumeration case index " + number + " is not in the range of 'uint8'" +
                                whileDecoding(context));
}

Tavik::Error P_TavikDecoderErrors::expectedConceptKey(const P_TavikDecoderContext &context,
                                                      const std::shared_ptr<Tavik::TypeKey> &keyType) {
  return Tavik::Error::make(Component, Domain, 0,
                            "expected a TypeKey of concept, got '" +
                                Tavik::TypeTextHelper::representation(keyType.get()) + " '" + context.str() +
                                "'.");
}

// Closes with the quoted path itself rather than through whileDecoding, so a change to that ending
// does not reach this message.
Tavik::Error P_TavikDecoderErrors::unexpectedBufferShape(const P_TavikDecoderContext &context) {
  return Tavik::Error::make(Component, Domain, 40,
                            "require a not empty continuous buffer of unsigned byte '" + context.str() +
                                "'.");
}

Tavik::Error P_TavikDecoderErrors::notBase64Encoded(const P_TavikDecoderContext &context) {
  return Tavik::Error::make(Component, Domain, 30, "Not a base64 encoded string" + whileDecoding(context));
}
