/*
 * Compares a registered definition with one given under the same name and words the result for an
 * error message. Structures and enumerations are matched by member name: removals and changes are
 * gathered in registered order, then additions in given order, then at most one text about the
 * order of the shared members. `sentence` joins these texts, and an empty result means that no
 * difference was found. `ofTypes` picks the comparison when both types exist; the create
 * operations call the others directly with parts that aren't a type yet. Long values and lists are
 * shortened so that the message stays readable.
 */
#include "Tavik_DefinitionsDifference.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_Value.h"
#include "Tavik_ValueMat.h"

#include <algorithm>
#include <cstddef>
#include <map>

namespace Tavik {

namespace {

// Types outside the four user kinds have no kind word here and are named by their own
// representation.
std::string kindWordOf(const Type &type) {
  switch (type.typeCode) {
  case TypeCode::Concept: return Lexicon::Concept;
  case TypeCode::Club: return Lexicon::Club;
  case TypeCode::Enumeration: return Lexicon::Enumeration;
  case TypeCode::Structure: return Lexicon::Structure;
  default: return type.representation();
  }
}

// Whether a default is a mat of zeros only.
bool zeroMat(const Value &value) {
  // The type code must be tested before the cast below.
  if (value.typeCode() != TypeCode::Mat)
    return false;
  const auto &mat = static_cast<const ValueMat &>(value);
  for (uint64_t i = 0; i < mat.size(); ++i) {
    const auto element = mat.at(i);
    // Each element is compared with a newly created value of its own type, so the loop needs no
    // case for each element type. A mat without elements would count as zero.
    if (!element->equal(Value::create(element->type())))
      return false;
  }
  return true;
}

// A default as the refusal shows it: a large one by its size, so that the
// text stays short whatever the default holds.
std::string defaultText(const TypeStructureField &field) {
  const auto &value = field.defaultValue();
  if (!value)
    return "none (its type's default)";
  // The footprint is tested before `representation()` is called, so the text of a large default is
  // never built just to be cut.
  if (field.defaultFootprint() > 4096)
    return "a default holding " + std::to_string(field.defaultFootprint()) + " bytes";
  std::string text = value->representation();
  if (text.size() > 240) {
    // Cut at the start of a character, never inside one.
    std::size_t end = 240;
    // In UTF-8 a byte of the form 10xxxxxx continues a character. If a three-byte character fills
    // positions 239 to 241, position 240 is a continuation byte, so `end` steps back to 239, the
    // lead byte, and the whole character is dropped. `text[240]` exists because the size is above
    // 240.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    text = text.substr(0, end) + "...";
  }
  return text;
}

// A field added or removed as the refusal shows it: name:type, and its
// default as defaultText shows it.
std::string fieldText(const TypeStructureField &field) {
  std::string text = field.name() + ":" + field.type()->representation();
  if (field.defaultValue())
    text += "=" + defaultText(field);
  return text;
}

// At most this many differences, and names in an order, are listed, then
// how many more there are.
constexpr std::size_t ListedDifferences = 12;

std::vector<std::string> firstListed(const std::vector<std::string> &texts) {
  // The `min` keeps the end iterator inside a shorter vector. Fifteen texts give twelve plus "3
  // more"; exactly twelve are listed without an addition.
  std::vector<std::string> listed(texts.begin(),
                                  texts.begin() + std::ptrdiff_t(std::min(texts.size(), ListedDifferences)));
  if (texts.size() > listed.size())
    listed.push_back(std::to_string(texts.size() - listed.size()) + " more");
  return listed;
}

std::string orderText(const std::string &what, const std::vector<std::string> &registered,
                      const std::vector<std::string> &given) {
  return what + " in another order: registered " + StringHelper::join(firstListed(registered), ", ") +
         ", given " + StringHelper::join(firstListed(given), ", ");
}

std::string sentence(const std::string &kind, const std::vector<std::string> &differences) {
  // An empty result is how the callers learn that nothing differs, so no framing words may be
  // added in this case.
  if (differences.empty())
    return std::string();
  return "The " + kind +
         " given differs from the one registered: " + StringHelper::join(firstListed(differences), "; ") +
         ".";
}

} // namespace

// Fields are matched by name, so a renamed field appears as one removed and one added.
// Documentation isn't compared: a change there alone gives an empty result.
std::string
DefinitionsDifference::ofStructure(const TypeStructure &registered,
                                   const std::vector<std::shared_ptr<TypeStructureField>> &given) {
  std::vector<std::string> differences;
  // The raw pointers stay valid because `given` owns the fields for the whole call.
  std::map<std::string, const TypeStructureField *> givenByName;
  for (const auto &field : given)
    givenByName.emplace(field->name(), field.get());
  std::vector<std::string> kept;
  for (const auto &field : registered.fields()) {
    auto found = givenByName.find(field->name());
    if (found == givenByName.end()) {
      differences.push_back("field " + fieldText(*field) + " removed");
      continue;
    }
    // Recorded before type and default are compared, so that a retyped field still takes part in
    // the order comparison.
    kept.push_back(field->name());
    const TypeStructureField &other = *found->second;
    // Types are compared by id, since two definitions can share a name. The text below handles
    // that case separately; otherwise it would read as a retyping from a name to the same name. A
    // retyped field skips the default comparison, as its defaults belong to different types.
    if (field->type()->runtimeId != other.type()->runtimeId) {
      const std::string mine = field->type()->representation(), theirs = other.type()->representation();
      differences.push_back(mine == theirs
                                ? "field " + field->name() + "'s type " + mine +
                                      " is another definition of that name"
                                : "field " + field->name() + " retyped from " + mine + " to " + theirs);
      continue;
    }
    const auto &mine = field->defaultValue(), &theirs = other.defaultValue();
    // Equal means both absent or both present with equal values. A default that is spelled out
    // differs from an absent one, even if it equals the type's own default.
    const bool same = (!mine && !theirs) || (mine && theirs && mine->equal(theirs));
    if (same)
      continue;
    std::string text = "field " + field->name() + "'s default differs: registered " + defaultText(*field) +
                       ", given " + defaultText(other);
    // The hint is added only when the registered field has no default and the given one is an
    // all-zero mat, not the other way round.
    if (!mine && theirs && zeroMat(*theirs))
      text += " (earlier builds read an all-zero mat default as the mat's identity and registered no "
              "default, so a registry they made from this source reads the field as the identity: leave "
              "the default out to take the registered structure)";
    differences.push_back(std::move(text));
  }
  // Used as a set; the mapped value is never read.
  std::map<std::string, bool> registeredNames;
  for (const auto &field : registered.fields())
    registeredNames.emplace(field->name(), true);
  std::vector<std::string> givenKept;
  for (const auto &field : given) {
    if (registeredNames.count(field->name()) == 0)
      differences.push_back("field " + fieldText(*field) + " added");
    else
      givenKept.push_back(field->name());
  }
  // Both lists contain only shared names, so additions and removals don't count as reordering.
  // Registered a, b, c and given a, c, d leave a, c on both sides: no order text. Given c, a, d
  // leaves a, c against c, a, which is reported.
  if (kept != givenKept)
    differences.push_back(orderText("fields", kept, givenKept));
  return sentence(Lexicon::Structure, differences);
}

// Cases are compared by name and order only; a change in a case's documentation gives no
// difference.
std::string
DefinitionsDifference::ofEnumeration(const TypeEnumeration &registered,
                                     const std::vector<std::shared_ptr<TypeEnumerationCase>> &given) {
  std::vector<std::string> differences;
  // Both name sets are complete before the loops start, since each loop asks about the other side.
  std::map<std::string, bool> givenNames, registeredNames;
  for (const auto &c : given)
    givenNames.emplace(c->name(), true);
  for (const auto &c : registered.cases())
    registeredNames.emplace(c->name(), true);
  std::vector<std::string> kept, givenKept;
  for (const auto &c : registered.cases()) {
    if (givenNames.count(c->name()) == 0)
      differences.push_back("case " + c->name() + " removed");
    else
      kept.push_back(c->name());
  }
  for (const auto &c : given) {
    if (registeredNames.count(c->name()) == 0)
      differences.push_back("case " + c->name() + " added");
    else
      givenKept.push_back(c->name());
  }
  // As for fields, only shared cases are compared: registered x, y, z and given z, x yield "y
  // removed" and then an order text for x, z against z, x.
  if (kept != givenKept)
    differences.push_back(orderText("cases", kept, givenKept));
  return sentence(Lexicon::Enumeration, differences);
}

std::string DefinitionsDifference::ofConcept(const TypeConcept &registered,
                                             const std::shared_ptr<TypeConcept> &givenParent) {
  const auto &mine = registered.parent();
  // Parents are compared by id, so two objects for the same concept count as equal. Two null
  // parents are equal too: both concepts are roots.
  const bool same =
      (!mine && !givenParent) || (mine && givenParent && mine->runtimeId == givenParent->runtimeId);
  if (same)
    return std::string();
  return sentence(Lexicon::Concept,
                  {"parent differs: registered " + (mine ? mine->representation() : std::string("none")) +
                   ", given " + (givenParent ? givenParent->representation() : std::string("none"))});
}

// The comparison is on the words, so `givenKind` has to be spelled as `kindWordOf` returns it.
// Equal kinds give an empty text, which the callback in `createClub` relies on.
std::string DefinitionsDifference::ofKinds(const Type &registered, const std::string &givenKind) {
  const std::string kind = kindWordOf(registered);
  if (kind == givenKind)
    return std::string();
  return "It is registered as a " + kind + " and given as a " + givenKind + ".";
}

std::string DefinitionsDifference::ofTypes(const Type &registered, const Type &given) {
  // Different kinds end here, which is what makes the casts of both arguments in the switch valid.
  if (registered.typeCode != given.typeCode)
    return ofKinds(registered, kindWordOf(given));
  switch (given.typeCode) {
  case TypeCode::Structure:
    return ofStructure(static_cast<const TypeStructure &>(registered),
                       static_cast<const TypeStructure &>(given).fields());
  case TypeCode::Enumeration:
    return ofEnumeration(static_cast<const TypeEnumeration &>(registered),
                         static_cast<const TypeEnumeration &>(given).cases());
  case TypeCode::Concept:
    return ofConcept(static_cast<const TypeConcept &>(registered),
                     static_cast<const TypeConcept &>(given).parent());
  // Clubs and the remaining types have no contents that are compared here, so two of the same kind
  // give an empty text.
  default: return std::string();
  }
}

} // namespace Tavik
