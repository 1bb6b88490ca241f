/*
 * Prints, orders and hashes qualified names, taking the namespace id as the first criterion and
 * the name as the second.
 */
#include "Tavik_TypeName.h"

#include <functional>
#include <utility>

namespace Tavik {

TypeName::TypeName(std::string name) : _nameSpace(), _name(std::move(name)) {}

TypeName::TypeName(NameSpace nameSpace, std::string name)
    : _nameSpace(std::move(nameSpace)), _name(std::move(name)) {}

std::string TypeName::representation() const {
  // A namespace without a valid id adds no prefix, so the name stands alone.
  if (_nameSpace.uuid.isValid()) {
    return _nameSpace.name + "::" + _name;
  }
  return _name;
}

std::string TypeName::representationIn(const NameSpace &nameSpace) const {
  // Compares ids, so a namespace that merely shares the display name still gets the qualified
  // form.
  if (nameSpace.uuid == _nameSpace.uuid) {
    return _name;
  }
  return representation();
}

bool TypeName::operator<(const TypeName &other) const {
  if (_nameSpace.uuid != other._nameSpace.uuid) {
    return _nameSpace.uuid < other._nameSpace.uuid;
  }
  // std::string compares through char_traits<char>, which orders bytes as unsigned.
  return _name < other._name;
}

bool TypeName::operator==(const TypeName &other) const {
  return _nameSpace.uuid == other._nameSpace.uuid && _name == other._name;
}

// Agrees with operator== by combining the namespace's hash with the name's. std::hash may differ
// between standard libraries, so the result suits in-memory tables but not stored data.
uint64_t TypeName::hash() const {
  const uint64_t seed = _nameSpace.hash();
  const uint64_t h = std::hash<std::string>{}(_name);
  return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace Tavik
