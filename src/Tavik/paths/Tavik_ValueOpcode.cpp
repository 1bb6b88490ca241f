/*
 * Turns single document changes into immutable objects, and those objects into bytes and back. A
 * change comes from make, which checks its operands and stores copies of them, or from read, which
 * keeps what it has just read from the stream without another copy. write puts out the document
 * key and then the payload in exactly the order in which the matching read takes them, so the two
 * must change together. The kind itself is not among those bytes: whoever calls read must already
 * know which class to call.
 */
#include "Tavik_ValueOpcode.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_Path.h"
#include "Tavik_PathReader.h"
#include "Tavik_PathWriter.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_Type.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeWriter.h"
#include "Tavik_Value.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueWriter.h"

namespace Tavik {

const std::string ValueOpcode::Component = "Tavik.ValueOpcode";

namespace {

// Returns the very reference it was given, so no extra owner appears. makeTaking depends on this:
// a shared_ptr returned by value would live until the end of its whole if condition, use_count
// would be 2, and no value would ever be taken over. The result is good only as long as the
// argument lives.
template <class T> const T &checkedValue(const T &pointer, const std::string &operation) {
  if (!pointer) {
    throw ContainerErrors::unexpectedNullValue(ValueOpcode::Component, operation);
  }
  return pointer;
}

// The caller keeps its own pointer and the path behind it may still change, so the opcode gets a
// copy.
std::shared_ptr<const Path> copyPath(const std::shared_ptr<const Path> &path) {
  return checkedValue(path, "make")->copy();
}

std::shared_ptr<const Value> copyValue(const std::shared_ptr<const Value> &value) {
  return Value::copy(checkedValue(value, "make"));
}

// A value preceded by its own type, so that it reads back without the
// document's type.
void writeTyped(const std::shared_ptr<const Value> &value, const std::shared_ptr<StreamWriting> &stream) {
  // The type goes first because readTyped must have it before it can interpret the bytes of the
  // value.
  TypeWriter::write(value->type(), stream);
  ValueWriter::write(value, stream);
}

std::shared_ptr<Value> readTyped(const std::shared_ptr<StreamReading> &stream,
                                 const std::shared_ptr<const Definitions> &definitions) {
  std::shared_ptr<Type> type = TypeReader::read(stream, definitions);
  // Opcodes are what commit databases store and pass to each other: their
  // keys read as an earlier build wrote them.
  return ValueReader::read(type, stream, definitions, false, ValueReader::KeyReading::AsStored);
}

} // namespace

// The hash is computed from the parameters, not from the members, so it does not depend on the
// order in which members are initialized. The ids have no setters, so the hash cannot go stale.
ValueOpcodeKey::ValueOpcodeKey(const UUId &attachmentRuntimeId, const UUId &instanceId,
                               const UUId &conceptRuntimeId)
    : _attachmentRuntimeId(attachmentRuntimeId), _instanceId(instanceId), _conceptRuntimeId(conceptRuntimeId),
      _hash(Value::combineHash(Value::combineHash(attachmentRuntimeId.hash(), instanceId.hash()),
                               conceptRuntimeId.hash())) {}

// Comparing hashes first lets unequal keys fail early. It cannot settle equality, since different
// ids may share a hash, so the three ids are still compared.
bool ValueOpcodeKey::operator==(const ValueOpcodeKey &other) const {
  return _hash == other._hash && _instanceId == other._instanceId &&
         _attachmentRuntimeId == other._attachmentRuntimeId && _conceptRuntimeId == other._conceptRuntimeId;
}

// With small numbers for ids, attachment 9 with instance 1 sorts before attachment 2 with instance
// 5, because the instance decides first. Neither of two keys is less than the other exactly when
// operator== holds, so ordered and hashed containers agree on what a duplicate is.
bool ValueOpcodeKey::operator<(const ValueOpcodeKey &other) const {
  if (_instanceId != other._instanceId) {
    return _instanceId < other._instanceId;
  }
  if (_attachmentRuntimeId != other._attachmentRuntimeId) {
    return _attachmentRuntimeId < other._attachmentRuntimeId;
  }
  return _conceptRuntimeId < other._conceptRuntimeId;
}

// Only the instance and the concept go into the result. The attachment is dropped, so two opcode
// keys that differ only there give keys made from the same parts.
std::shared_ptr<ValueKey> ValueOpcodeKey::toKey(const std::shared_ptr<TypeKey> &keyType,
                                                const std::shared_ptr<const Definitions> &definitions) const {
  if (!keyType || !definitions) {
    throw ContainerErrors::unexpectedNullValue("Tavik.ValueOpcodeKey", "toKey");
  }
  return ValueKey::make(keyType, definitions->checkConcept(_conceptRuntimeId), _instanceId);
}

ValueOpcode::~ValueOpcode() = default;

// readKey relies on this order. All three are plain ids, so swapping two on one side only would
// not fail here; it would name another document.
void ValueOpcode::writeKey(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_key.attachmentRuntimeId());
  stream->writeUUId(_key.instanceId());
  stream->writeUUId(_key.conceptRuntimeId());
}

