/*
 * Builds structure types in two stages. A TypeStructureDescriptor collects fields, checking each
 * name as it is added, and TypeStructure::make then turns the descriptor into a type with a name
 * and runtime id. Each field may carry a default value, which is measured and has its blobs sealed
 * when the field is constructed. Descriptor and structure both look fields up by name through an
 * index used together with the field list, so the two must change in step. The texts of fields are
 * also composed here, for both classes.
 */
#include "Tavik_TypeStructure.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_Value.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueDefaults.h"
#include "Tavik_ValueWalk.h"

#include <utility>

namespace Tavik {

const std::string TypeStructureDescriptor::Component = "Tavik.TypeStructureDescriptor";
const std::string TypeStructure::Component = "Tavik.TypeStructure";

namespace {

// The blobs of a stored default are the bytes of every structure that leaves
// its field out, and of the registry's digest and forms: they are sealed as a
// store seals the blobs it holds (the held mark), so that the host layer views
// them read-only and no write through a view changes the registry. Copies of
// the default share its blobs, so they stay sealed in every structure.
void sealStoredBlobs(const Value &value) {
  // Asks the type first, so that a large default which cannot hold a blob is not walked at all.
  if (!ValueContainment::mayHold(*value.type(), *TypeBlob::Instance()))
    return;
  ValueWalk::forEach(value, [](const Value &inner) {
    if (inner.code() == TypeCode::Blob)
      inner.markHeld();
  });
}

// Kinds whose values cannot stand as the default that also types a field.
bool unfitForTypingDefault(TypeCode code) {
  switch (code) {
  case TypeCode::Void:
  case TypeCode::BlobId:
  case TypeCode::CommitId:
  case TypeCode::Blob:
  case TypeCode::Any:
  case TypeCode::Variant:
  case TypeCode::Key:
  case TypeCode::Concept:
  case TypeCode::Club:
  case TypeCode::AnyConcept: return true;
  // Kinds not listed, enumerations and structures among them, can type a field through their
  // default.
  default: return false;
  }
}

} // namespace

// The footprint and the shareable flag are computed from the member _defaultValue, not from the
// moved-from parameter. Members are initialized in declaration order whatever the order of this
// list, so _defaultValue must stay declared before both. Without a default they are 0 and false.
TypeStructureField::TypeStructureField(Token, uint64_t index, std::string name, std::shared_ptr<Type> type,
                                       std::shared_ptr<const Value> defaultValue, std::string documentation)
    : _index(index), _name(std::move(name)), _type(std::move(type)), _defaultValue(std::move(defaultValue)),
      _defaultFootprint(_defaultValue ? ValueDefaults::footprint(*_defaultValue) : 0),
      _defaultShared(_defaultValue && ValueDefaults::shareable(*_defaultValue)),
      _documentation(std::move(documentation)) {
  // Done in the constructor so that make and makeTaking both seal.
  if (_defaultValue)
    sealStoredBlobs(*_defaultValue);
}

std::shared_ptr<TypeStructureField> TypeStructureField::make(uint64_t index, std::string name,
                                                             std::shared_ptr<Type> type,
                                                             const std::shared_ptr<const Value> &defaultValue,
                                                             std::string documentation) {
  TypeChecks::requireType("Tavik.TypeStructureField", "make", type);
  // The field stores its own copy, made here, so the caller keeps its value object. Null stays
  // null and means a field without a default.
  std::shared_ptr<const Value> own = defaultValue ? Value::copy(defaultValue) : nullptr;
  return std::make_shared<TypeStructureField>(Token{}, index, std::move(name), std::move(type),
                                              std::move(own), std::move(documentation));
}

// Stores the value it is given without copying it. The caller gives it up and must not change it
// afterwards, since the footprint and the shareable flag are worked out just once, at
// construction.
std::shared_ptr<TypeStructureField> TypeStructureField::makeTaking(uint64_t index, std::string name,
                                                                   std::shared_ptr<Type> type,
                                                                   std::shared_ptr<const Value> made,
                                                                   std::string documentation) {
  TypeChecks::requireType("Tavik.TypeStructureField", "make", type);
  return std::make_shared<TypeStructureField>(Token{}, index, std::move(name), std::move(type),
                                              std::move(made), std::move(documentation));
}

std::string TypeStructureField::description() const {
  return _name + ":" + _type->representation() + StringHelper::defaultValue(_defaultValue);
}

TypeStructureDescriptor::TypeStructureDescriptor(Token, std::string name, std::string documentation)
    : _name(std::move(name)), _documentation(std::move(documentation)) {}

std::shared_ptr<TypeStructureDescriptor> TypeStructureDescriptor::make(std::string name,
                                                                       std::string documentation) {
  return std::make_shared<TypeStructureDescriptor>(Token{}, std::move(name), std::move(documentation));
}

void TypeStructureDescriptor::addField(std::string name, std::shared_ptr<Type> type,
                                       std::string documentation) {
  // The null check has to precede the reads of typeCode below.
  TypeChecks::requireType(TypeStructureDescriptor::Component, "addField", type);
  if (type->typeCode == TypeCode::Void) {
    throw TypeErrors::unsupportedFieldType(TypeStructureDescriptor::Component, name, TypeVoid::Instance());
  }
  if (TypeHelper::isAbstraction(type->typeCode)) {
    throw TypeErrors::expectedAbstractionKey(TypeStructureDescriptor::Component, "addField", type);
  }
  // The null default picks the overload with both type and default, and marks the field as having
  // none.
  addField(std::move(name), std::move(type), nullptr, std::move(documentation));
}

void TypeStructureDescriptor::addField(std::string name, const std::shared_ptr<const Value> &defaultValue,
                                       std::string documentation) {
  if (!defaultValue) {
    throw TypeErrors::unexpectedNullType(TypeStructureDescriptor::Component, "addField");
  }
  // The type is taken from the value here, so the kind of the value alone decides whether it can
  // type the field.
  if (unfitForTypingDefault(defaultValue->typeCode())) {
    throw TypeErrors::unsupportedFieldDefaultValueType(TypeStructureDescriptor::Component, name,
                                                       defaultValue->type());
  }
  addField(std::move(name), defaultValue->type(), defaultValue, std::move(documentation));
}

void TypeStructureDescriptor::addField(std::string name, std::shared_ptr<Type> type,
                                       const std::shared_ptr<const Value> &defaultValue,
                                       std::string documentation) {
  // The copy is made here because addFieldTaking keeps what it receives. That method is the common
  // end of the addField overloads, so its name checks apply to them all.
  addFieldTaking(std::move(name), std::move(type), defaultValue ? Value::copy(defaultValue) : nullptr,
                 std::move(documentation));
}

// The checks come before any change, so a refused field leaves the descriptor as it was and
// further fields can still be added. A null made value means no default.
void TypeStructureDescriptor::addFieldTaking(std::string name, std::shared_ptr<Type> type,
                                             std::shared_ptr<const Value> made, std::string documentation) {
  TypeChecks::requireType(TypeStructureDescriptor::Component, "addField", type);
  if (Lexicon::isReserved(name)) {
    throw TypeErrors::reservedTerm(TypeStructureDescriptor::Component, name, Lexicon::Structure);
  }
  // Catches a second field of the same name: after "x" has been added, another "x" is refused
  // whatever its type or default.
  if (_fieldIndex.query(_fields, name)) {
    throw TypeErrors::alreadyDefinedFieldName(TypeStructureDescriptor::Component, name);
  }
  // The count before the increment is the position of the new field: the first field gets index 0,
  // the second 1. The name is moved away here, so the errors that quote it have to be raised
  // above.
  _fields.push_back(TypeStructureField::makeTaking(_fieldCount, std::move(name), std::move(type),
                                                   std::move(made), std::move(documentation)));
  // Must follow the push_back, because the index is brought up to date from the grown list. If it
  // were skipped, the duplicate check could miss this field.
  _fieldIndex.added(_fields);
  ++_fieldCount;
}

std::string TypeStructureDescriptor::description() const {
  // A descriptor holds a plain name and no namespace, so field types are written as seen from the
  // global one.
  return StringHelper::fields(NameSpace::Global(), _fields) + ":" + _name;
}

uint64_t TypeStructure::fieldsFootprint(const std::vector<std::shared_ptr<TypeStructureField>> &fields) {
  uint64_t sum = 0;
  for (const auto &field : fields)
    sum = Type::footprintSum(sum, ValueDefaults::fieldFootprint(*field));
  // A structure without fields sums to 0 and is counted as SlotBytes, so no structure type has a
  // footprint below that.
  return sum < SlotBytes ? SlotBytes : sum;
}

// The footprint is computed from the descriptor's fields because the base is initialized before
// _fields exists. The runtime id comes from the caller and is not derived from the fields, unlike
// a set, which hashes its element. The depth passed is 1 however deeply the field types nest.
TypeStructure::TypeStructure(Token, TypeName typeName, const UUId &runtimeId,
                             const std::shared_ptr<const TypeStructureDescriptor> &descriptor)
    : Type(TypeCode::Structure, runtimeId, 1, fieldsFootprint(descriptor->fields())),
      _typeName(std::move(typeName)), _documentation(descriptor->documentation()),
      _fields(descriptor->fields()) {
  // Lookups by name depend on this, so it has to run once _fields is filled.
  _fieldIndex.indexAll(_fields);
  // One stored default of a kind that is not immutable turns the flag on, and it stays on. Fields
  // without a default do not count.
  for (const auto &field : _fields) {
    if (const auto &stored = field->defaultValue())
      _changeableDefaults = _changeableDefaults || !immutableKind(stored->code());
  }
  // Comes last because it is handed the object itself, which should by then have its fields and
  // index in place.
  TypeFactsHelper::settle(*this);
}

TypeStructure::~TypeStructure() {
  // A single Teardown receives every field. As a local it is destroyed at the end of this body,
  // before the members are, so _fields still exists while it finishes.
  ValueContainment::Teardown teardown;
  for (auto &field : _fields)
    teardown.takeShared(field);
}

std::shared_ptr<TypeStructure>
TypeStructure::make(TypeName typeName, const UUId &runtimeId,
                    const std::shared_ptr<const TypeStructureDescriptor> &descriptor) {
  // The constructor dereferences the descriptor already in its base initializer, so null has to be
  // stopped here.
  if (!descriptor) {
    throw TypeErrors::unexpectedNullType(Component, "make");
  }
  return std::make_shared<TypeStructure>(Token{}, std::move(typeName), runtimeId, descriptor);
}

std::shared_ptr<TypeStructure> TypeStructure::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeStructure>(type, TypeCode::Structure, Component, Lexicon::Structure);
}

