/*
 * Settles a codec argument from Python before any codec is looked up by it.
 */
#include "P_TavikCodecHelper.h"

#include "Tavik_Codec.h"

#include <Python.h>

std::optional<std::string> P_TavikCodecHelper::checkCodecName(const char *name) {
  // Must come first: std::string cannot be built from null.
  if (name == nullptr) {
    return Tavik::Codec::StreamBinary;
  }
  if (name == Tavik::Codec::StreamTokenBinary || name == Tavik::Codec::StreamBinary) {
    return std::string(name);
  }
  // The exception stays pending, so callers must fail on nullopt.
  PyErr_Format(PyExc_ValueError, "codec_name must be 'StreamTokenBinary' or 'StreamBinary', got '%s'.", name);
  return std::nullopt;
}
