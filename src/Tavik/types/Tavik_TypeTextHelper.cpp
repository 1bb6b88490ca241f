/*
 * Writes a type's text for messages piece by piece and stops once the length limit is hit, so that
 * the walk does not grow with the full text. The public functions hand one BoundedText down
 * through the writers and take the result at the end. writeRepresentation recurses through member
 * types, while writeDescription lays out the outermost type and leaves its members to
 * writeRepresentation. The first piece that does not fit fills the text for good; later puts do
 * nothing, so the writers need no check between steps.
 */
#include "Tavik_TypeTextHelper.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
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

#include <memory>
#include <vector>

namespace Tavik::TypeTextHelper {

const std::string Mark = "...";

namespace {

// Takes pieces until MaxLength bytes are held; then it is full and takes no more.
class BoundedText {
public:
  // Set by the first piece that does not fit, not by reaching the limit: a text of exactly 4096
  // bytes is whole and gets no Mark.
  bool full() const { return _cut; }

  void put(std::string_view piece) {
    // Even a piece short enough to fit is refused after a cut, or the result would have a gap
    // instead of being a prefix.
    if (_cut) {
      return;
    }
    if (_text.size() + piece.size() <= MaxLength) {
      _text.append(piece);
      return;
    }
    // The piece is longer than room here, so piece[room], the first byte left out, exists. While
    // that is a continuation byte the cut moves back: with 4095 bytes held, a two-byte character
    // gives room 1, then 0, and nothing is appended.
    size_t room = MaxLength - _text.size();
    // Never end the head inside a UTF-8 sequence.
    while (room > 0 && (static_cast<unsigned char>(piece[room]) & 0xC0) == 0x80) {
      --room;
    }
    _text.append(piece.substr(0, room));
    _cut = true;
  }

