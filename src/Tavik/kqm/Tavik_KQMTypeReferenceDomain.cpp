/*
 * Maps a reference domain to its name through a table indexed by the enumerator's number.
 */
#include "Tavik_KQMTypeReferenceDomain.h"

#include "Tavik_StringHelper.h"

namespace Tavik::StringHelper {

std::string str(KQMTypeReferenceDomain value) {
  // Club is 3, so its name stands fourth.
  static const char *const names[] = {"Any",        "Primitive",   "Concept",  "Club",
                                      "AnyConcept", "Enumeration", "Structure"};
  return nameOf(names, static_cast<uint8_t>(value));
}

} // namespace Tavik::StringHelper