ValueOpcodeKey ValueOpcode::readKey(const std::shared_ptr<StreamReading> &stream) {
  // Each id is read in its own statement because C++ leaves the evaluation order of function
  // arguments open: three reads inside the constructor call could mix the ids up.
  const UUId attachment = stream->readUUId();
  const UUId instance = stream->readUUId();
  const UUId concept_ = stream->readUUId();
  return ValueOpcodeKey(attachment, instance, concept_);
}

// ---- Document_Set ---------------------------------------------------------------

ValueOpcodeDocumentSet::ValueOpcodeDocumentSet(Token, const ValueOpcodeKey &key,
                                               std::shared_ptr<const Value> value)
    : ValueOpcode(ValueOpcodeType::Document_Set, key), _value(std::move(value)) {}

// The constructor is public because make_shared has to reach it, but its Token type is private and
// has an explicit constructor, so outside code must come through the factories.
std::shared_ptr<ValueOpcodeDocumentSet>
ValueOpcodeDocumentSet::make(const ValueOpcodeKey &key, const std::shared_ptr<const Value> &value) {
  return std::make_shared<ValueOpcodeDocumentSet>(Token(), key, copyValue(value));
}

namespace {

// True when reference is the only one to a structure whose fields are all of
// kinds that never change (their copy is the value itself): no one else can
// change it, so a copy would hold the same. Every other value is copied.
bool isValueOpcodeSoleReference(const std::shared_ptr<const Value> &reference) {
  // This count works only because the parameter is a reference: taken by value, it would itself be
  // a second owner. The type code is tested before the cast below, which is valid for a
  // ValueStructure only.
  if (reference.use_count() != 1 || reference->typeCode() != TypeCode::Structure) {
    return false;
  }
  for (const auto &field : static_cast<const ValueStructure &>(*reference).values()) {
    const TypeCode code = field->typeCode();
    // The first test goes by the numeric order of TypeCode: codes up to and including Blob pass as
    // unchanging, and beyond it only Enumeration and Key do. A kind inserted before Blob would
    // therefore be accepted without any edit here. One field of another kind is enough to force a
    // copy, while a structure with no fields passes.
    if (static_cast<uint8_t>(code) > static_cast<uint8_t>(TypeCode::Blob) && code != TypeCode::Enumeration &&
        code != TypeCode::Key) {
      return false;
    }
  }
  return true;
}

} // namespace

// When the value is taken over, the caller's pointer is left empty. Otherwise value, being a named
// variable, reaches make as an ordinary reference: it is copied and the caller's pointer stays as
// it was. Callers should treat the pointer as given away in both cases.
std::shared_ptr<ValueOpcodeDocumentSet>
ValueOpcodeDocumentSet::makeTaking(const ValueOpcodeKey &key, std::shared_ptr<const Value> &&value) {
  if (checkedValue(value, "make") && isValueOpcodeSoleReference(value)) {
    return std::make_shared<ValueOpcodeDocumentSet>(Token(), key, std::move(value));
  }
  return make(key, value);
}

std::shared_ptr<ValueOpcodeDocumentSet>
ValueOpcodeDocumentSet::read(const std::shared_ptr<StreamReading> &stream,
                             const std::shared_ptr<const Definitions> &defs) {
  // The key is read in a statement of its own, ahead of the value, because both come from the same
  // stream.
  const ValueOpcodeKey key = readKey(stream);
  return std::make_shared<ValueOpcodeDocumentSet>(Token(), key, readTyped(stream, defs));
}

void ValueOpcodeDocumentSet::write(const std::shared_ptr<StreamWriting> &stream) const {
  writeKey(stream);
  writeTyped(_value, stream);
}

// ---- Document_Update ------------------------------------------------------------

ValueOpcodeDocumentUpdate::ValueOpcodeDocumentUpdate(Token, const ValueOpcodeKey &key,
                                                     std::shared_ptr<const Path> path,
                                                     std::shared_ptr<const Value> value)
    : ValueOpcode(ValueOpcodeType::Document_Update, key), _path(std::move(path)), _value(std::move(value)) {}

