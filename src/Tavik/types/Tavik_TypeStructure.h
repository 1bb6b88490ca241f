#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_NameIndex.h"
#include "Tavik_Type.h"
#include "Tavik_TypeName.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Value;

// One field of a structure; shared by the descriptor and every structure made from it.
class TypeStructureField {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeStructureField(Token, uint64_t index, std::string name, std::shared_ptr<Type> type,
                     std::shared_ptr<const Value> defaultValue, std::string documentation);

  // Keeps its own copy (Value::copy) of a non-null default; checks nothing.
  static std::shared_ptr<TypeStructureField> make(uint64_t index, std::string name,
                                                  std::shared_ptr<Type> type,
                                                  const std::shared_ptr<const Value> &defaultValue,
                                                  std::string documentation);
  // The same, keeping made itself: no one else may hold it.
  static std::shared_ptr<TypeStructureField> makeTaking(uint64_t index, std::string name,
                                                        std::shared_ptr<Type> type,
                                                        std::shared_ptr<const Value> made,
                                                        std::string documentation);

  uint64_t index() const { return _index; }
  const std::string &name() const { return _name; }
  const std::shared_ptr<Type> &type() const { return _type; }
  // Null when the field has none.
  const std::shared_ptr<const Value> &defaultValue() const { return _defaultValue; }
  // The bytes its default holds in place (ValueDefaults::footprint), 0 when
  // it has none; measured once, when the field is made.
  uint64_t defaultFootprint() const { return _defaultFootprint; }
  // Whether every structure that leaves the field out shares its default
  // itself until a caller takes it to change (ValueDefaults::shareable),
  // rather than getting a copy of its own when first read; decided once,
  // when the field is made, so that the field is read alike on every thread.
  bool defaultShared() const { return _defaultShared; }
  const std::string &documentation() const { return _documentation; }

  // name:type(=default), the type qualified.
  std::string description() const;

private:
  uint64_t _index;
  std::string _name;
  std::shared_ptr<Type> _type;
  std::shared_ptr<const Value> _defaultValue;
  uint64_t _defaultFootprint;
  bool _defaultShared;
  std::string _documentation;
};

// The fields of a structure as a program declares them, checked one by one.
class TypeStructureDescriptor {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeStructureDescriptor(Token, std::string name, std::string documentation);

  static std::shared_ptr<TypeStructureDescriptor> make(std::string name, std::string documentation);

  const std::string &name() const { return _name; }
  const std::string &documentation() const { return _documentation; }
  const std::vector<std::shared_ptr<TypeStructureField>> &fields() const { return _fields; }

  // A field without a default: refuses void (43), then an abstraction (1).
  void addField(std::string name, std::shared_ptr<Type> type, std::string documentation);
  // A field typed by its default: refuses a default of a kind that cannot type
  // a field that way (42).
  void addField(std::string name, const std::shared_ptr<const Value> &defaultValue,
                std::string documentation);
  // The general form: refuses a reserved name (120), then a name already used
  // (40). A refused field leaves the descriptor unchanged and uses no index.
  void addField(std::string name, std::shared_ptr<Type> type,
                const std::shared_ptr<const Value> &defaultValue, std::string documentation);
  // The same, taking a default made for this field alone as its own, without
  // the copy that addField keeps: a default of any size is made once.
  void addFieldTaking(std::string name, std::shared_ptr<Type> type, std::shared_ptr<const Value> made,
                      std::string documentation);

  // {fields}:Name, the field types relative to the global namespace.
  std::string description() const;

private:
  std::string _name;
  std::string _documentation;
  uint64_t _fieldCount = 0;
  std::vector<std::shared_ptr<TypeStructureField>> _fields;
  NameIndex<TypeStructureField> _fieldIndex;

public:
  // The component that its errors name.
  static const std::string Component;
};

// A named record of ordered, named fields (code 28). Immutable.
class TypeStructure final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeStructure(Token, TypeName typeName, const UUId &runtimeId,
                const std::shared_ptr<const TypeStructureDescriptor> &descriptor);

  // Takes the descriptor's documentation and fields; checks nothing else.
  // Without recursion: a chain of structures, each a field of the one
  // before, is dropped on a small stack whatever its length.
  ~TypeStructure() override;

  static std::shared_ptr<TypeStructure>
  make(TypeName typeName, const UUId &runtimeId,
       const std::shared_ptr<const TypeStructureDescriptor> &descriptor);
  static std::shared_ptr<TypeStructure> cast(const std::shared_ptr<Type> &type);

  const TypeName &typeName() const { return _typeName; }
  const std::string &documentation() const { return _documentation; }
  const std::vector<std::shared_ptr<TypeStructureField>> &fields() const { return _fields; }

  // Null for an unknown name.
  std::shared_ptr<TypeStructureField> query(const std::string &name) const;
  // The same field, held by the type and not copied; for the value lookups
  // made per field access.
  const TypeStructureField *find(const std::string &name) const;
  // Code 41 for an unknown name.
  std::shared_ptr<TypeStructureField> check(const std::string &name) const;
  // Every field bool or numeric; true without fields.
  bool isCompact() const;
  // Whether some field has a stored default of a kind that can be changed
  // (not a scalar, string, blob, enumeration or key): only a structure of
  // such a type can be handed one of its stored defaults to share.
  bool hasChangeableDefaults() const { return _changeableDefaults; }

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  // The field list relative to the structure's own namespace, then ":" and the qualified name.
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  // The footprint of a structure of these fields: the sum of what their
  // defaults hold (ValueDefaults::fieldFootprint), at least a slot.
  static uint64_t fieldsFootprint(const std::vector<std::shared_ptr<TypeStructureField>> &fields);

private:
  TypeName _typeName;
  std::string _documentation;
  std::vector<std::shared_ptr<TypeStructureField>> _fields;
  NameIndex<TypeStructureField> _fieldIndex;
  bool _changeableDefaults = false;

public:
  // The component that its errors name.
  static const std::string Component;
};

namespace StringHelper {

// {name:type=default, ...}: the field types as written inside nameSpace.
std::string fields(const NameSpace &nameSpace,
                   const std::vector<std::shared_ptr<TypeStructureField>> &fields);

} // namespace StringHelper
} // namespace Tavik
