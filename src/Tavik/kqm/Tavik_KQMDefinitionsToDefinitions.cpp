/*
 * Builds runtime type definitions from a KQM model: each concept, club, enumeration, structure and
 * attachment of the model is created in one Definitions object. A converter made for a single run
 * keeps a table from type name to runtime type, and every later step looks names up there, so a
 * type must be entered before something refers to it. Field defaults arrive as literal trees and
 * are turned into values by recursion over the field's type. Defaults that say no more than the
 * type itself are dropped unless the model marks them as stored. The ids of the created types can
 * be written back into the model once the whole run has succeeded.
 */
#include "Tavik_KQMDefinitionsToDefinitions.h"

#include "Tavik_Attachment.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_HashMD5.h"
#include "Tavik_KQMConvertErrors.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDependency.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_NumericParser.h"
#include "Tavik_NumericParserErrors.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamHasher.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueDefaults.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueWalk.h"
#include "Tavik_ValueXArray.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <map>
#include <set>
#include <unordered_map>

namespace Tavik {

const std::string KQMDefinitionsToDefinitions::Component = "Tavik.KQMDefinitionsToDefinitions";

namespace {

using TypePtr = std::shared_ptr<Type>;
using ValuePtr = std::shared_ptr<Value>;
using LiteralPtr = std::shared_ptr<KQMLiteral>;

// The integer forms the number parser reads, but whole: blanks, one sign,
// digits, and nothing after them. The parser alone would read "12abc" as 12
// and "1.5" as 1.
bool isWholeInteger(const std::string &text) {
  size_t i = 0;
  // The range from tab to carriage return covers character codes 9 to 13, which with the space are
  // the blanks of the classic locale. Testing the characters directly keeps the result independent
  // of the process locale.
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
    ++i;
  }
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  // Marks where the digits must begin, so that a text without one is refused. For " -12" the blank
  // and the sign move i to 2 and the digits move it to 4, the size, so the text passes. For "+" i
  // stays at 1, equal to digits, and the text fails. Sign and range are not judged here.
  const size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    ++i;
  }
  return i > digits && i == text.size();
}

// Whether the number parser, which reads like strtod in the classic locale,
// takes the whole text: it would read "1.5abc" as 1.5.
bool isWholeReal(const std::string &text) {
  // Made once, on the first call, and kept for the life of the process. A fixed "C" locale makes
  // the point the decimal sign whatever locale the process has set; if it cannot be made, every
  // text is refused.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  // An empty text needs its own refusal: strtod_l would convert nothing and leave end at the
  // start, which for size 0 is also the end, so the comparison below would accept it.
  if (locale == locale_t(nullptr) || text.empty()) {
    return false;
  }
  // strtod_l sets errno when a number is out of range, as for "1e999", and the caller should not
  // notice this probe. Such a text still counts as whole, since only the place where reading
  // stopped matters here.
  const int savedErrno = errno;
  char *end = nullptr;
  strtod_l(text.c_str(), &end, locale);
  errno = savedErrno;
  // A NUL byte inside the text stops the reading early while size() counts on past it, so such a
  // text is refused, as are trailing blanks.
  return end == text.c_str() + text.size();
}

// Run over the model's five top-level lists before anything is made, which lets the later loops
// dereference their elements without a test. Lists inside an element, such as a club's members or
// a structure's fields, are checked where they are walked.
template <class E> void checkConvertedElements(const std::vector<std::shared_ptr<E>> &list) {
  for (const auto &element : list) {
    if (!element) {
      throw ContainerErrors::unexpectedNullValue(KQMDefinitionsToDefinitions::Component, "convert");
    }
  }
}

// One object serves one conversion. The name table, the place of the current default, the budget
// of stored defaults and the list of made ids all build up during convert(), so it is meant to be
// called once per object.
class Converter {
public:
  explicit Converter(std::shared_ptr<const KQMDefinitions> model)
      : _model(std::move(model)), _definitions(Definitions::make()) {}

  // The runtime id field of each model definition converted, with the id of
  // the type made from it.
  const std::vector<std::pair<UUId *, UUId>> &made() const { return _made; }

  std::shared_ptr<Definitions> convert() {
    checkConvertedElements(_model->concepts);
    checkConvertedElements(_model->clubs);
    checkConvertedElements(_model->enumerations);
    checkConvertedElements(_model->structures);
    checkConvertedElements(_model->attachments);
    // The order from here on follows what each kind may name: concepts name other concepts, clubs
    // name concepts, fields may name any kind entered before them, and attachments may name all of
    // these. Moving a step ahead of one it relies on makes registeredType raise unknownTypeName.
    registerPrimitives();
    convertConcepts();
    for (const auto &club : _model->clubs) {
      record(club->runtimeId, convertClub(*club));
    }
    for (const auto &enumeration : _model->enumerations) {
      record(enumeration->runtimeId, convertEnumeration(*enumeration));
    }
    convertStructures();
    for (const auto &attachment : _model->attachments) {
      record(attachment->runtimeId, convertAttachment(*attachment));
    }
    return _definitions;
  }

private:
  // Where a default being converted sits: the seed of its xarray position ids.
  struct FieldPlace {
    // Both pointers are borrowed from the structure and field being converted. convertField sets
    // them before it converts any literal; convertItem and itemPosition then dereference them
    // without a test.
    const TypeName *structure = nullptr;
    const std::string *field = nullptr;
    // For a field of type vector of xarray, the third element of the second xarray sits at {1, 2}.
    // An optional adds no index, since it passes its literal on unchanged, while a map adds two:
    // the entry, then 0 for its key or 1 for its value.
    std::vector<uint64_t> path; // item indexes from the field's literal down
  };