std::shared_ptr<ValueOpcodeDocumentUpdate>
ValueOpcodeDocumentUpdate::make(const ValueOpcodeKey &key, const std::shared_ptr<const Path> &path,
                                const std::shared_ptr<const Value> &value) {
  return std::make_shared<ValueOpcodeDocumentUpdate>(Token(), key, copyPath(path), copyValue(value));
}

std::shared_ptr<ValueOpcodeDocumentUpdate>
ValueOpcodeDocumentUpdate::read(const std::shared_ptr<StreamReading> &stream,
                                const std::shared_ptr<const Definitions> &defs) {
  const ValueOpcodeKey key = readKey(stream);
  std::shared_ptr<const Path> path = PathReader::read(stream, defs, ValueReader::KeyReading::AsStored);
  // Moving path in the same call that runs readTyped does no harm, whichever happens first, since
  // readTyped uses only the stream and the definitions.
  return std::make_shared<ValueOpcodeDocumentUpdate>(Token(), key, std::move(path), readTyped(stream, defs));
}

void ValueOpcodeDocumentUpdate::write(const std::shared_ptr<StreamWriting> &stream) const {
  writeKey(stream);
  PathWriter::write(_path, stream);
  writeTyped(_value, stream);
}

// ---- set and map operations -------------------------------------------------------

// The five kinds whose payload is a path and a set or a map share their form.
#define TAVIK_DEFINE_VALUE_OPCODE_CONTAINER(ClassName, Kind, Container)                                      \
  ClassName::ClassName(Token, const ValueOpcodeKey &key, std::shared_ptr<const Path> path,                   \
                       std::shared_ptr<const Container> value)                                               \
      : ValueOpcode(ValueOpcodeType::Kind, key), _path(std::move(path)), _value(std::move(value)) {}         \
                                                                                                             \
  std::shared_ptr<ClassName> ClassName::make(const ValueOpcodeKey &key,                                      \
                                             const std::shared_ptr<const Path> &path,                        \
                                             const std::shared_ptr<const Container> &value) {                \
    return std::make_shared<ClassName>(Token(), key, copyPath(path), checkedValue(value, "make")->copy());   \
  }                                                                                                          \
                                                                                                             \
  std::shared_ptr<ClassName> ClassName::read(const std::shared_ptr<StreamReading> &stream,                   \
                                             const std::shared_ptr<const Definitions> &defs) {               \
    const ValueOpcodeKey key = readKey(stream);                                                              \
    std::shared_ptr<const Path> path = PathReader::read(stream, defs, ValueReader::KeyReading::AsStored);    \
    std::shared_ptr<const Container> value = Container::cast(readTyped(stream, defs));                       \
    return std::make_shared<ClassName>(Token(), key, std::move(path), std::move(value));                     \
  }                                                                                                          \
                                                                                                             \
  void ClassName::write(const std::shared_ptr<StreamWriting> &stream) const {                                \
    writeKey(stream);                                                                                        \
    PathWriter::write(_path, stream);                                                                        \
    writeTyped(_value, stream);                                                                              \
  }

// Each line below defines the constructor, make, read and write of one class. The third argument
// sets the container type: Map_Subtract carries a ValueSet because keys alone are enough to remove
// entries. On reading, readTyped returns a general value, which Container::cast narrows to that
// type. A Set_Union and a Set_Subtract with equal key, path and set write the same bytes, so the
// kind has to be known from elsewhere.
TAVIK_DEFINE_VALUE_OPCODE_CONTAINER(ValueOpcodeSetUnion, Set_Union, ValueSet)
TAVIK_DEFINE_VALUE_OPCODE_CONTAINER(ValueOpcodeSetSubtract, Set_Subtract, ValueSet)
TAVIK_DEFINE_VALUE_OPCODE_CONTAINER(ValueOpcodeMapUnion, Map_Union, ValueMap)
TAVIK_DEFINE_VALUE_OPCODE_CONTAINER(ValueOpcodeMapSubtract, Map_Subtract, ValueSet)
TAVIK_DEFINE_VALUE_OPCODE_CONTAINER(ValueOpcodeMapUpdate, Map_Update, ValueMap)

#undef TAVIK_DEFINE_VALUE_OPCODE_CONTAINER

// ---- position arrays ----------------------------------------------------------------

ValueOpcodeXArrayInsert::ValueOpcodeXArrayInsert(Token, const ValueOpcodeKey &key,
                                                 std::shared_ptr<const Path> path, const UUId &beforePosition,
                                                 const UUId &position)
    : ValueOpcode(ValueOpcodeType::XArray_Insert, key), _path(std::move(path)),
      _beforePosition(beforePosition), _position(position) {}

