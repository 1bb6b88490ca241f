#pragma once

#include "Tavik_Value.h"
#include "Tavik_ValueContainment.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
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
  // The field slots follow the object in the block that holds it and its
  // counts; slots points at them once that block is made. They start null.
  //
  // A structure made with make leaves null the slots of the fields whose
  // default is certain to be made without an error, and fills them only when
  // the structure is first read: a field set before that costs no default at
  // all. A field left out whose stored default the registry holds then refers
  // to that value, and gets a copy of its own only when at() hands it to a
  // caller who may change it; a stored default whose reads change caches in
  // it (TypeStructureField::defaultShared) is copied then instead, so that
  // threads reading different structures never read one such value. Every
  // reader (values, at, and every method that looks at the fields) sees the
  // defaults in place; they are filled at most once, also when several
  // threads read the structure at the same time.
  ValueStructure(Token, std::shared_ptr<TypeStructure> type, std::shared_ptr<Value> *const &slots,
                 std::size_t count) noexcept;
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
      structure->_values[i] = read(i);
      if (!structure->_values[i])
        _nullRead();
      ValueContainment::hold(structure->_values[i]);
    }
    // A reader may hand over a stored default it read: at() copies it then.
    structure->_sharing.store(structure->_anySharedSlot(), std::memory_order_relaxed);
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
  // The value of a field, handed out to a caller who may change it. An
  // unknown name raises TypeErrors::undefinedFieldName from the type. A
  // field that still shares its stored default gets a copy of its own first,
  // so that no change reaches the registry or another structure. Calls on
  // several threads at once are safe, also beside copy(): while some slot
  // still shares, at() takes a lock and gives the field asked its copy; once
  // none shares, it is a plain read. Giving a copy changes a slot, as set()
  // does, so threads that only read use read(), values() and the methods
  // that read the fields, which never write, and run beside at() only once
  // the structure shares nothing more.
  const std::shared_ptr<Value> &at(const std::string &name) const;
  // The value of a field for reading only: a field left out may hold its
  // stored default itself, shared with the registry and every structure
  // that left it out, so nothing may be changed through it. Never writes a
  // slot; an unknown name raises as at() does.
  const std::shared_ptr<Value> &read(const std::string &name) const {
    const std::size_t index = _index(name);
    _ready();
    return _values[index];
  }
  void set(const std::string &name, std::shared_ptr<Value> value);
  const std::shared_ptr<TypeStructure> &typeStructure() const { return _type; }
  // The field values in the order of the type's fields, for reading only, as
  // read() gives them; change a field through at() or set().
  std::span<const std::shared_ptr<Value>> values() const {
    _ready();
    return {_values, _count};
  }

private:
  // A structure of the type with every slot null, in one allocation.
  static std::shared_ptr<ValueStructure> _allocate(std::shared_ptr<TypeStructure> type);
  [[noreturn]] static void _nullRead();
  // The field of a name; an unknown name raises TypeErrors::undefinedFieldName
  // from the type.
  const TypeStructureField &_field(const std::string &name) const;
  std::size_t _index(const std::string &name) const;
  // Makes the defaults still missing, before any slot is read.
  void _ready() const {
    if (_pending.load(std::memory_order_acquire)) [[unlikely]]
      _makeDefaults();
  }
  void _makeDefaults() const;
  // Under the lock: gives the slot of field a copy of its stored default if
  // it still shares it, and clears _sharing once no slot shares any more.
  void _unshare(const TypeStructureField &field) const;
  // Whether some slot holds a stored default of a kind that can be changed,
  // shared with the registry; read with the slots it looks at held still.
  bool _anySharedSlot() const;

  // True while some slot is null for its default; stored with release once
  // the defaults are made, so that a reader that sees it false sees them.
  // With _missing, the slots still null for their default (changed by set,
  // and by _makeDefaults under its lock), it fits in the padding that ends
  // the base.
  mutable std::atomic<bool> _pending{false};
  // True while some slot may hold a changeable stored default shared with
  // the registry: set before the slots that share are published (under the
  // lock, or before the structure is handed out), cleared with release by
  // the at() that copies the last of them, so that an at() that sees it
  // false with acquire reads slots no other at() writes any more.
  mutable std::atomic<bool> _sharing{false};
  mutable uint32_t _missing = 0;
  std::shared_ptr<TypeStructure> _type;
  std::shared_ptr<Value> *_values;
  std::size_t _count;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
