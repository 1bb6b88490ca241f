#include "Tavik_ValueStructure.h"

#include "Tavik_TypeErrors.h"

#include "Tavik_GeneralErrors.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_ForkHandlers.h"
#include "Tavik_Lexicon.h"
#include "Tavik_SmallObjectPool.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueDefaults.h"
#include "Tavik_ValueHelper.h"
#include "Tavik_ValueWalkLevel.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace Tavik {

const std::string ValueStructure::Component = "Tavik.ValueStructure";

namespace {

// The context of the operation made most often, built once.
const std::string StructureSetContext = "set";

using Slot = ValueStructure::Slot;
using SharedFlag = std::atomic<bool>;

template <class Text>
std::string fieldsText(const TypeStructure &type, const ValueStructure::FieldValues &values, Text text) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  const auto &fields = type.fields();
  for (size_t i = 0; i < values.size() && i < fields.size(); ++i)
    texts.push_back(StringHelper::field(fields[i]->name(), text(*values[i])));
  return "{" + StringHelper::join(texts, ", ") + "}";
}

// Makes the block of a structure and its counts count slots and count flags
// longer, and says where the slots start through *slots, before the
// structure is built in it.
template <class T> struct SlotsAllocator {
  using value_type = T;

  SlotsAllocator(std::size_t count, Slot **slots) : count(count), slots(slots) {}
  template <class U>
  SlotsAllocator(const SlotsAllocator<U> &other) : count(other.count), slots(other.slots) {}

  static constexpr std::size_t head = (sizeof(T) + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot);

  T *allocate(std::size_t n) {
    if (n != 1)
      throw std::bad_alloc();
    auto *block = static_cast<unsigned char *>(SmallObjectPool::allocate(bytes()));
    *slots = reinterpret_cast<Slot *>(block + head);
    return reinterpret_cast<T *>(block);
  }
  void deallocate(T *block, std::size_t) noexcept { SmallObjectPool::deallocate(block, bytes()); }
  std::size_t bytes() const { return head + count * (sizeof(Slot) + sizeof(SharedFlag)); }
  template <class U> bool operator==(const SlotsAllocator<U> &other) const { return count == other.count; }

  std::size_t count;
  Slot **slots;
};

} // namespace

static_assert(alignof(SharedFlag) <= alignof(Slot) && sizeof(Slot) % alignof(SharedFlag) == 0,
              "the flags follow the slots unpadded");

// The slots and flags of a structure are a few: made one by one in one loop,
// they cost less than a call to fill them (which GCC would make of the flags'
// loop).
#if defined(__GNUC__) && !defined(__clang__)
#define TAVIK_STRUCTURE_SLOTS_IN_PLACE __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define TAVIK_STRUCTURE_SLOTS_IN_PLACE
#endif

TAVIK_STRUCTURE_SLOTS_IN_PLACE
ValueStructure::ValueStructure(Token, std::shared_ptr<TypeStructure> type, Slot *const &slots,
                               std::size_t count) noexcept
    : Value(TypeCode::Structure), _type(std::move(type)), _count(count) {
  // The block holds the structure last in its head, and the slots right
  // after it: a library that laid the head out otherwise would not run.
  if (slots != _values())
    std::abort();
  Slot *values = _values();
  SharedFlag *shares = _shares();
  for (std::size_t i = 0; i < _count; ++i) {
    new (values + i) Slot();
    new (shares + i) SharedFlag(false);
  }
}

#undef TAVIK_STRUCTURE_SLOTS_IN_PLACE

ValueStructure::~ValueStructure() {
  // The fields are fetched together rather than one after the other.
  for (std::size_t i = 0; i < _count; ++i)
    __builtin_prefetch(_values()[i].get());
  {
    ValueContainment::Teardown teardown;
    for (std::size_t i = 0; i < _count; ++i)
      teardown.take(_values()[i]);
  }
  for (std::size_t i = 0; i < _count; ++i)
    _values()[i].~Slot();
  static_assert(std::is_trivially_destructible_v<SharedFlag>);
}

std::shared_ptr<ValueStructure> ValueStructure::_allocate(std::shared_ptr<TypeStructure> type) {
  const std::size_t count = type->fields().size();
  Slot *slots = nullptr;
  return std::allocate_shared<ValueStructure>(SlotsAllocator<ValueStructure>(count, &slots), Token(),
                                              std::move(type), slots, count);
}

void ValueStructure::_nullRead() { throw ContainerErrors::unexpectedNullValue(Component, "makeRead"); }