  // Moves the text out, so it must be the last call. Mark comes on top of the limit: a cut result
  // has at most 4096 + 3 bytes.
  std::string take() {
    if (_cut) {
      _text += Mark;
    }
    return std::move(_text);
  }

private:
  std::string _text;
  bool _cut = false;
};

// Writes type.representationIn(nameSpace) piece by piece, stopping once the
// text is full; each type writes at least one byte, so a full text ends the
// walk after at most MaxLength types. The recursion is as deep as the type,
// which its factory bounds.
void writeRepresentation(BoundedText &out, const Type &type, const NameSpace &nameSpace);

void writeMembers(BoundedText &out, const std::vector<std::shared_ptr<Type>> &members,
                  std::string_view separator, const NameSpace &nameSpace) {
  for (size_t i = 0; i < members.size() && !out.full(); ++i) {
    if (i > 0) {
      out.put(separator);
    }
    writeRepresentation(out, *members[i], nameSpace);
  }
}

void writeWrapped(BoundedText &out, const std::string &word, const Type &element,
                  const NameSpace &nameSpace) {
  out.put(word);
  out.put("<");
  writeRepresentation(out, element, nameSpace);
  out.put(">");
}

void writeRepresentation(BoundedText &out, const Type &type, const NameSpace &nameSpace) {
  // Keeps the walk bounded: without this, shared members would go on being unfolded although
  // nothing more is kept.
  if (out.full()) {
    return;
  }
  switch (type.typeCode) {
  case TypeCode::Key:
    writeWrapped(out, Lexicon::Key, *static_cast<const TypeKey &>(type).elementType, nameSpace);
    break;
  case TypeCode::Optional:
    writeWrapped(out, Lexicon::Optional, *static_cast<const TypeOptional &>(type).elementType, nameSpace);
    break;
  case TypeCode::Vector:
    writeWrapped(out, Lexicon::Vector, *static_cast<const TypeVector &>(type).elementType, nameSpace);
    break;
  case TypeCode::Set:
    writeWrapped(out, Lexicon::Set, *static_cast<const TypeSet &>(type).elementType, nameSpace);
    break;
  case TypeCode::XArray:
    writeWrapped(out, Lexicon::XArray, *static_cast<const TypeXArray &>(type).elementType, nameSpace);
    break;
  case TypeCode::Map: {
    const auto &map = static_cast<const TypeMap &>(type);
    out.put(Lexicon::Map);
    out.put("<");
    writeRepresentation(out, *map.keyType, nameSpace);
    out.put(", ");
    writeRepresentation(out, *map.elementType, nameSpace);
    out.put(">");
    break;
  }
  case TypeCode::Tuple:
    out.put(Lexicon::Tuple);
    out.put("<");
    writeMembers(out, static_cast<const TypeTuple &>(type).types, ", ", nameSpace);
    out.put(">");
    break;
  case TypeCode::Variant:
    writeMembers(out, static_cast<const TypeVariant &>(type).types, "|", nameSpace);
    break;
  default:
    // Vec and mat hold a primitive; the other kinds write a name.
    out.put(type.representationIn(nameSpace));
  }
}

// A structure writes its fields as seen from nameSpace, then its name, in
// full when qualified.
void writeDescription(BoundedText &out, const Type &type, const NameSpace &nameSpace,
                      bool qualified = false) {
  // A structure nested in a field is written by name only, since its type goes through
  // writeRepresentation.
  switch (type.typeCode) {
  case TypeCode::Variant:
    out.put(Lexicon::Variant);
    out.put("<");
    writeMembers(out, static_cast<const TypeVariant &>(type).types, ", ", nameSpace);
    out.put(">");
    break;
  case TypeCode::Structure: {
    const auto &fields = static_cast<const TypeStructure &>(type).fields();
    out.put("{");
    for (size_t i = 0; i < fields.size() && !out.full(); ++i) {
      out.put(i > 0 ? ", " : "");
      out.put(fields[i]->name());
      out.put(":");
      writeRepresentation(out, *fields[i]->type(), nameSpace);
      // The default's text is built whole before put can cut it, so a full text skips that work.
      if (!out.full()) {
        out.put(StringHelper::defaultValue(fields[i]->defaultValue()));
      }
    }
    out.put("}:");
    out.put(qualified ? type.representation() : type.representationIn(nameSpace));
    break;
  }
  case TypeCode::Enumeration:
  case TypeCode::Concept:
  case TypeCode::Club:
  case TypeCode::AnyConcept: out.put(type.descriptionIn(nameSpace)); break;
  default: writeRepresentation(out, type, nameSpace);
  }
}

} // namespace

std::string representationIn(const Type *type, const NameSpace &nameSpace) {
  if (!type) {
    return "null";
  }
  BoundedText out;
  writeRepresentation(out, *type, nameSpace);
  return out.take();
}

std::string representation(const Type *type) { return representationIn(type, NameSpace::Global()); }

std::string descriptionIn(const Type *type, const NameSpace &nameSpace) {
  if (!type) {
    return "null";
  }
  BoundedText out;
  writeDescription(out, *type, nameSpace);
  return out.take();
}

std::string description(const Type *type) {
  // A null type passes this branch and becomes "null" in descriptionIn.
  if (type && type->typeCode == TypeCode::Structure) {
    // A structure describes its fields in its own namespace.
    BoundedText out;
    // The field types are relative to the structure's namespace but its name is written in full;
    // descriptionIn writes both relative to the namespace it is given.
    writeDescription(out, *type, static_cast<const TypeStructure *>(type)->typeName().nameSpace(), true);
    return out.take();
  }
  return descriptionIn(type, NameSpace::Global());
}

std::string bounded(std::string_view text) {
  // 5000 ASCII bytes come back as the first 4096 plus Mark, 4099 in all; a text of up to 4096
  // bytes comes back unchanged.
  BoundedText out;
  out.put(text);
  return out.take();
}

} // namespace Tavik::TypeTextHelper