  // emplace leaves an existing entry as it is, so the first type entered under a name is the one
  // that lookups find.
  void enter(const TypeName &typeName, const TypePtr &type) { _names.emplace(typeName, type); }

  // Only the address of the model's id field is kept; nothing is written through it here. It
  // points into an object of the model, which _model holds for as long as this converter lives.
  void record(UUId &field, const UUId &runtimeId) { _made.emplace_back(&field, runtimeId); }

  void registerPrimitives() {
    const std::vector<std::shared_ptr<TypePrimitive>> primitives = {
        TypeVoid::Instance(),   TypeBool::Instance(),     TypeUInt8::Instance(), TypeUInt16::Instance(),
        TypeUInt32::Instance(), TypeUInt64::Instance(),   TypeInt8::Instance(),  TypeInt16::Instance(),
        TypeInt32::Instance(),  TypeInt64::Instance(),    TypeFloat::Instance(), TypeDouble::Instance(),
        TypeBlobId::Instance(), TypeCommitId::Instance(), TypeUUId::Instance(),  TypeString::Instance(),
        TypeBlob::Instance()};
    // Attachments are left out of the sum because they are never entered in the table: no type
    // reference is resolved to one.
    _names.reserve(primitives.size() + _model->concepts.size() + _model->clubs.size() +
                   _model->enumerations.size() + _model->structures.size());
    for (const auto &primitive : primitives) {
      enter(primitive->typeName, primitive);
    }
  }

  void convertConcepts() {
    // A model read from outside may name a parent it does not hold: the
    // parent-first order has no place for it.
    std::set<TypeName> concepts;
    // All names are gathered before any parent is looked up, so a child may stand before its
    // parent in the model. With B, whose parent is A, listed ahead of A, the set already holds
    // both when B is checked.
    for (const auto &concept_ : _model->concepts) {
      concepts.insert(concept_->typeName);
    }
    for (const auto &concept_ : _model->concepts) {
      if (concept_->parent && concepts.count(concept_->parent->typeName) == 0) {
        throw KQMErrors::unknownParent(KQMDefinitionsToDefinitions::Component, "convertConcepts",
                                       concept_->typeName.representation(),
                                       concept_->parent->typeName.representation());
      }
    }
    // Each parent must have been entered when its child is converted, as convertConcept looks it
    // up in the name table. The model's own order does not promise that, so the sorted order is
    // walked instead.
    for (const auto &concept_ : KQMConceptDependency(_model).sorted()) {
      record(concept_->runtimeId, convertConcept(*concept_));
    }
  }

  UUId convertConcept(const KQMConcept &concept_) {
    // Stays null for a concept without a parent, which is a valid case and is passed on as such.
    std::shared_ptr<TypeConcept> parent;
    if (concept_.parent) {
      parent = TypeConcept::cast(registeredType(concept_.parent->typeName));
    }
    auto created = _definitions->createConcept(concept_.typeName.nameSpace(), concept_.typeName.name(),
                                               parent, concept_.documentation);
    enter(concept_.typeName, created);
    return created->runtimeId;
  }

  UUId convertClub(const KQMClub &club) {
    auto created =
        _definitions->createClub(club.typeName.nameSpace(), club.typeName.name(), club.documentation);
    enter(club.typeName, created);
    // Members are resolved through the name table, not by the pointers the model holds, so the
    // membership joins the runtime concept created earlier. A member name that was not entered
    // raises unknownTypeName, after the club itself has been created.
    for (const auto &member : club.members) {
      if (!member) {
        throw ContainerErrors::unexpectedNullValue(KQMDefinitionsToDefinitions::Component, "convertClub");
      }
      _definitions->createMembership(created, TypeConcept::cast(registeredType(member->typeName)));
    }
    return created->runtimeId;
  }

  UUId convertEnumeration(const KQMEnumeration &enumeration) {
    auto descriptor = TypeEnumerationDescriptor::make(enumeration.typeName.name(), enumeration.documentation);
    // The descriptor is filled completely before the enumeration is created from it, with the
    // cases added in the model's order. A null case ends the conversion before the enumeration
    // exists.
    for (const auto &enumerationCase : enumeration.cases) {
      if (!enumerationCase) {
        throw ContainerErrors::unexpectedNullValue(KQMDefinitionsToDefinitions::Component,
                                                   "convertEnumeration");
      }
      descriptor->addCase(enumerationCase->name, enumerationCase->documentation);
    }
    auto created = _definitions->createEnumeration(enumeration.typeName.nameSpace(), descriptor);
    enter(enumeration.typeName, created);
    return created->runtimeId;
  }

  void convertStructures() {
    // A structure is entered only once it has been created, so its fields can refer to structures
    // converted before it and to no others. The dependency order supplies that; walking the
    // model's own list would make a forward reference raise unknownTypeName.
    for (const auto &structure : KQMStructureDependency(_model).sorted()) {
      record(structure->runtimeId, convertStructure(*structure));
    }
  }

