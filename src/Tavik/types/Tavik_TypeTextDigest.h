#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_NameSpace.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Tavik {

class Type;

// The digest of a type's text (representationIn, description) worked out from
// the digests of its member types, without building the text: a text grows
// exponentially with depth when members share sub-members (a variant of
// vector<V> and optional<V>, level after level), while its digest costs one
// step per distinct type object. Equal texts give equal digests; unequal
// texts give equal digests only by a collision of two 61-bit hashes.
class TypeTextDigest {
public:
  struct Digest {
    // The text's length, held at UINT64_MAX once it passes it.
    uint64_t length = 0;
    // Two polynomial hashes modulo 2^61 - 1, and their bases raised to the length.
    uint64_t hash1 = 0;
    uint64_t power1 = 1;
    uint64_t hash2 = 0;
    uint64_t power2 = 1;

    bool operator==(const Digest &other) const {
      return length == other.length && hash1 == other.hash1 && hash2 == other.hash2;
    }
    // The digest of this text followed by other's.
    Digest then(const Digest &other) const;
  };

  // Digests of texts as written inside nameSpace; remembers each type it met.
  explicit TypeTextDigest(const NameSpace &nameSpace) : _nameSpace(nameSpace) {}

  static Digest ofText(std::string_view text);
  // Of type.representationIn(nameSpace).
  Digest representation(const Type &type);
  // Of type.description(), whatever the namespace given.
  static Digest description(const Type &type);

private:
  NameSpace _nameSpace;
  std::unordered_map<const Type *, Digest> _known;
};

} // namespace Tavik