namespace {

// Whether making the default of a kind of field type can raise nothing but
// out of memory: the shared constants, and the empty containers of kinds
// whose make checks nothing.
bool structureDefaultIsPlain(TypeCode code) {
  return code <= TypeCode::Blob || code == TypeCode::Vector || code == TypeCode::Set ||
         code == TypeCode::Map || code == TypeCode::Optional || code == TypeCode::Any;
}

// Whether a field's default may wait until the structure is first read: its
// making must raise nothing that make itself would have raised. A copy of a
// default raises nothing; a nested structure may wait when each of its own
// fields would wait for a reason other than being a structure.
bool structureDefaultMayWait(const TypeStructureField &field) {
  if (field.defaultValue())
    return true;
  const Type &type = *field.type();
  if (structureDefaultIsPlain(type.typeCode))
    return true;
  if (type.typeCode != TypeCode::Structure)
    return false;
  for (const auto &nested : static_cast<const TypeStructure &>(type).fields())
    if (!nested->defaultValue() && !structureDefaultIsPlain(nested->type()->typeCode))
      return false;
  return true;
}

// Whether a value is the stored default of its field, of a kind that a
// caller could change: a slot does not hold such a value but reads through
// to it, and at() copies it before handing it out.
bool sharesChangeable(const Value *value, const TypeStructureField &field) {
  return value && value == field.defaultValue().get() && !immutableKind(value->code());
}

// Serialises the making of waiting defaults between readers on different
// threads; a default copied from a waiting structure makes its own defaults
// under it on the same thread. Never destroyed, for readers at exit. Held
// across a fork, so that a child's first reads never wait for a thread of
// its parent; the child makes it afresh (its copy names the parent's thread
// as the holder, which the child's thread is not).
std::recursive_mutex &structureDefaultsLock() {
  static auto *const lock = [] {
    auto *made = new std::recursive_mutex;
    ForkHandlers::add(
        ForkHandlers::Stage::ValueDefaults, [] { structureDefaultsLock().lock(); },
        [] { structureDefaultsLock().unlock(); },
        [] { new (&structureDefaultsLock()) std::recursive_mutex; });
    return made;
  }();
  return *lock;
}

// Made as the library is loaded, while it runs one thread, so that no fork
// meets its making half done (a child would wait for it for ever).
const bool structureDefaultsLockAtLoad = (structureDefaultsLock(), true);

} // namespace

std::shared_ptr<ValueStructure> ValueStructure::make(const std::shared_ptr<TypeStructure> &type) {
  ValueDefaults::check(*type, Component, "make");
  const auto &fields = type->fields();
  // The defaults that cannot wait are made here, and a structure's default
  // holds the default of each structure it holds in turn: a chain of
  // structures, each a field of the one before, is as long as the registry
  // makes it, so its making counts its levels against the walks' bound.
  ValueWalkLevel level(Component, "make", !fields.empty());
  auto structure = _allocate(type);
  // A count of waiting defaults that would not fit their counter cannot
  // occur in memory; the guard keeps the counter exact all the same.
  const bool mayWait = fields.size() <= UINT32_MAX;
  uint32_t missing = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TypeStructureField &field = *fields[i];
    if (mayWait && structureDefaultMayWait(field)) {
      ++missing;
      continue;
    }
    structure->_putDefault(i);
  }
  if (missing) {
    structure->_missing = missing;
    structure->_pending.store(true, std::memory_order_relaxed);
  }
  return structure;
}

void ValueStructure::_makeDefaults() const {
  std::lock_guard<std::recursive_mutex> guard(structureDefaultsLock());
  if (!_pending.load(std::memory_order_relaxed))
    return;
  // The slots and flags written here are published by the release below.
  auto *self = const_cast<ValueStructure *>(this);
  for (std::size_t i = 0; i < _count; ++i) {
    if (_values()[i] || _shares()[i].load(std::memory_order_relaxed))
      continue;
    self->_putDefault(i);
    --_missing;
  }
  _pending.store(false, std::memory_order_release);
}

void ValueStructure::_putChangeable(std::size_t index, std::shared_ptr<Value> &&value) {
  if (_type->hasChangeableDefaults() && sharesChangeable(value.get(), *_type->fields()[index])) {
    _values()[index].reset();
    _shares()[index].store(true, std::memory_order_relaxed);
    return;
  }
  if (value)
    ValueContainment::hold(*value);
  _values()[index] = std::move(value);
  _shares()[index].store(false, std::memory_order_relaxed);
}