  UUId convertStructure(const KQMStructure &structure) {
    auto descriptor = TypeStructureDescriptor::make(structure.typeName.name(), structure.documentation);
    for (const auto &field : structure.fields) {
      if (!field) {
        throw ContainerErrors::unexpectedNullValue(KQMDefinitionsToDefinitions::Component,
                                                   "convertStructure");
      }
      convertField(structure.typeName, *field, *descriptor);
    }
    auto created = _definitions->createStructure(structure.typeName.nameSpace(), descriptor);
    enter(structure.typeName, created);
    return created->runtimeId;
  }

  // The type comes first because it decides how the literal is read. The result is then one of
  // three: a marked default is always stored, made from the type if the literal was None; an
  // unmarked one that isTypeDefault accepts is dropped; any other value is stored as given. An
  // unmarked None literal leaves the field without a default of its own.
  void convertField(const TypeName &structure, const KQMStructureField &field,
                    TypeStructureDescriptor &descriptor) {
    TypePtr type = convertType(field.type);
    // Replaced whole for each field, so every default starts with an empty path and index paths
    // are counted from its own literal.
    _place = FieldPlace{&structure, &field.name, {}};
    // Set only around the conversion of this literal. convertItem reads it at any depth, so the
    // mark covers every nested item of the default and must not reach the next field.
    _inTypeDefault = field.storedTypeDefault;
    ValuePtr value = convertDefaultValue(type, field.defaultValue);
    _inTypeDefault = false;
    if (field.storedTypeDefault) {
      // A None literal stands for the type's default, which the model names
      // by the mark alone (and for the default of a kind that literals do not
      // write): no byte pays for it, so the conversion's budget takes it first.
      if (!value) {
        _defaults.take(*type, type->footprint, KQMDefinitionsToDefinitions::Component, "convertField");
        // Made once, in place: the field keeps it as it is.
        descriptor.addFieldTaking(field.name, type, Value::create(type), field.documentation);
        return;
      }
    } else if (value && KQMDefinitionsToDefinitions::isTypeDefault(value, type)) {
      value.reset();
    }
    // The stored defaults of one conversion hold no more in all than one
    // default may.
    if (value) {
      // The footprint must be read before the move below, which leaves value empty. Both branches
      // draw on the same _defaults, so the sum runs across all fields of all structures in this
      // conversion.
      _defaults.take(*type, ValueDefaults::footprint(*value), KQMDefinitionsToDefinitions::Component,
                     "convertField");
    }
    // The value was made for this field alone: the field keeps it, uncopied.
    descriptor.addFieldTaking(field.name, type, std::move(value), field.documentation);
  }

  UUId convertAttachment(const KQMAttachment &attachment) {
    // The key type is dereferenced on the way into convertTypeReference, so it is tested here. The
    // document type is handed on as a pointer, and convertType does its own null check.
    if (!attachment.keyType) {
      throw ContainerErrors::unexpectedNullValue(KQMDefinitionsToDefinitions::Component, "convertAttachment");
    }
    TypePtr keyType = convertTypeReference(*attachment.keyType);
    TypePtr documentType = convertType(attachment.documentType);
    return _definitions
        ->createAttachment(attachment.typeName.nameSpace(), attachment.typeName.name(), keyType, documentType,
                           attachment.documentation)
        ->runtimeId;
  }

  TypePtr registeredType(const TypeName &typeName) const {
    auto found = _names.find(typeName);
    if (found == _names.end()) {
      throw TypeErrors::unknownTypeName(KQMDefinitionsToDefinitions::Component, "registeredType", typeName);
    }
    return found->second;
  }

  // ---- types ------------------------------------------------------------------

  TypePtr convertType(const std::shared_ptr<KQMType> &type) {
    if (!type) {
      throw ContainerErrors::unexpectedNullValue(KQMDefinitionsToDefinitions::Component, "convertType");
    }
    if (auto t = std::dynamic_pointer_cast<KQMTypeReference>(type)) {
      return convertTypeReference(*t);
    }
    if (auto t = std::dynamic_pointer_cast<KQMTypeKey>(type)) {
      return TypeKey::make(convertTypeReference(*t->elementType));
    }
    if (auto t = std::dynamic_pointer_cast<KQMTypeVec>(type)) {
      // A model may come from outside: its vecs and mats are bound as the
      // type readers bind theirs, before any value of them is made.
      TypeReader::checkDimension(t->size, KQMDefinitionsToDefinitions::Component, "convertType");
      return TypeVec::make(convertType(t->elementType), t->size);
    }
    if (auto t = std::dynamic_pointer_cast<KQMTypeMat>(type)) {
      // Each dimension is bound by itself and then the pair, because two dimensions within the
      // bound can still multiply to more elements than are allowed.
      TypeReader::checkMatDimensions(
          TypeReader::checkDimension(t->columns, KQMDefinitionsToDefinitions::Component, "convertType"),
          TypeReader::checkDimension(t->rows, KQMDefinitionsToDefinitions::Component, "convertType"),
          KQMDefinitionsToDefinitions::Component, "convertType");
      return TypeMat::make(convertType(t->elementType), t->columns, t->rows);
    }
    if (auto t = std::dynamic_pointer_cast<KQMTypeTuple>(type)) {
      return TypeTuple::make(convertTypes(t->types));
    }
    if (auto t = std::dynamic_pointer_cast<KQMTypeOptional>(type)) {
      return TypeOptional::make(convertType(t->elementType));
    }
    if (auto t = std::dynamic_pointer_cast<KQMTypeVector>(type)) {
      return TypeVector::make(convertType(t->elementType));
    }
    if (auto t = std::dynamic_pointer_cast<KQMTypeSet>(type)) {
      return TypeSet::make(convertType(t->elementType));
    }
    if (auto t = std::dynamic_pointer_cast<KQMTypeMap>(type)) {
      // Converted in a statement of its own, so an error in the key type is raised ahead of one in
      // the element type. As two arguments of one call, their order would be left open by the
      // language.
      TypePtr keyType = convertType(t->keyType);
      return TypeMap::make(keyType, convertType(t->elementType));
    }
    if (auto t = std::dynamic_pointer_cast<KQMTypeVariant>(type)) {
      return TypeVariant::make(convertTypes(t->types));
    }
    if (auto t = std::dynamic_pointer_cast<KQMTypeXArray>(type)) {
      return TypeXArray::make(convertType(t->elementType));
    }
    throw KQMConvertErrors::unsupportedType(KQMDefinitionsToDefinitions::Component, "convertType",
                                            type->representation());
  }

