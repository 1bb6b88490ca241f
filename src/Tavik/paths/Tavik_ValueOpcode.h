#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"
#include "Tavik_ValueOpcodeType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Definitions;
class Path;
class StreamReading;
class StreamWriting;
class TypeKey;
class Value;
class ValueKey;
class ValueMap;
class ValueSet;

// The identity of one document: the attachment and the key's instance and
// actual concept. Equal when the three ids are; ordered by instance id, then
// attachment id, then concept id. The hash is computed once, when the key is
// built, and serves hash tables only (it is never stored or sent).
class ValueOpcodeKey {
public:
  ValueOpcodeKey(const UUId &attachmentRuntimeId, const UUId &instanceId, const UUId &conceptRuntimeId);

  const UUId &attachmentRuntimeId() const { return _attachmentRuntimeId; }
  const UUId &instanceId() const { return _instanceId; }
  const UUId &conceptRuntimeId() const { return _conceptRuntimeId; }
  uint64_t hash() const { return _hash; }

  bool operator==(const ValueOpcodeKey &other) const;
  bool operator!=(const ValueOpcodeKey &other) const { return !(*this == other); }
  bool operator<(const ValueOpcodeKey &other) const;

  // The document's key as a key of keyType, its concept resolved in
  // definitions (the nil id gives the invalid concept; an unknown one raises
  // TypeErrors::unregisteredRuntimeId).
  std::shared_ptr<ValueKey> toKey(const std::shared_ptr<TypeKey> &keyType,
                                  const std::shared_ptr<const Definitions> &definitions) const;

private:
  UUId _attachmentRuntimeId;
  UUId _instanceId;
  UUId _conceptRuntimeId;
  uint64_t _hash;
};

// One change of one document. Immutable once made and shared freely: every
// factory keeps private deep copies of its operands, accessors hand them out
// as constants, and nothing is checked against a document before replay.
class ValueOpcode {
public:
  virtual ~ValueOpcode();

  // The key, then the kind's payload, in the opcode list binary form.
  virtual void write(const std::shared_ptr<StreamWriting> &stream) const = 0;

  ValueOpcodeType type() const { return _type; }
  const ValueOpcodeKey &key() const { return _key; }

  // The three ids of the key: attachment, instance, concept.
  void writeKey(const std::shared_ptr<StreamWriting> &stream) const;
  static ValueOpcodeKey readKey(const std::shared_ptr<StreamReading> &stream);

protected:
  ValueOpcode(ValueOpcodeType type, const ValueOpcodeKey &key) : _type(type), _key(key) {}

private:
  const ValueOpcodeType _type;
  const ValueOpcodeKey _key;

public:
  // The component that its errors name.
  static const std::string Component;
};

// A list of opcodes in replay order.
using ValueOpcodes = std::vector<std::shared_ptr<ValueOpcode>>;

// The whole document becomes a copy of value.
class ValueOpcodeDocumentSet final : public ValueOpcode {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueOpcodeDocumentSet(Token, const ValueOpcodeKey &key, std::shared_ptr<const Value> value);
  static std::shared_ptr<ValueOpcodeDocumentSet> make(const ValueOpcodeKey &key,
                                                      const std::shared_ptr<const Value> &value);
  // As make, with the value handed over: a structure of plain fields that no
  // one else holds is recorded as it is; every other value is copied.
  static std::shared_ptr<ValueOpcodeDocumentSet> makeTaking(const ValueOpcodeKey &key,
                                                            std::shared_ptr<const Value> &&value);
  static std::shared_ptr<ValueOpcodeDocumentSet> read(const std::shared_ptr<StreamReading> &stream,
                                                      const std::shared_ptr<const Definitions> &definitions);
  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  const std::shared_ptr<const Value> &value() const { return _value; }

private:
  const std::shared_ptr<const Value> _value;
};

// A copy of value is set at path.
class ValueOpcodeDocumentUpdate final : public ValueOpcode {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueOpcodeDocumentUpdate(Token, const ValueOpcodeKey &key, std::shared_ptr<const Path> path,
                            std::shared_ptr<const Value> value);
  static std::shared_ptr<ValueOpcodeDocumentUpdate> make(const ValueOpcodeKey &key,
                                                         const std::shared_ptr<const Path> &path,
                                                         const std::shared_ptr<const Value> &value);
  static std::shared_ptr<ValueOpcodeDocumentUpdate>
  read(const std::shared_ptr<StreamReading> &stream, const std::shared_ptr<const Definitions> &definitions);
  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  const std::shared_ptr<const Path> &path() const { return _path; }
  const std::shared_ptr<const Value> &value() const { return _value; }

private:
  const std::shared_ptr<const Path> _path;
  const std::shared_ptr<const Value> _value;
};

