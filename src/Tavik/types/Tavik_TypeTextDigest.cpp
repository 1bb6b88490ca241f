/*
 * Computes the digest of a type's text out of its pieces, so that long texts can be compared
 * without being built. Words and separators are hashed by ofText, member types by representation,
 * and Digest::then appends one digest to another. An instance serves one namespace and remembers,
 * by address, the types it has met; the static description chooses the namespace and makes its own
 * instance where it needs one. The pieces must follow the words, separators and order of the
 * written texts exactly, or the digest is that of another text.
 */
#include "Tavik_TypeTextDigest.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_Value.h"

#include <limits>
#include <vector>

namespace Tavik {

namespace {

constexpr uint64_t TypeTextDigestModulus = (uint64_t(1) << 61) - 1;
constexpr uint64_t TypeTextDigestBase1 = 1000003;
constexpr uint64_t TypeTextDigestBase2 = 0x5bd1e995;

// Both factors must be below the modulus. As 2^61 leaves remainder 1, the bits from 61 up are
// simply added to the low 61: 2^60 * 4 = 2^62 gives 0 + 2 = 2. The sum stays below twice the
// modulus, so one subtraction reduces it.
uint64_t typeTextDigestMultiply(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  uint64_t folded =
      static_cast<uint64_t>(product & TypeTextDigestModulus) + static_cast<uint64_t>(product >> 61);
  return folded >= TypeTextDigestModulus ? folded - TypeTextDigestModulus : folded;
}

uint64_t typeTextDigestAdd(uint64_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum >= TypeTextDigestModulus ? sum - TypeTextDigestModulus : sum;
}

// Pieces of a text joined in order.
TypeTextDigest::Digest typeTextDigestJoin(const std::vector<TypeTextDigest::Digest> &pieces) {
  // The empty text's digest (length 0, hashes 0, powers 1) changes nothing it is joined to, so it
  // is both the start and the result for no pieces.
  TypeTextDigest::Digest out;
  for (const auto &piece : pieces) {
    out = out.then(piece);
  }
  return out;
}

} // namespace

TypeTextDigest::Digest TypeTextDigest::Digest::then(const Digest &other) const {
  Digest out;
  // Tested by subtraction, since the sum itself could wrap.
  out.length = length > std::numeric_limits<uint64_t>::max() - other.length
                   ? std::numeric_limits<uint64_t>::max()
                   : length + other.length;
  // Shifts this hash past other's bytes, then adds other's: "a" then "b" gives 98 * 1000003 + 99 =
  // 98000393, the same as ofText("ab").
  out.hash1 = typeTextDigestAdd(typeTextDigestMultiply(hash1, other.power1), other.hash1);
  out.power1 = typeTextDigestMultiply(power1, other.power1);
  out.hash2 = typeTextDigestAdd(typeTextDigestMultiply(hash2, other.power2), other.hash2);
  out.power2 = typeTextDigestMultiply(power2, other.power2);
  return out;
}

TypeTextDigest::Digest TypeTextDigest::ofText(std::string_view text) {
  Digest out;
  out.length = text.size();
  for (const char c : text) {
    // Runs from 1 to 256, so that a leading zero byte changes the hash too; the cast comes first
    // because a plain char may be negative.
    const uint64_t byte = static_cast<unsigned char>(c) + 1;
    out.hash1 = typeTextDigestAdd(typeTextDigestMultiply(out.hash1, TypeTextDigestBase1), byte);
    out.power1 = typeTextDigestMultiply(out.power1, TypeTextDigestBase1);
    out.hash2 = typeTextDigestAdd(typeTextDigestMultiply(out.hash2, TypeTextDigestBase2), byte);
    out.power2 = typeTextDigestMultiply(out.power2, TypeTextDigestBase2);
  }
  return out;
}

// The texts below are those of the types' representationIn; the recursion is
// as deep as the type, which its factory bounds.
TypeTextDigest::Digest TypeTextDigest::representation(const Type &type) {
  // The key is the address, so the types must outlive this object, and equal types held as
  // separate objects are each worked out. Without the lookup, shared members would be walked again
  // at every use.
  if (const auto found = _known.find(&type); found != _known.end()) {
    return found->second;
  }
  const auto wrapped = [&](const std::string &word, const std::shared_ptr<Type> &element) {
    return typeTextDigestJoin({ofText(word + "<"), representation(*element), ofText(">")});
  };
  // Separators stand only between members, so n members give 2n - 1 pieces; none give the empty
  // digest.
  const auto list = [&](const std::vector<std::shared_ptr<Type>> &members, std::string_view separator) {
    std::vector<Digest> pieces;
    pieces.reserve(2 * members.size());
    for (size_t i = 0; i < members.size(); ++i) {
      if (i > 0) {
        pieces.push_back(ofText(separator));
      }
      pieces.push_back(representation(*members[i]));
    }
    return typeTextDigestJoin(pieces);
  };
  Digest digest;
  switch (type.typeCode) {
  case TypeCode::Key: digest = wrapped(Lexicon::Key, static_cast<const TypeKey &>(type).elementType); break;
  case TypeCode::Optional:
    digest = wrapped(Lexicon::Optional, static_cast<const TypeOptional &>(type).elementType);
    break;
  case TypeCode::Vector:
    digest = wrapped(Lexicon::Vector, static_cast<const TypeVector &>(type).elementType);
    break;
  case TypeCode::Set: digest = wrapped(Lexicon::Set, static_cast<const TypeSet &>(type).elementType); break;
  case TypeCode::XArray:
    digest = wrapped(Lexicon::XArray, static_cast<const TypeXArray &>(type).elementType);
    break;
  case TypeCode::Map: {
    const auto &map = static_cast<const TypeMap &>(type);
    digest = typeTextDigestJoin({ofText(Lexicon::Map + "<"), representation(*map.keyType), ofText(", "),
                                 representation(*map.elementType), ofText(">")});
    break;
  }
  case TypeCode::Vec: {
    const auto &vec = static_cast<const TypeVec &>(type);
    digest = typeTextDigestJoin({ofText(Lexicon::Vec + "<"), representation(*vec.elementType),
                                 ofText(", " + std::to_string(vec.size) + ">")});
    break;
  }
  case TypeCode::Mat: {
    const auto &mat = static_cast<const TypeMat &>(type);
    digest = typeTextDigestJoin(
        {ofText(Lexicon::Mat + "<"), representation(*mat.elementType),
         ofText(", " + std::to_string(mat.columns) + ", " + std::to_string(mat.rows) + ">")});
    break;
  }
  case TypeCode::Tuple:
    digest = typeTextDigestJoin(
        {ofText(Lexicon::Tuple + "<"), list(static_cast<const TypeTuple &>(type).types, ", "), ofText(">")});
    break;
  // Written without a word or brackets, unlike in description.
  case TypeCode::Variant: digest = list(static_cast<const TypeVariant &>(type).types, "|"); break;
  // A structure lands here too, so its fields are not entered.
  default:
    // Types without members write a name.
    digest = ofText(type.representationIn(_nameSpace));
  }
  _known.emplace(&type, digest);
  return digest;
}

TypeTextDigest::Digest TypeTextDigest::description(const Type &type) {
  switch (type.typeCode) {
  case TypeCode::Variant: {
    // One instance for all members, so that a sub-member they share is digested once.
    TypeTextDigest global(NameSpace::Global());
    std::vector<Digest> pieces{ofText(Lexicon::Variant + "<")};
    const auto &members = static_cast<const TypeVariant &>(type).types;
    for (size_t i = 0; i < members.size(); ++i) {
      if (i > 0) {
        pieces.push_back(ofText(", "));
      }
      pieces.push_back(global.representation(*members[i]));
    }
    pieces.push_back(ofText(">"));
    return typeTextDigestJoin(pieces);
  }
  case TypeCode::Structure: {
    const auto &structure = static_cast<const TypeStructure &>(type);
    // Field types are seen from the structure's own namespace, while the name that closes the text
    // is written by the type name itself.
    TypeTextDigest own(structure.typeName().nameSpace());
    std::vector<Digest> pieces{ofText("{")};
    const auto &fields = structure.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      pieces.push_back(ofText((i > 0 ? ", " : "") + fields[i]->name() + ":"));
      pieces.push_back(own.representation(*fields[i]->type()));
      // Unlike the types, a default has its text built whole before it is hashed.
      pieces.push_back(ofText(StringHelper::defaultValue(fields[i]->defaultValue())));
    }
    pieces.push_back(ofText("}:" + structure.typeName().representation()));
    return typeTextDigestJoin(pieces);
  }
  case TypeCode::Enumeration: return ofText(type.description());
  default: {
    TypeTextDigest global(NameSpace::Global());
    return global.representation(type);
  }
  }
}

} // namespace Tavik