  std::vector<TypePtr> convertTypes(const std::vector<std::shared_ptr<KQMType>> &types) {
    std::vector<TypePtr> result;
    result.reserve(types.size());
    for (const auto &type : types) {
      result.push_back(convertType(type));
    }
    return result;
  }

  // The two open domains have shared instances and no entry in the name table. The other five
  // share one lookup by type name, primitives included, since registerPrimitives entered them
  // first.
  TypePtr convertTypeReference(const KQMTypeReference &reference) const {
    switch (reference.domain) {
    case KQMTypeReferenceDomain::Any: return TypeAny::Instance();
    case KQMTypeReferenceDomain::AnyConcept: return TypeAnyConcept::Instance();
    case KQMTypeReferenceDomain::Primitive:
    case KQMTypeReferenceDomain::Concept:
    case KQMTypeReferenceDomain::Club:
    case KQMTypeReferenceDomain::Enumeration:
    case KQMTypeReferenceDomain::Structure: return registeredType(reference.typeName);
    }
    // Reached when the domain holds a value outside the enumerators above, which a C++ enumeration
    // can. Without the throw the function would end with no return value.
    throw KQMConvertErrors::unsupportedAttachmentKeyType(
        KQMDefinitionsToDefinitions::Component, "convertTypeReference", reference.typeName.representation());
  }

  // ---- literal shapes -------------------------------------------------------------

  static const KQMLiteralValue &checkLiteralValue(const std::string &operation, const KQMLiteral &literal,
                                                  KQMLiteralDomain expected) {
    auto value = dynamic_cast<const KQMLiteralValue *>(&literal);
    if (!value) {
      throw KQMConvertErrors::notALiteralValue(KQMDefinitionsToDefinitions::Component, operation,
                                               literal.representation());
    }
    if (value->domain != expected && value->domain != KQMLiteralDomain::None) {
      throw KQMConvertErrors::unexpectedLiteralDomain(KQMDefinitionsToDefinitions::Component, operation,
                                                      value->domain, expected);
    }
    return *value;
  }

  static const KQMLiteralList &checkLiteralList(const std::string &operation, const KQMLiteral &literal) {
    auto list = dynamic_cast<const KQMLiteralList *>(&literal);
    if (!list) {
      throw KQMConvertErrors::notALiteralList(KQMDefinitionsToDefinitions::Component, operation,
                                              literal.representation());
    }
    return *list;
  }

  static void checkLiteralListSize(const std::string &operation, const KQMLiteralList &list,
                                   uint64_t expected) {
    if (list.members.size() != expected) {
      throw KQMConvertErrors::unexpectedLiteralListLength(KQMDefinitionsToDefinitions::Component, operation,
                                                          list.representation(), list.members.size(),
                                                          expected);
    }
  }

  static const KQMLiteralList &checkLiteralList(const std::string &operation, const KQMLiteral &literal,
                                                uint64_t expected) {
    const KQMLiteralList &list = checkLiteralList(operation, literal);
    checkLiteralListSize(operation, list, expected);
    return list;
  }

  // ---- default values ---------------------------------------------------------------

  // Null for "no default". Item i of a list converts with i appended to the
  // place's path.
  ValuePtr convertItem(const TypePtr &type, const LiteralPtr &literal, uint64_t index) {
    _place.path.push_back(index);
    ValuePtr value = convertDefaultValue(type, literal);
    _place.path.pop_back();
    // The kinds that a literal does not write and whose values in defaults are
    // their type's default as a rule (void, blob_id, commit_id, blob, key)
    // stand as None items for that default. An any or a variant, which holds
    // a value of its own as a rule, is refused as a None item, naming the
    // field, unless the field's default is marked as its type's: every item
    // of it is then its own type's default.
    if (!value && (_inTypeDefault || writesNoLiteral(type->typeCode))) {
      value = Value::create(type);
    }
    // Other kinds return null here and leave the decision to the caller; tuple, xarray and
    // structure defaults each raise unexpectedNullValue for it. An optional never comes this far
    // as null, since its None has already become an empty optional.
    if (!value && (type->typeCode == TypeCode::Any || type->typeCode == TypeCode::Variant)) {
      throw KQMConvertErrors::unheldDefault(
          KQMDefinitionsToDefinitions::Component, "convertField", _place.structure->representation(),
          *_place.field, "inside a list, a KQM model holds no value of type " + type->representation());
    }
    return value;
  }