// The elements of value are added to the set at path.
class ValueOpcodeSetUnion final : public ValueOpcode {
  struct Token {
    explicit Token() = default;
  };
  // The diff hands over operands it has just built for the opcode alone.
  friend class ValueOpcodeHelper;

public:
  ValueOpcodeSetUnion(Token, const ValueOpcodeKey &key, std::shared_ptr<const Path> path,
                      std::shared_ptr<const ValueSet> value);
  static std::shared_ptr<ValueOpcodeSetUnion> make(const ValueOpcodeKey &key,
                                                   const std::shared_ptr<const Path> &path,
                                                   const std::shared_ptr<const ValueSet> &set);
  static std::shared_ptr<ValueOpcodeSetUnion> read(const std::shared_ptr<StreamReading> &stream,
                                                   const std::shared_ptr<const Definitions> &definitions);
  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  const std::shared_ptr<const Path> &path() const { return _path; }
  const std::shared_ptr<const ValueSet> &value() const { return _value; }

private:
  const std::shared_ptr<const Path> _path;
  const std::shared_ptr<const ValueSet> _value;
};

// The elements of value are removed from the set at path.
class ValueOpcodeSetSubtract final : public ValueOpcode {
  struct Token {
    explicit Token() = default;
  };
  // The diff hands over operands it has just built for the opcode alone.
  friend class ValueOpcodeHelper;

public:
  ValueOpcodeSetSubtract(Token, const ValueOpcodeKey &key, std::shared_ptr<const Path> path,
                         std::shared_ptr<const ValueSet> value);
  static std::shared_ptr<ValueOpcodeSetSubtract> make(const ValueOpcodeKey &key,
                                                      const std::shared_ptr<const Path> &path,
                                                      const std::shared_ptr<const ValueSet> &set);
  static std::shared_ptr<ValueOpcodeSetSubtract> read(const std::shared_ptr<StreamReading> &stream,
                                                      const std::shared_ptr<const Definitions> &definitions);
  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  const std::shared_ptr<const Path> &path() const { return _path; }
  const std::shared_ptr<const ValueSet> &value() const { return _value; }

private:
  const std::shared_ptr<const Path> _path;
  const std::shared_ptr<const ValueSet> _value;
};

// Every entry of value is inserted into the map at path, replacing an entry
// with an equal key.
class ValueOpcodeMapUnion final : public ValueOpcode {
  struct Token {
    explicit Token() = default;
  };
  // The diff hands over operands it has just built for the opcode alone.
  friend class ValueOpcodeHelper;

public:
  ValueOpcodeMapUnion(Token, const ValueOpcodeKey &key, std::shared_ptr<const Path> path,
                      std::shared_ptr<const ValueMap> value);
  static std::shared_ptr<ValueOpcodeMapUnion> make(const ValueOpcodeKey &key,
                                                   const std::shared_ptr<const Path> &path,
                                                   const std::shared_ptr<const ValueMap> &map);
  static std::shared_ptr<ValueOpcodeMapUnion> read(const std::shared_ptr<StreamReading> &stream,
                                                   const std::shared_ptr<const Definitions> &definitions);
  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  const std::shared_ptr<const Path> &path() const { return _path; }
  const std::shared_ptr<const ValueMap> &value() const { return _value; }

private:
  const std::shared_ptr<const Path> _path;
  const std::shared_ptr<const ValueMap> _value;
};

// The keys in value (a set of map keys) are removed from the map at path.
class ValueOpcodeMapSubtract final : public ValueOpcode {
  struct Token {
    explicit Token() = default;
  };
  // The diff hands over operands it has just built for the opcode alone.
  friend class ValueOpcodeHelper;

public:
  ValueOpcodeMapSubtract(Token, const ValueOpcodeKey &key, std::shared_ptr<const Path> path,
                         std::shared_ptr<const ValueSet> value);
  static std::shared_ptr<ValueOpcodeMapSubtract> make(const ValueOpcodeKey &key,
                                                      const std::shared_ptr<const Path> &path,
                                                      const std::shared_ptr<const ValueSet> &keySet);
  static std::shared_ptr<ValueOpcodeMapSubtract> read(const std::shared_ptr<StreamReading> &stream,
                                                      const std::shared_ptr<const Definitions> &definitions);
  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  const std::shared_ptr<const Path> &path() const { return _path; }
  const std::shared_ptr<const ValueSet> &value() const { return _value; }

private:
  const std::shared_ptr<const Path> _path;
  const std::shared_ptr<const ValueSet> _value;
};

