#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"
#include "Tavik_ValueContainment.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class TypeStructure;
class TypeStructureField;

// The value of a structure type (code 28): one value per field, addressed by
// the field's name and stored at the field's index. Field values are shared,
// not copied, on the way in and out.
class ValueStructure final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  using Slot = std::shared_ptr<const Value>;

  // The field values of a structure in the order of its type's fields, for
  // reading only (see values()); valid while the structure lives and no
  // set() runs.
  class FieldValues {
  public:
    class Iterator {
    public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = Slot;
      using difference_type = std::ptrdiff_t;
      using pointer = const Slot *;
      using reference = const Slot &;

      Iterator() = default;
      Iterator(const ValueStructure *structure, std::size_t index) : _structure(structure), _index(index) {}
      const Slot &operator*() const { return _structure->_slot(_index); }
      const Slot *operator->() const { return &_structure->_slot(_index); }
      Iterator &operator++() {
        ++_index;
        return *this;
      }
      Iterator operator++(int) {
        Iterator before = *this;
        ++_index;
        return before;
      }
      bool operator==(const Iterator &other) const { return _index == other._index; }

    private:
      const ValueStructure *_structure = nullptr;
      std::size_t _index = 0;
    };

    explicit FieldValues(const ValueStructure &structure) : _structure(&structure) {}
    std::size_t size() const { return _structure->_count; }
    bool empty() const { return _structure->_count == 0; }
    const Slot &operator[](std::size_t index) const { return _structure->_slot(index); }
    Iterator begin() const { return Iterator(_structure, 0); }
    Iterator end() const { return Iterator(_structure, _structure->_count); }

  private:
    const ValueStructure *_structure;
  };

  // The field slots follow the object in the block that holds it and its
  // counts, and a flag per slot follows them; slots points at the slots once
  // that block is made. They start null.
  //
  // A structure made with make leaves null the slots of the fields whose
  // default is certain to be made without an error, and fills them only when
  // the structure is first read: a field set before that costs no default at
  // all. A field left out whose stored default the registry holds then reads
  // through to that value (its flag set, its slot null), and gets a copy of
  // its own only when at() hands it to a caller who may change it; a stored
  // default whose reads change caches in it (TypeStructureField::
  // defaultShared) is copied then instead, so that threads reading different
  // structures never read one such value. Every reader (values, read, and
  // every method that looks at the fields) sees the defaults in place and
  // never a value it could change through; they are filled at most once,
  // also when several threads read the structure at the same time.
  //
  // Threads: the readers (values, read, copy, representation, description,
  // hash, equal, compare and the writers and walks built on them) run side
  // by side on any number of threads, and so does at(): its first copy of a
  // shared field is published with release, and a reader sees either the
  // stored default or that copy, equal values, never a slot half written.
  // What a caller then changes through the value at() gave it, and set(),
  // are changes: one thread at a time, with no reader beside them.
  ValueStructure(Token, std::shared_ptr<TypeStructure> type, Slot *const &slots, std::size_t count) noexcept;
  ~ValueStructure() override;
  ValueStructure(const ValueStructure &) = delete;
  ValueStructure &operator=(const ValueStructure &) = delete;

  // Every field at a copy of its default, or at its type's default value.
  static std::shared_ptr<ValueStructure> make(const std::shared_ptr<TypeStructure> &type);
  // For readers that made the values of the fields given, in field order: a
  // null value stands for a field left out, which takes its default as make
  // gives it (made when the structure is first read, where make waits). The
  // values given are taken as they are; the count must match the fields.
  static std::shared_ptr<ValueStructure> makeGiven(const std::shared_ptr<TypeStructure> &type,
                                                   std::vector<std::shared_ptr<Value>> values);
  // For readers that made every value of its field's type, in field order:
  // only the count and the presence of the values are checked, and the
  // values are taken as they are.
  static std::shared_ptr<ValueStructure> makeRead(const std::shared_ptr<TypeStructure> &type,
                                                  std::vector<std::shared_ptr<Value>> values);
  // The same, with read(i) giving the value of field i, called once per
  // field in field order.
  template <class Read>
  static std::shared_ptr<ValueStructure> makeRead(std::shared_ptr<TypeStructure> type, Read &&read) {
    auto structure = _allocate(std::move(type));
    for (std::size_t i = 0; i < structure->_count; ++i) {
      std::shared_ptr<Value> value = read(i);
      if (!value)
        _nullRead();
      // A reader may hand over a stored default it read: it stays shared.
      structure->_put(i, std::move(value));
    }
    return structure;
  }
  static std::shared_ptr<ValueStructure> cast(const std::shared_ptr<Value> &value);
  static std::shared_ptr<ValueStructure const> cast(const std::shared_ptr<Value const> &value);

  TypeCode typeCode() const override;
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

  // A copy that shares what this structure still shares (see at).
  std::shared_ptr<ValueStructure> copy() const;
  // The value of a field, handed out to a caller who may change it: a
  // change through it is a change of this structure and of nothing else. An
  // unknown name raises TypeErrors::undefinedFieldName from the type. A
  // field that still shares its stored default gets a copy of its own first
  // (made once, also when several threads ask at once), so that no change
  // reaches the registry or another structure; once it has its own, at() is
  // a plain read. May run beside the readers (see the class comment).
  std::shared_ptr<Value> at(const std::string &name);
  // The value of a field of a structure held const, for reading only, as
  // read() gives it.
  const Slot &at(const std::string &name) const { return read(name); }
  // The value of a field for reading only: a field left out may read its
  // stored default itself, shared with the registry and every structure
  // that left it out. Never writes a slot; an unknown name raises as at()
  // does.
  const Slot &read(const std::string &name) const {
    const std::size_t index = _index(name);
    _ready();
    return _slot(index);
  }
  void set(const std::string &name, std::shared_ptr<Value> value);
  const std::shared_ptr<TypeStructure> &typeStructure() const { return _type; }
  // The field values in the order of the type's fields, for reading only, as
  // read() gives them; change a field through at() or set().
  FieldValues values() const {
    _ready();
    return FieldValues(*this);
  }