  static bool writesNoLiteral(TypeCode code) {
    switch (code) {
    case TypeCode::Void:
    case TypeCode::BlobId:
    case TypeCode::CommitId:
    case TypeCode::Blob:
    case TypeCode::Key: return true;
    default: return false;
    }
  }

  // Null as a result means only that a None literal was given for a kind other than optional.
  // Every other literal gives a value or raises, so callers can read null as "nothing given" and
  // not as a failed conversion.
  ValuePtr convertDefaultValue(const TypePtr &type, const LiteralPtr &literal) {
    if (!literal) {
      throw ContainerErrors::unexpectedNullValue(KQMDefinitionsToDefinitions::Component,
                                                 "convertDefaultValue");
    }
    if (auto value = dynamic_cast<const KQMLiteralValue *>(literal.get());
        value && value->domain == KQMLiteralDomain::None) {
      // An optional's None is its empty box: the form the converter from a
      // registry writes for one, which must convert back also as a list item.
      // As a whole default it equals the type's default and is not stored.
      if (type->typeCode == TypeCode::Optional) {
        return ValueOptional::make(TypeOptional::cast(type));
      }
      return nullptr;
    }
    const KQMLiteral &l = *literal;
    switch (type->typeCode) {
    case TypeCode::Void: return ValueVoid::Instance();
    case TypeCode::Bool: return convertDefaultValueBool(l);
    // The eight integer kinds work in two steps: unsignedText or signedText makes sure that the
    // literal is an integer literal whose whole text is a number, then NumericParser converts it
    // to the width of the type. The first step must come first because the parser stops at the
    // first character it cannot use.
    case TypeCode::UInt8:
      return ValueUInt8::make(NumericParser::checkUInt8(KQMDefinitionsToDefinitions::Component,
                                                        "convertDefaultValueUInt8",
                                                        unsignedText("convertDefaultValueUInt8", l)));
    case TypeCode::UInt16:
      return ValueUInt16::make(NumericParser::checkUInt16(KQMDefinitionsToDefinitions::Component,
                                                          "convertDefaultValueUInt16",
                                                          unsignedText("convertDefaultValueUInt16", l)));
    case TypeCode::UInt32:
      return ValueUInt32::make(NumericParser::checkUInt32(KQMDefinitionsToDefinitions::Component,
                                                          "convertDefaultValueUInt32",
                                                          unsignedText("convertDefaultValueUInt32", l)));
    case TypeCode::UInt64:
      return ValueUInt64::make(NumericParser::checkUInt64(KQMDefinitionsToDefinitions::Component,
                                                          "convertDefaultValueUInt64",
                                                          unsignedText("convertDefaultValueUInt64", l)));
    case TypeCode::Int8:
      return ValueInt8::make(NumericParser::checkInt8(KQMDefinitionsToDefinitions::Component,
                                                      "convertDefaultValueInt8",
                                                      signedText("convertDefaultValueInt8", l)));
    case TypeCode::Int16:
      return ValueInt16::make(NumericParser::checkInt16(KQMDefinitionsToDefinitions::Component,
                                                        "convertDefaultValueInt16",
                                                        signedText("convertDefaultValueInt16", l)));
    case TypeCode::Int32:
      return ValueInt32::make(NumericParser::checkInt32(KQMDefinitionsToDefinitions::Component,
                                                        "convertDefaultValueInt32",
                                                        signedText("convertDefaultValueInt32", l)));
    case TypeCode::Int64:
      return ValueInt64::make(NumericParser::checkInt64(KQMDefinitionsToDefinitions::Component,
                                                        "convertDefaultValueInt64",
                                                        signedText("convertDefaultValueInt64", l)));
    case TypeCode::Float: {
      const auto &text = realText("convertDefaultValueFloat", l, KQMLiteralDomain::Float);
      // Tried before the numeric paths, as a text that stands for a particular NaN yields that
      // very value and needs no parsing. realText lets these texts through for the same reason,
      // even where strtod would not take them whole.
      if (auto nan = KQMLiteralValue::nanFloat(text)) {
        return ValueFloat::make(*nan);
      }
      // A float default that is infinite or not a number has the text its
      // registry writes for it ("inf", "-inf", "nan"), which reads back as
      // that float; a finite number past the largest float is still refused.
      if (auto number = NumericParser::tryParseDouble(text); number && !std::isfinite(*number)) {
        return ValueFloat::make(static_cast<float>(*number));
      }
      return ValueFloat::make(NumericParser::checkFloat(KQMDefinitionsToDefinitions::Component,
                                                        "convertDefaultValueFloat", text));
    }
    case TypeCode::Double: {
      const auto &text = realText("convertDefaultValueDouble", l, KQMLiteralDomain::Double);
      if (auto nan = KQMLiteralValue::nanDouble(text)) {
        return ValueDouble::make(*nan);
      }
      return ValueDouble::make(NumericParser::checkDouble(KQMDefinitionsToDefinitions::Component,
                                                          "convertDefaultValueDouble", text));
    }
    case TypeCode::BlobId:
      // None has already returned above, so whatever literal arrives here is refused: a list as
      // notALiteralValue, a value as unexpectedLiteralDomain. The same holds for commit_id, blob,
      // any and variant.
      checkLiteralValue("convertDefaultValueBlobId", l, KQMLiteralDomain::None);
      return nullptr;
    case TypeCode::CommitId:
      checkLiteralValue("convertDefaultValueCommitId", l, KQMLiteralDomain::None);
      return nullptr;
    case TypeCode::UUId: {
      const auto &value = checkLiteralValue("convertDefaultValueUUId", l, KQMLiteralDomain::UUId);
      return ValueUUId::make(UUId::parse(value.value));
    }
    case TypeCode::String: {
      const auto &value = checkLiteralValue("convertDefaultValueString", l, KQMLiteralDomain::String);
      return ValueString::make(value.value);
    }
    case TypeCode::Blob:
      checkLiteralValue("convertDefaultValueBlob", l, KQMLiteralDomain::None);
      return nullptr;
    case TypeCode::Vec: return convertDefaultValueVec(TypeVec::cast(type), l);
    case TypeCode::Mat: return convertDefaultValueMat(TypeMat::cast(type), l);
    case TypeCode::Tuple: return convertDefaultValueTuple(TypeTuple::cast(type), l);
    case TypeCode::Optional: {
      auto optional = TypeOptional::cast(type);
      // The same literal goes on to the element type, with no list around it and no index added to
      // the path. As it is not None, the inner call gives a value or raises. For an optional of an
      // optional, "5" fills both boxes, while None leaves the outer one empty.
      return ValueOptional::make(optional, convertDefaultValue(optional->elementType, literal));
    }
    case TypeCode::Vector: return convertDefaultValueVector(TypeVector::cast(type), l);
    case TypeCode::Set: return convertDefaultValueSet(TypeSet::cast(type), l);
    case TypeCode::Map: return convertDefaultValueMap(TypeMap::cast(type), l);
    case TypeCode::XArray: return convertDefaultValueXArray(TypeXArray::cast(type), l);
    case TypeCode::Any:
      checkLiteralValue("convertDefaultValueAny", l, KQMLiteralDomain::None);
      return nullptr;
    case TypeCode::Variant:
      checkLiteralValue("convertDefaultValueVariant", l, KQMLiteralDomain::None);
      return nullptr;
    case TypeCode::Enumeration: {
      const auto &value =
          checkLiteralValue("convertDefaultValueEnumeration", l, KQMLiteralDomain::EnumerationCase);
      auto enumeration = TypeEnumeration::cast(type);
      return ValueEnumeration::make(enumeration,
                                    enumeration->check("convertDefaultValueEnumeration", value.value));
    }
    case TypeCode::Structure: return convertDefaultValueStructure(TypeStructure::cast(type), l);
    // Kinds without a case above, key among them, take no literal but None, which has already
    // returned.
    default:
      throw PanicErrors::unhandledType(KQMDefinitionsToDefinitions::Component, "convertDefaultValue", type);
    }
  }

