#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_NameSpace.h"

#include <cstdint>
#include <string>

namespace Tavik {

// The qualified name of a named type: a namespace and a name inside it.
// Identity, order and hash use the namespace id and the name; the namespace's
// display name only serves the texts.
class TypeName {
public:
  explicit TypeName(std::string name);
  TypeName(NameSpace nameSpace, std::string name);

  const NameSpace &nameSpace() const { return _nameSpace; }
  const std::string &name() const { return _name; }

  std::string representation() const;
  std::string representationIn(const NameSpace &nameSpace) const;

  bool operator<(const TypeName &other) const;
  bool operator==(const TypeName &other) const;
  bool operator!=(const TypeName &other) const { return !(*this == other); }

  uint64_t hash() const;

private:
  NameSpace _nameSpace;
  std::string _name;
};

} // namespace Tavik

template <> struct std::hash<Tavik::TypeName> {
  size_t operator()(const Tavik::TypeName &typeName) const noexcept {
    return static_cast<size_t>(typeName.hash());
  }
};