void ValueStructure::_putDefault(std::size_t index) {
  const TypeStructureField &field = *_type->fields()[index];
  const Slot &stored = field.defaultValue();
  if (!stored || !field.defaultShared()) {
    _put(index, ValueDefaults::fieldDefault(field));
    return;
  }
  // Shared until a caller takes it to change it; an immutable one is held as
  // it is, since nothing can change it.
  const bool reads = !immutableKind(stored->code());
  _values()[index] = reads ? nullptr : stored;
  _shares()[index].store(reads, std::memory_order_relaxed);
}

const Slot &ValueStructure::_storedDefault(std::size_t index) const {
  return _type->fields()[index]->defaultValue();
}

std::shared_ptr<ValueStructure> ValueStructure::makeGiven(const std::shared_ptr<TypeStructure> &type,
                                                          std::vector<std::shared_ptr<Value>> values) {
  if (!type)
    throw TypeErrors::unexpectedNullType(Component, "makeGiven");
  const auto &fields = type->fields();
  if (values.size() != fields.size())
    throw GeneralErrors::assertion(Component, "values.size() == fields().size()",
                                   "src/Tavik/Tavik_ValueStructure", __LINE__);
  const ValueWalkLevel level(Component, "make", !fields.empty());
  auto structure = _allocate(type);
  const bool mayWait = fields.size() <= UINT32_MAX;
  uint32_t missing = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!values[i]) {
      if (mayWait && structureDefaultMayWait(*fields[i])) {
        ++missing;
        continue;
      }
      structure->_putDefault(i);
      continue;
    }
    structure->_put(i, std::move(values[i]));
  }
  if (missing) {
    structure->_missing = missing;
    structure->_pending.store(true, std::memory_order_relaxed);
  }
  return structure;
}

std::shared_ptr<ValueStructure> ValueStructure::makeRead(const std::shared_ptr<TypeStructure> &type,
                                                         std::vector<std::shared_ptr<Value>> values) {
  if (!type)
    throw TypeErrors::unexpectedNullType(Component, "makeRead");
  if (values.size() != type->fields().size())
    throw GeneralErrors::assertion(Component, "values.size() == fields().size()",
                                   "src/Tavik/Tavik_ValueStructure", __LINE__);
  for (const auto &value : values)
    if (!value)
      throw ContainerErrors::unexpectedNullValue(Component, "makeRead");
  auto structure = _allocate(type);
  // A reader may hand over a stored default it read: it stays shared.
  for (std::size_t i = 0; i < values.size(); ++i)
    structure->_put(i, std::move(values[i]));
  return structure;
}

std::shared_ptr<ValueStructure> ValueStructure::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueStructure>(value, TypeCode::Structure, Component, Lexicon::Structure);
}

std::shared_ptr<ValueStructure const> ValueStructure::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueStructure>(value, TypeCode::Structure, Component, Lexicon::Structure);
}

TypeCode ValueStructure::typeCode() const { return TypeCode::Structure; }

std::shared_ptr<Type> ValueStructure::type() const { return _type; }

void ValueStructure::checkType(const std::string &component, const std::string &context,
                               Type *expected) const {
  ValueHelper::checkCodeAndId(this, *_type, component, context, expected);
}

std::string ValueStructure::representation() const {
  const ValueWalkLevel level(Component, "representation");
  return fieldsText(*_type, values(), [](const Value &v) { return v.representation(); });
}

std::string ValueStructure::description() const {
  const ValueWalkLevel level(Component, "description");
  const NameSpace &nameSpace = _type->typeName().nameSpace();
  return StringHelper::typed(
      fieldsText(*_type, values(), [&](const Value &v) { return v.descriptionIn(nameSpace); }),
      _type->representation());
}

std::string ValueStructure::descriptionIn(const NameSpace &nameSpace) const {
  const ValueWalkLevel level(Component, "descriptionIn");
  return StringHelper::typed(
      fieldsText(*_type, values(), [&](const Value &v) { return v.descriptionIn(nameSpace); }),
      _type->representationIn(nameSpace));
}

std::size_t ValueStructure::hash() const {
  const ValueWalkLevel level(Component, "hash");
  uint64_t seed = 0;
  for (const auto &value : values())
    seed = Value::combineHash(seed, value->hash());
  return seed;
}