  static ValuePtr convertDefaultValueBool(const KQMLiteral &literal) {
    const auto &value = checkLiteralValue("convertDefaultValueBool", literal, KQMLiteralDomain::Boolean);
    // The comparison is exact, so "True", "1" or " true" raise malformedLiteral.
    if (value.value == "true") {
      return ValueBool::True();
    }
    if (value.value == "false") {
      return ValueBool::False();
    }
    throw KQMConvertErrors::malformedLiteral(KQMDefinitionsToDefinitions::Component,
                                             "convertDefaultValueBool", value.representation(),
                                             KQMLiteralDomain::Boolean);
  }

  // Differs from signedText only in the error it raises. The reference returned is to the
  // literal's own text, which must outlive its use.
  static const std::string &unsignedText(const std::string &operation, const KQMLiteral &literal) {
    const auto &value = checkLiteralValue(operation, literal, KQMLiteralDomain::Integer);
    if (!isWholeInteger(value.value)) {
      throw NumericParserErrors::notAnUnsignedInteger(KQMDefinitionsToDefinitions::Component, operation,
                                                      value.value);
    }
    return value.value;
  }

  static const std::string &realText(const std::string &operation, const KQMLiteral &literal,
                                     KQMLiteralDomain domain) {
    const auto &value = checkLiteralValue(operation, literal, domain);
    // The domain selects float or double NaN texts, and the two are kept apart because a NaN of
    // one width is not written as a value of the other. The test runs first, since isWholeReal may
    // not accept such a text.
    const bool nan = domain == KQMLiteralDomain::Float ? KQMLiteralValue::nanFloat(value.value).has_value()
                                                       : KQMLiteralValue::nanDouble(value.value).has_value();
    if (!nan && !isWholeReal(value.value)) {
      throw NumericParserErrors::notAReal(KQMDefinitionsToDefinitions::Component, operation, value.value);
    }
    return value.value;
  }

  static const std::string &signedText(const std::string &operation, const KQMLiteral &literal) {
    const auto &value = checkLiteralValue(operation, literal, KQMLiteralDomain::Integer);
    if (!isWholeInteger(value.value)) {
      throw NumericParserErrors::notAnInteger(KQMDefinitionsToDefinitions::Component, operation, value.value);
    }
    return value.value;
  }