private:
  // A structure of the type with every slot null, in one allocation.
  static std::shared_ptr<ValueStructure> _allocate(std::shared_ptr<TypeStructure> type);
  [[noreturn]] static void _nullRead();
  // The field of a name; an unknown name raises TypeErrors::undefinedFieldName
  // from the type.
  const TypeStructureField &_field(const std::string &name) const;
  std::size_t _index(const std::string &name) const;
  // The value of field index as the readers see it, once the defaults are
  // made: the stored default it shares, or its slot.
  const Slot &_slot(std::size_t index) const {
    if (_shares()[index].load(std::memory_order_acquire)) [[unlikely]]
      return _storedDefault(index);
    return _values()[index];
  }
  const Slot &_storedDefault(std::size_t index) const;
  // Puts a value made or read for field index into its slot, before the
  // structure is handed out: the field's stored default itself, of a kind
  // that can be changed, is shared rather than held. A value of an immutable
  // kind (a scalar, a string, a blob, an enumeration or a key) is no stored
  // default that could be changed, and holds nothing: it goes in at once.
  [[gnu::always_inline]] void _put(std::size_t index, std::shared_ptr<Value> &&value) {
    if (immutableKind(value ? value->code() : TypeCode::Void)) [[likely]] {
      _values()[index] = std::move(value);
      _shares()[index].store(false, std::memory_order_relaxed);
      return;
    }
    _putChangeable(index, std::move(value));
  }
  void _putChangeable(std::size_t index, std::shared_ptr<Value> &&value);
  // Puts the default of field index as make gives it: its stored default,
  // shared, where the field shares it, else a value of its own.
  void _putDefault(std::size_t index);
  // Makes the defaults still missing, before any slot is read.
  void _ready() const {
    if (_pending.load(std::memory_order_acquire)) [[unlikely]]
      _makeDefaults();
  }
  void _makeDefaults() const;
  // Gives field index a copy of its own of the stored default it shares,
  // once, and publishes it.
  void _unshare(std::size_t index);

  // True while some slot is null for its default; stored with release once
  // the defaults are made, so that a reader that sees it false sees them.
  // With _missing, the slots still null for their default (changed by set,
  // and by _makeDefaults under its lock), it fits in the padding that ends
  // the base.
  mutable std::atomic<bool> _pending{false};
  mutable uint32_t _missing = 0;
  std::shared_ptr<TypeStructure> _type;
  std::size_t _count;
  // The slots follow the structure in its block, and a flag per slot
  // follows them (_shares): a slot whose flag is set is null and reads
  // through to its field's stored default. The flag is cleared with release
  // by the at() that gives the field its copy, after the slot is written, so
  // that a reader that sees it clear with acquire reads the slot written
  // whole. Where they lie is worked out, not held, so that a structure of a
  // few fields takes the block it took before the flags.
  Slot *_values() const { return reinterpret_cast<Slot *>(const_cast<ValueStructure *>(this) + 1); }
  std::atomic<bool> *_shares() const { return reinterpret_cast<std::atomic<bool> *>(_values() + _count); }

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