// Each entry of value whose key is already in the map at path replaces that
// entry's value; other keys are ignored.
class ValueOpcodeMapUpdate final : public ValueOpcode {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueOpcodeMapUpdate(Token, const ValueOpcodeKey &key, std::shared_ptr<const Path> path,
                       std::shared_ptr<const ValueMap> value);
  static std::shared_ptr<ValueOpcodeMapUpdate> make(const ValueOpcodeKey &key,
                                                    const std::shared_ptr<const Path> &path,
                                                    const std::shared_ptr<const ValueMap> &map);
  static std::shared_ptr<ValueOpcodeMapUpdate> read(const std::shared_ptr<StreamReading> &stream,
                                                    const std::shared_ptr<const Definitions> &definitions);
  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  const std::shared_ptr<const Path> &path() const { return _path; }
  const std::shared_ptr<const ValueMap> &value() const { return _value; }

private:
  const std::shared_ptr<const Path> _path;
  const std::shared_ptr<const ValueMap> _value;
};

// The position array at path gets position, without a value, immediately
// before beforePosition.
class ValueOpcodeXArrayInsert final : public ValueOpcode {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueOpcodeXArrayInsert(Token, const ValueOpcodeKey &key, std::shared_ptr<const Path> path,
                          const UUId &beforePosition, const UUId &position);
  static std::shared_ptr<ValueOpcodeXArrayInsert> make(const ValueOpcodeKey &key,
                                                       const std::shared_ptr<const Path> &path,
                                                       const UUId &beforePosition, const UUId &position);
  static std::shared_ptr<ValueOpcodeXArrayInsert> read(const std::shared_ptr<StreamReading> &stream,
                                                       const std::shared_ptr<const Definitions> &definitions);
  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  const std::shared_ptr<const Path> &path() const { return _path; }
  const UUId &beforePosition() const { return _beforePosition; }
  const UUId &position() const { return _position; }

private:
  const std::shared_ptr<const Path> _path;
  const UUId _beforePosition;
  const UUId _position;
};

// A copy of value becomes the element at position of the array at path.
class ValueOpcodeXArrayUpdate final : public ValueOpcode {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueOpcodeXArrayUpdate(Token, const ValueOpcodeKey &key, std::shared_ptr<const Path> path,
                          const UUId &position, std::shared_ptr<const Value> value);
  static std::shared_ptr<ValueOpcodeXArrayUpdate> make(const ValueOpcodeKey &key,
                                                       const std::shared_ptr<const Path> &path,
                                                       const UUId &position,
                                                       const std::shared_ptr<const Value> &value);
  static std::shared_ptr<ValueOpcodeXArrayUpdate> read(const std::shared_ptr<StreamReading> &stream,
                                                       const std::shared_ptr<const Definitions> &definitions);
  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  const std::shared_ptr<const Path> &path() const { return _path; }
  const UUId &position() const { return _position; }
  const std::shared_ptr<const Value> &value() const { return _value; }

private:
  const std::shared_ptr<const Path> _path;
  const UUId _position;
  const std::shared_ptr<const Value> _value;
};

// The element at position of the array at path is removed; the position stays.
class ValueOpcodeXArrayRemove final : public ValueOpcode {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueOpcodeXArrayRemove(Token, const ValueOpcodeKey &key, std::shared_ptr<const Path> path,
                          const UUId &position);
  static std::shared_ptr<ValueOpcodeXArrayRemove>
  make(const ValueOpcodeKey &key, const std::shared_ptr<const Path> &path, const UUId &position);
  static std::shared_ptr<ValueOpcodeXArrayRemove> read(const std::shared_ptr<StreamReading> &stream,
                                                       const std::shared_ptr<const Definitions> &definitions);
  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  const std::shared_ptr<const Path> &path() const { return _path; }
  const UUId &position() const { return _position; }

private:
  const std::shared_ptr<const Path> _path;
  const UUId _position;
};

} // namespace Tavik

template <> struct std::hash<Tavik::ValueOpcodeKey> {
  size_t operator()(const Tavik::ValueOpcodeKey &key) const noexcept { return key.hash(); }
};