  ValuePtr convertDefaultValueVec(const std::shared_ptr<TypeVec> &type, const KQMLiteral &literal) {
    // The item count is compared with the type's size before the vec is made, so a short literal
    // cannot cause a large allocation. The loop then fills every position.
    const auto &list = checkLiteralList("convertDefaultValueVec", literal, type->size);
    auto vec = ValueVec::make(type);
    for (uint64_t i = 0; i < list.members.size(); ++i) {
      vec->set(i, convertItem(type->elementType, list.members[i], i));
    }
    return vec;
  }

  ValuePtr convertDefaultValueMat(const std::shared_ptr<TypeMat> &type, const KQMLiteral &literal) {
    // The literal is a list of columns. A mat of 2 columns and 3 rows needs two lists of three
    // items each, and the second item of the first list goes to column 0, row 1.
    const auto &columns = checkLiteralList("convertDefaultValueMat", literal, type->columns);
    // Every column is checked before the matrix is made: its size comes from
    // the type alone, and only a literal of that many items justifies it.
    for (const auto &column : columns.members) {
      checkLiteralList("convertDefaultValueMat", *column, type->rows);
    }
    auto mat = ValueMat::make(type);
    for (uint64_t c = 0; c < columns.members.size(); ++c) {
      // The static cast relies on the loop above, which has already proved every column to be a
      // list of the right length.
      const auto &rows = static_cast<const KQMLiteralList &>(*columns.members[c]);
      // The column index is pushed by hand and convertItem adds the row, so an item's path is
      // {column, row}.
      _place.path.push_back(c);
      for (uint64_t r = 0; r < rows.members.size(); ++r) {
        mat->set(c, r, convertItem(type->elementType, rows.members[r], r));
      }
      _place.path.pop_back();
    }
    return mat;
  }

  ValuePtr convertDefaultValueTuple(const std::shared_ptr<TypeTuple> &type, const KQMLiteral &literal) {
    const auto &list = checkLiteralList("convertDefaultValueTuple", literal, type->types.size());
    std::vector<ValuePtr> values;
    values.reserve(list.members.size());
    for (uint64_t i = 0; i < list.members.size(); ++i) {
      ValuePtr value = convertItem(type->types[i], list.members[i], i);
      // The tuple stores what it is given: a None item must not become a null member.
      if (!value) {
        throw ContainerErrors::unexpectedNullValue(KQMDefinitionsToDefinitions::Component,
                                                   "convertDefaultValueTuple");
      }
      values.push_back(std::move(value));
    }
    return ValueTuple::make(type, std::move(values));
  }

  ValuePtr convertDefaultValueVector(const std::shared_ptr<TypeVector> &type, const KQMLiteral &literal) {
    // No length is expected: the literal alone sets the number of elements, and an empty list
    // gives an empty vector. Sets, maps and xarrays treat their lists the same way.
    const auto &list = checkLiteralList("convertDefaultValueVector", literal);
    auto vector = ValueVector::make(type, false, StreamBinaryCodec::Instance());
    for (uint64_t i = 0; i < list.members.size(); ++i) {
      vector->append(convertItem(type->elementType, list.members[i], i));
    }
    return vector;
  }

  ValuePtr convertDefaultValueSet(const std::shared_ptr<TypeSet> &type, const KQMLiteral &literal) {
    const auto &list = checkLiteralList("convertDefaultValueSet", literal);
    auto set = ValueSet::make(type);
    for (uint64_t i = 0; i < list.members.size(); ++i) {
      // The path index is the item's place in the literal, whatever place the set gives it, so the
      // ids of xarray items nested in it follow the text as written.
      set->add(convertItem(type->elementType, list.members[i], i));
    }
    return set;
  }

  ValuePtr convertDefaultValueMap(const std::shared_ptr<TypeMap> &type, const KQMLiteral &literal) {
    const auto &list = checkLiteralList("convertDefaultValueMap", literal);
    auto map = ValueMap::make(type);
    for (uint64_t i = 0; i < list.members.size(); ++i) {
      // Each entry is itself a list of exactly two items, the key and then the value. The indexes
      // 0 and 1 passed below keep their paths apart: in the second entry they are {1, 0} and {1,
      // 1}. Sharing one path would give xarrays in the key and in the value the same position ids.
      const auto &pair = checkLiteralList("convertDefaultValueMap", *list.members[i], 2);
      _place.path.push_back(i);
      ValuePtr key = convertItem(type->keyType, pair.members[0], 0);
      ValuePtr value = convertItem(type->elementType, pair.members[1], 1);
      _place.path.pop_back();
      map->set(key, value);
    }
    return map;
  }

