/*
 * Parses the single optional encoded flag of container methods, taking an absent one as true.
 */
#include "P_TavikValueContainer.h"

namespace P_TavikValueContainer {

bool parseEncoded(PyObject *args, PyObject *kwargs, const char *format, bool *encoded) {
  static const char *kws[] = {"encoded", nullptr};
  // The "p" format writes an int, not a bool.
  int flag = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<Kwargs>(kws), &flag)) {
    return false;
  }
  *encoded = flag != 0;
  return true;
}

} // namespace P_TavikValueContainer