std::shared_ptr<ValueOpcodeXArrayInsert>
ValueOpcodeXArrayInsert::make(const ValueOpcodeKey &key, const std::shared_ptr<const Path> &path,
                              const UUId &beforePosition, const UUId &position) {
  return std::make_shared<ValueOpcodeXArrayInsert>(Token(), key, copyPath(path), beforePosition, position);
}

std::shared_ptr<ValueOpcodeXArrayInsert>
ValueOpcodeXArrayInsert::read(const std::shared_ptr<StreamReading> &stream,
                              const std::shared_ptr<const Definitions> &defs) {
  const ValueOpcodeKey key = readKey(stream);
  std::shared_ptr<const Path> path = PathReader::read(stream, defs, ValueReader::KeyReading::AsStored);
  // beforePosition comes first, as in write. Both are plain ids, so exchanging them on one side
  // only would still read without an error, but would swap the new position with its neighbour.
  const UUId before = stream->readUUId();
  const UUId position = stream->readUUId();
  return std::make_shared<ValueOpcodeXArrayInsert>(Token(), key, std::move(path), before, position);
}

void ValueOpcodeXArrayInsert::write(const std::shared_ptr<StreamWriting> &stream) const {
  writeKey(stream);
  PathWriter::write(_path, stream);
  stream->writeUUId(_beforePosition);
  stream->writeUUId(_position);
}

ValueOpcodeXArrayUpdate::ValueOpcodeXArrayUpdate(Token, const ValueOpcodeKey &key,
                                                 std::shared_ptr<const Path> path, const UUId &position,
                                                 std::shared_ptr<const Value> value)
    : ValueOpcode(ValueOpcodeType::XArray_Update, key), _path(std::move(path)), _position(position),
      _value(std::move(value)) {}

// The path leads to the array and position picks the element inside it, so the id is stored beside
// the path and is not part of it.
std::shared_ptr<ValueOpcodeXArrayUpdate>
ValueOpcodeXArrayUpdate::make(const ValueOpcodeKey &key, const std::shared_ptr<const Path> &path,
                              const UUId &position, const std::shared_ptr<const Value> &value) {
  return std::make_shared<ValueOpcodeXArrayUpdate>(Token(), key, copyPath(path), position, copyValue(value));
}

std::shared_ptr<ValueOpcodeXArrayUpdate>
ValueOpcodeXArrayUpdate::read(const std::shared_ptr<StreamReading> &stream,
                              const std::shared_ptr<const Definitions> &defs) {
  const ValueOpcodeKey key = readKey(stream);
  std::shared_ptr<const Path> path = PathReader::read(stream, defs, ValueReader::KeyReading::AsStored);
  // The id stands before the typed value in the stream, so it must be read before readTyped runs
  // in the call below.
  const UUId position = stream->readUUId();
  return std::make_shared<ValueOpcodeXArrayUpdate>(Token(), key, std::move(path), position,
                                                   readTyped(stream, defs));
}

void ValueOpcodeXArrayUpdate::write(const std::shared_ptr<StreamWriting> &stream) const {
  writeKey(stream);
  PathWriter::write(_path, stream);
  stream->writeUUId(_position);
  writeTyped(_value, stream);
}

ValueOpcodeXArrayRemove::ValueOpcodeXArrayRemove(Token, const ValueOpcodeKey &key,
                                                 std::shared_ptr<const Path> path, const UUId &position)
    : ValueOpcode(ValueOpcodeType::XArray_Remove, key), _path(std::move(path)), _position(position) {}

// The path is the only operand here that can be null, and copyPath rejects that.
std::shared_ptr<ValueOpcodeXArrayRemove>
ValueOpcodeXArrayRemove::make(const ValueOpcodeKey &key, const std::shared_ptr<const Path> &path,
                              const UUId &position) {
  return std::make_shared<ValueOpcodeXArrayRemove>(Token(), key, copyPath(path), position);
}

std::shared_ptr<ValueOpcodeXArrayRemove>
ValueOpcodeXArrayRemove::read(const std::shared_ptr<StreamReading> &stream,
                              const std::shared_ptr<const Definitions> &defs) {
  const ValueOpcodeKey key = readKey(stream);
  std::shared_ptr<const Path> path = PathReader::read(stream, defs, ValueReader::KeyReading::AsStored);
  const UUId position = stream->readUUId();
  return std::make_shared<ValueOpcodeXArrayRemove>(Token(), key, std::move(path), position);
}

// These bytes are laid out like the beginning of a ValueOpcodeXArrayUpdate; only the kind tells a
// reader that no typed value follows.
void ValueOpcodeXArrayRemove::write(const std::shared_ptr<StreamWriting> &stream) const {
  writeKey(stream);
  PathWriter::write(_path, stream);
  stream->writeUUId(_position);
}

} // namespace Tavik