  // Every item gets a position id derived from where it sits, not a random
  // one: the default is hashed into the structure's runtime id, which every
  // process must compute alike.
  ValuePtr convertDefaultValueXArray(const std::shared_ptr<TypeXArray> &type, const KQMLiteral &literal) {
    const auto &list = checkLiteralList("convertDefaultValueXArray", literal);
    auto xarray = ValueXArray::make(type);
    ValueXArray::Memento memento;
    for (uint64_t i = 0; i < list.members.size(); ++i) {
      ValuePtr value = convertItem(type->elementType, list.members[i], i);
      if (!value) {
        throw ContainerErrors::unexpectedNullValue(KQMDefinitionsToDefinitions::Component,
                                                   "convertDefaultValueXArray");
      }
      // convertItem has already removed its own index, so it is pushed again for the id of the
      // item itself. In an xarray of xarrays, the second item gets the id of path {1}, and the
      // items inside it those of {1, 0}, {1, 1} and so on.
      _place.path.push_back(i);
      const UUId position = itemPosition();
      _place.path.pop_back();
      memento.positions.push_back(position);
      memento.elements.emplace(position, std::move(value));
    }
    // The list of positions ends with the invalid id, also when there are no items. Three items
    // thus give four positions but three elements.
    memento.positions.push_back(UUId::Invalid());
    xarray->setMemento(std::move(memento));
    return xarray;
  }

  // MD5 over the structure's namespace id and name, the field name and the
  // item's index path, each length-prefixed, read as a UUId.
  UUId itemPosition() const {
    // Changing what is written here, its order or its integer width changes every position id, and
    // with it the runtime id of each structure whose default holds such an item. Renaming the
    // structure or the field has the same effect.
    auto hashing = HashMD5::make();
    auto stream = StreamHasher::make(hashing);
    stream->writeUUId(_place.structure->nameSpace().uuid);
    stream->writeString(_place.structure->name());
    stream->writeString(*_place.field);
    stream->writeUInt64(_place.path.size());
    for (uint64_t index : _place.path) {
      stream->writeUInt64(index);
    }
    return hashing->digestUUId();
  }

  ValuePtr convertDefaultValueStructure(const std::shared_ptr<TypeStructure> &type,
                                        const KQMLiteral &literal) {
    const auto &fields = type->fields();
    // The literal carries no field names: item i belongs to field i in the type's order, and the
    // counts must match. The structure named in _place stays the outer one that owns the default,
    // so xarray ids inside a nested structure derive from the outer structure and field.
    const auto &list = checkLiteralList("convertDefaultValueStructure", literal, fields.size());
    // Every field is given: no default is made only to be replaced.
    std::vector<ValuePtr> values(fields.size());
    for (uint64_t i = 0; i < fields.size(); ++i) {
      values[i] = convertItem(fields[i]->type(), list.members[i], i);
      if (!values[i]) {
        throw ContainerErrors::unexpectedNullValue(ValueStructure::Component, "set");
      }
      // Checked one by one here, before the whole list is handed to makeGiven. Errors from this
      // loop name ValueStructure and its operation "set", not this converter.
      values[i]->checkType(ValueStructure::Component, "set", fields[i]->type().get());
    }
    return ValueStructure::makeGiven(type, std::move(values));
  }

  // Held for the whole conversion because _made and _place point into its objects.
  const std::shared_ptr<const KQMDefinitions> _model;
  const std::shared_ptr<Definitions> _definitions;
  // Grows as types are made. A name found here belongs to a type that already exists, which is how
  // the order of conversion is enforced.
  std::unordered_map<TypeName, TypePtr> _names;
  FieldPlace _place;
  // Whether the default being converted is marked storedTypeDefault.
  bool _inTypeDefault = false;
  std::vector<std::pair<UUId *, UUId>> _made;
  // The stored defaults made, in all.
  ValueDefaults::Budget _defaults;
};

} // namespace

std::shared_ptr<Definitions>
KQMDefinitionsToDefinitions::convert(const std::shared_ptr<const KQMDefinitions> &model) {
  if (!model) {
    throw ContainerErrors::unexpectedNullValue(Component, "convert");
  }
  // The converter is a temporary, so nothing carries over between calls, and its list of made ids
  // is dropped with it. The id fields in the model stay as they were.
  return Converter(model).convert();
}

bool KQMDefinitionsToDefinitions::isTypeDefault(const std::shared_ptr<const Value> &value,
                                                const std::shared_ptr<Type> &type) {
  if (!value || !type) {
    throw ContainerErrors::unexpectedNullValue(Component, "isTypeDefault");
  }
  // Values that differ from the type's default leave here, so the search for a mat below runs only
  // on those that match it.
  if (!ValueDefaults::equalsTypeDefault(value, type))
    return false;
  // A mat's default is the identity, which KQM text has always stored when
  // written: a default holding a mat is kept as written, so that its
  // structure keeps the id it has always had.
  bool holdsMat = false;
  // Looks at the values held, not at the type: an empty vector of mats holds no mat and is not
  // kept on that account. The flag is only ever raised, so one mat at any depth is enough.
  ValueWalk::forEach(*value, [&](const Value &held) { holdsMat = holdsMat || held.code() == TypeCode::Mat; });
  return !holdsMat;
}

std::shared_ptr<Definitions>
KQMDefinitionsToDefinitions::convertRecordingIds(const std::shared_ptr<KQMDefinitions> &model) {
  if (!model) {
    throw ContainerErrors::unexpectedNullValue(Component, "convert");
  }
  // A named object, not a temporary, because made() returns a reference to a list inside it that
  // the loop below still reads.
  Converter converter(model);
  auto definitions = converter.convert();
  // Runs after convert() has returned, so a conversion that raises leaves every id in the model
  // unchanged. The order follows the conversion: concepts, clubs, enumerations, structures,
  // attachments.
  for (const auto &[field, runtimeId] : converter.made()) {
    *field = runtimeId;
  }
  return definitions;
}

} // namespace Tavik