bool ValueStructure::equal(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "equal");
  if (auto answer = ValueHelper::equalPrelude(this, other, Component))
    return *answer;
  auto structure = std::static_pointer_cast<ValueStructure const>(other);
  if (structure->_type->runtimeId != _type->runtimeId || structure->_count != _count)
    return false;
  const FieldValues mine = values(), theirs = structure->values();
  for (size_t i = 0; i < _count; ++i)
    if (!mine[i]->equal(theirs[i]))
      return false;
  return true;
}

int ValueStructure::compare(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "compare");
  if (auto answer = ValueHelper::comparePrelude(this, other, Component))
    return *answer;
  auto structure = std::static_pointer_cast<ValueStructure const>(other);
  int order = ValueHelper::orderTypes(*_type, *structure->_type);
  if (order != 1)
    return order;
  const FieldValues mine = values(), theirs = structure->values();
  size_t n = std::min(_count, structure->_count);
  for (size_t i = 0; i < n; ++i) {
    int c = mine[i]->compare(theirs[i]);
    if (c != 1)
      return c;
  }
  return ValueHelper::order(_count, structure->_count);
}

std::shared_ptr<ValueStructure> ValueStructure::copy() const {
  const ValueWalkLevel level(Component, "copy");
  auto structure = _allocate(_type);
  // A default still waiting waits in the copy too, to be made once, where it
  // is read, rather than made here and copied.
  const auto copySlots = [&] {
    uint32_t missing = 0;
    for (std::size_t i = 0; i < _count && i < structure->_count; ++i) {
      // A stored default still shared stays shared in the copy, and at()
      // of the copy copies it as at() of this structure would. The flag is
      // read first: at() on another thread clears it after writing the slot.
      if (_shares()[i].load(std::memory_order_acquire)) {
        structure->_shares()[i].store(true, std::memory_order_relaxed);
        continue;
      }
      if (!_values()[i]) {
        ++missing;
        continue;
      }
      structure->_put(i, Value::copy(_values()[i]));
    }
    if (missing) {
      structure->_missing = missing;
      structure->_pending.store(true, std::memory_order_relaxed);
    }
  };
  if (_pending.load(std::memory_order_acquire)) {
    // Readers on other threads may be making defaults meanwhile.
    std::lock_guard<std::recursive_mutex> guard(structureDefaultsLock());
    copySlots();
  } else {
    copySlots();
  }
  return structure;
}

const TypeStructureField &ValueStructure::_field(const std::string &name) const {
  if (const TypeStructureField *field = _type->find(name))
    return *field;    // held by the type
  _type->check(name); // raises the type's own error for an unknown name
  throw GeneralErrors::assertion(Component, "_type->check(name) raises", "src/Tavik/Tavik_ValueStructure",
                                 __LINE__);
}

std::size_t ValueStructure::_index(const std::string &name) const { return _field(name).index(); }

std::shared_ptr<Value> ValueStructure::at(const std::string &name) {
  const std::size_t index = _index(name);
  _ready();
  if (_shares()[index].load(std::memory_order_acquire)) [[unlikely]]
    _unshare(index);
  // Every value a slot holds may be changed by whoever holds the structure:
  // only stored defaults are shared as const, and those are never held.
  return std::const_pointer_cast<Value>(_values()[index]);
}

void ValueStructure::_unshare(std::size_t index) {
  // The caller may change what it is handed: it gets a copy of its own, made
  // once, and the stored default stays as the registry holds it. The copy is
  // made outside the lock; of two threads that made one, the first to take
  // the lock puts its copy in.
  std::shared_ptr<Value> copied = Value::copy(_storedDefault(index));
  ValueContainment::hold(copied);
  std::lock_guard<std::recursive_mutex> guard(structureDefaultsLock());
  if (!_shares()[index].load(std::memory_order_relaxed))
    return;
  _values()[index] = std::move(copied);
  _shares()[index].store(false, std::memory_order_release);
}

void ValueStructure::set(const std::string &name, std::shared_ptr<Value> value) {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, "set");
  const TypeStructureField &field = _field(name);
  // A primitive value fits a primitive field type when the codes match: the
  // common case needs no call.
  const TypeCode code = value->code();
  if (code != field.type()->typeCode || code > TypeCode::Blob)
    value->checkType(Component, StructureSetContext, field.type().get());
  ValueContainment::check(Component, StructureSetContext, this, value);
  const std::size_t index = field.index();
  // A field set before its default was made needs none.
  if (!_values()[index] && !_shares()[index].load(std::memory_order_relaxed) && --_missing == 0)
    _pending.store(false, std::memory_order_relaxed);
  // A caller may set a stored default it read: it is shared, and at()
  // copies it then.
  _put(index, std::move(value));
}

} // namespace Tavik