// Returns null for an unknown name; check is the variant that throws. The result shares ownership,
// so the field may outlive this type.
std::shared_ptr<TypeStructureField> TypeStructure::query(const std::string &name) const {
  const auto *found = _fieldIndex.query(_fields, name);
  return found ? *found : nullptr;
}

// Borrows the field without touching a reference count. The pointer is good only while something
// still owns the field, normally this type.
const TypeStructureField *TypeStructure::find(const std::string &name) const {
  const auto *found = _fieldIndex.query(_fields, name);
  return found ? found->get() : nullptr;
}

std::shared_ptr<TypeStructureField> TypeStructure::check(const std::string &name) const {
  auto found = query(name);
  if (!found) {
    throw TypeErrors::undefinedFieldName(Component, representation(), name);
  }
  return found;
}

bool TypeStructure::isCompact() const {
  for (const auto &field : _fields) {
    // Judged by the kind of each field alone: a field that is itself a structure is not looked
    // into. A structure without fields counts as compact.
    if (!TypeHelper::isCompact(field->type()->typeCode)) {
      return false;
    }
  }
  return true;
}

// Joins the fields in list order: a field a of type T and a field b of type U, neither with a
// default, give {a:T, b:U}, and an empty list gives {}. The namespace passed shapes the type
// names; the text of a default does not receive it.
std::string StringHelper::fields(const NameSpace &nameSpace,
                                 const std::vector<std::shared_ptr<TypeStructureField>> &fields) {
  std::vector<std::string> items;
  items.reserve(fields.size());
  for (const auto &field : fields) {
    items.push_back(field->name() + ":" + field->type()->representationIn(nameSpace) +
                    defaultValue(field->defaultValue()));
  }
  return "{" + join(items, ", ") + "}";
}

std::string TypeStructure::representation() const { return _typeName.representation(); }
std::string TypeStructure::representationIn(const NameSpace &nameSpace) const {
  return _typeName.representationIn(nameSpace);
}
std::string TypeStructure::descriptionIn(const NameSpace &nameSpace) const {
  return StringHelper::fields(nameSpace, _fields) + ":" + _typeName.representationIn(nameSpace);
}
std::string TypeStructure::description() const {
  // Field types are written as seen from the structure's own namespace, while its own name is
  // written in full. descriptionIn uses the caller's namespace for both, so the two texts can
  // differ.
  return StringHelper::fields(_typeName.nameSpace(), _fields) + ":" + _typeName.representation();
}

} // namespace Tavik
