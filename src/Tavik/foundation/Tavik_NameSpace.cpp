/*
 * Spells a name for display, prefixed by its namespace unless that is global or the one it is seen
 * from.
 */
#include "Tavik_NameSpace.h"

namespace Tavik {

std::string NameSpace::representation(const std::string &name) const {
  if (isGlobal()) {
    return name;
  }
  return this->name + "::" + name;
}

std::string NameSpace::representationIn(const NameSpace &other, const std::string &name) const {
  if (other.uuid == uuid) {
    return name;
  }
  return representation(name);
}

} // namespace Tavik
