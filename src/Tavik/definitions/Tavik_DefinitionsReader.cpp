/*
 * Turns the byte form of a registry back into a Definitions object by walking the stream once,
 * front to back. RegistryReader takes the types first and the attachments second; readType
 * dispatches on a code byte and calls itself for nested types, passing the depth down.
 * Enumerations, structures, concepts and clubs start with an id, and the registry built so far
 * tells whether a description has to be read. The reads must therefore keep the order in which
 * RegistryWriter writes. DefinitionsReader::read runs one RegistryReader per stream, and
 * DefinitionsDecoder::decode reaches it from a blob.
 */
#include "Tavik_DefinitionsReader.h"

#include "Tavik_Attachment.h"
#include "Tavik_Codec.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsDecoder.h"
#include "Tavik_DefinitionsHelper.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamSizing.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeHelper.h"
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
#include "Tavik_Value.h"
#include "Tavik_ValueReader.h"

namespace Tavik {

const std::string DefinitionsReader::Component = "Tavik.DefinitionsReader";

namespace {

// Smallest stream footprint of one type entry (its code byte) and of one
// club member (its id), for bounding reservations.
constexpr uint64_t MinTypeEntryBytes = 1;

// One reading: the stream and the registry being built. Whether a
// description follows a user type's id is decided by the registry: it does
// exactly when the registry does not hold the id yet.
class RegistryReader {
public:
  // The sizes come from the codec named by the stream, so the minimum sizes used to check counts
  // fit the encoding being read.
  explicit RegistryReader(std::shared_ptr<StreamReading> stream)
      : _stream(std::move(stream)), _definitions(Definitions::make()),
        _sizing(Codec::check(_stream->codecName())->createSizer()) {}

  std::shared_ptr<Definitions> readDefinitions() {
    const uint64_t typeCount = _stream->readUInt64();
    // The returned types are not kept here: user types enter _definitions through the create calls
    // below, and the others need no registration.
    for (uint64_t i = 0; i < typeCount; ++i) {
      readType(0);
    }
    const uint64_t attachmentCount = _stream->readUInt64();
    for (uint64_t i = 0; i < attachmentCount; ++i) {
      readAttachment();
    }
    return _definitions;
  }

  std::shared_ptr<Type> readType(uint64_t depth) {
    // Checked before the code byte is read. Depth starts at 0, so exactly MaxDepth levels are
    // accepted: a vector of optionals of a primitive uses depths 0, 1 and 2.
    if (depth >= StreamReadingHelper::MaxDepth) {
      throw StreamReadingHelper::nestingTooDeep(DefinitionsReader::Component, "readType");
    }
    const auto code = static_cast<TypeCode>(_stream->readUInt8());
    if (auto type = TypeHelper::queryPrimitive(code)) {
      return type;
    }
    // Enumerations and clubs take no depth because their descriptions contain no nested type
    // entry; a club names its members by id alone.
    switch (code) {
    case TypeCode::Vec: return readTypeVec(depth);
    case TypeCode::Mat: return readTypeMat(depth);
    case TypeCode::Tuple: return readTypeTuple(depth);
    case TypeCode::Optional: return TypeOptional::make(readType(depth + 1));
    case TypeCode::Vector: return TypeVector::make(readType(depth + 1));
    case TypeCode::Set: return TypeSet::make(readType(depth + 1));
    case TypeCode::XArray: return TypeXArray::make(readType(depth + 1));
    case TypeCode::Key: return TypeKey::make(readType(depth + 1));
    case TypeCode::Map: return readTypeMap(depth);
    case TypeCode::Any: return TypeAny::Instance();
    case TypeCode::Variant: return readTypeVariant(depth);
    case TypeCode::Enumeration: return readTypeEnumeration();
    case TypeCode::Structure: return readTypeStructure(depth);
    case TypeCode::Concept: return readTypeConcept(depth);
    case TypeCode::Club: return readTypeClub();
    case TypeCode::AnyConcept: return TypeAnyConcept::Instance();
    default: throw PanicErrors::unhandledTypeCode(DefinitionsReader::Component, "readType", code);
    }
  }

private:
  std::shared_ptr<Type> readTypeVec(uint64_t depth) {
    auto element = readType(depth + 1);
    const uint64_t size =
        TypeReader::checkDimension(_stream->readUInt64(), DefinitionsReader::Component, "readTypeVec");
    return TypeVec::make(std::move(element), size);
  }

  std::shared_ptr<Type> readTypeMat(uint64_t depth) {
    auto element = readType(depth + 1);
    const uint64_t columns =
        TypeReader::checkDimension(_stream->readUInt64(), DefinitionsReader::Component, "readTypeMat");
    const uint64_t rows =
        TypeReader::checkDimension(_stream->readUInt64(), DefinitionsReader::Component, "readTypeMat");
    // Bounds on each dimension alone do not bound their product (1000 by 1000 is already a million
    // elements), so the pair is checked as well.
    TypeReader::checkMatDimensions(columns, rows, DefinitionsReader::Component, "readTypeMat");
    return TypeMat::make(std::move(element), columns, rows);
  }

  std::vector<std::shared_ptr<Type>> readTypes(uint64_t depth) {
    const uint64_t count = _stream->readUInt64();
    std::vector<std::shared_ptr<Type>> types;
    // The count must pass before anything is reserved. With one byte as the least size of an
    // entry, a count of 1000 cannot be met by a stream holding 10 more bytes.
    StreamReadingHelper::checkCount(*_stream, count, MinTypeEntryBytes, DefinitionsReader::Component,
                                    "readType");
    types.reserve(StreamReadingHelper::reservable(*_stream, count, MinTypeEntryBytes));
    for (uint64_t i = 0; i < count; ++i) {
      types.push_back(readType(depth + 1));
    }
    return types;
  }

  std::shared_ptr<Type> readTypeTuple(uint64_t depth) { return TypeTuple::make(readTypes(depth)); }

  std::shared_ptr<Type> readTypeVariant(uint64_t depth) { return TypeVariant::make(readTypes(depth)); }

  std::shared_ptr<Type> readTypeMap(uint64_t depth) {
    // Key and element are read in separate statements because C++ leaves the evaluation order of
    // function arguments open, and the key comes first in the stream.
    auto key = readType(depth + 1);
    auto element = readType(depth + 1);
    return TypeMap::make(std::move(key), std::move(element));
  }

  struct Head {
    NameSpace nameSpace;
    std::string name;
    std::string documentation;
  };

  // Same order as _writeHead in the writer. Attachments do not use it, since their documentation
  // follows the key and document types.
  Head readHead() {
    Head head;
    head.nameSpace.uuid = _stream->readUUId();
    head.nameSpace.name = text();
    head.name = text();
    head.documentation = text();
    return head;
  }

  // Runs after the create call, so on a mismatch the entry is already in _definitions. The
  // exception abandons that registry, which readDefinitions hands out only once everything has
  // been read.
  template <class T>
  static void checkRuntimeId(const std::string &context, const std::shared_ptr<T> &created,
                             const UUId &stored) {
    if (created->runtimeId != stored) {
      throw TypeErrors::mismatchRuntimeId(DefinitionsReader::Component, context, created->representation(),
                                          created->runtimeId, stored);
    }
  }

  std::shared_ptr<Type> readTypeEnumeration() {
    const UUId stored = _stream->readUUId();
    if (auto known = _definitions->queryEnumeration(stored)) {
      return known;
    }
    auto head = readHead();
    auto descriptor = TypeEnumerationDescriptor::make(head.name, head.documentation);
    // A case holds two texts, each counted as at least one UInt64. If that takes 8 bytes, a case
    // needs 16, and 5 cases need 80.
    const uint64_t count = readCount("readTypeEnumeration", 2 * _sizing->sizeOfUInt64());
    for (uint64_t i = 0; i < count; ++i) {
      auto name = text();
      auto documentation = text();
      descriptor->addCase(std::move(name), std::move(documentation));
    }
    auto enumeration = _definitions->createEnumeration(head.nameSpace, descriptor);
    checkRuntimeId("readTypeEnumeration", enumeration, stored);
    return enumeration;
  }

  std::shared_ptr<Type> readTypeStructure(uint64_t depth) {
    const UUId stored = _stream->readUUId();
    if (auto known = _definitions->queryStructure(stored)) {
      return known;
    }
    auto head = readHead();
    auto descriptor = TypeStructureDescriptor::make(head.name, head.documentation);
    // Two texts and one type code are the least a field can take. The flag for its default is left
    // out, which keeps this a lower bound.
    const uint64_t count = readCount("readTypeStructure", 2 * _sizing->sizeOfUInt64() + MinTypeEntryBytes);
    for (uint64_t i = 0; i < count; ++i) {
      readTypeStructureField(*descriptor, depth);
    }
    // The structure enters the registry only after all its fields, just as the writer adds an id
    // to _seen after the description. Both sides must do this at the same point, or they would
    // disagree on whether a description follows a repeated id.
    auto structure = _definitions->createStructure(head.nameSpace, descriptor);
    checkRuntimeId("readTypeStructure", structure, stored);
    return structure;
  }

  void readTypeStructureField(TypeStructureDescriptor &descriptor, uint64_t depth) {
    auto name = text();
    auto documentation = text();
    auto type = readType(depth + 1);
    std::shared_ptr<const Value> defaultValue;
    // The flag tells whether a default follows. The value is read against the type just read, with
    // the registry built so far, so this has to come before type is moved into the descriptor.
    if (_stream->readBool()) {
      defaultValue = ValueReader::read(type, _stream, _definitions, false, ValueReader::KeyReading::AsStored);
    }
    descriptor.addField(std::move(name), std::move(type), defaultValue, std::move(documentation));
  }

  std::shared_ptr<Type> readTypeConcept(uint64_t depth) {
    const UUId stored = _stream->readUUId();
    if (auto known = _definitions->queryConcept(stored)) {
      return known;
    }
    auto head = readHead();
    std::shared_ptr<TypeConcept> parent;
    if (_stream->readBool()) {
      // The parent is a full type entry one level deeper, so a chain of concepts, each first
      // described inside its child, uses up one level of depth per ancestor.
      parent = TypeConcept::cast(readType(depth + 1));
    }
    auto concept_ = _definitions->createConcept(head.nameSpace, head.name, parent, head.documentation);
    checkRuntimeId("readTypeConcept", concept_, stored);
    return concept_;
  }

  std::shared_ptr<Type> readTypeClub() {
    const UUId stored = _stream->readUUId();
    if (auto known = _definitions->queryClub(stored)) {
      return known;
    }
    auto head = readHead();
    auto club = _definitions->createClub(head.nameSpace, head.name, head.documentation);
    // The id is compared before any member is added, so the check covers the club without its
    // membership.
    checkRuntimeId("readTypeClub", club, stored);
    const uint64_t count = readCount("readTypeClub", _sizing->sizeOfUUId());
    for (uint64_t i = 0; i < count; ++i) {
      // Members are stored as bare ids and looked up in the registry, so each concept must have
      // been read before the club that lists it.
      auto member = _definitions->checkConcept(_stream->readUUId());
      _definitions->createMembership(club, member);
    }
    return club;
  }

  void readAttachment() {
    NameSpace nameSpace;
    nameSpace.uuid = _stream->readUUId();
    nameSpace.name = text();
    auto name = text();
    // Both types start again at depth 0, as they do in the writer. A user type may be described
    // here for the first time, or given by id alone if it was read earlier.
    auto keyType = readType(0);
    auto documentType = readType(0);
    auto documentation = text();
    const UUId stored = _stream->readUUId();
    auto attachment = _definitions->createAttachment(nameSpace, std::move(name), keyType, documentType,
                                                     std::move(documentation));
    checkRuntimeId("readAttachment", attachment, stored);
  }

  // Errors raised here name readString as the operation, whichever method asked for the text.
  std::string text() {
    return DefinitionsHelper::readText(*_stream, DefinitionsReader::Component, "readString");
  }

  // minBytes must never exceed the real least size of an entry, or valid streams would be refused.
  uint64_t readCount(const std::string &operation, uint64_t minBytes) {
    const uint64_t count = _stream->readUInt64();
    StreamReadingHelper::checkCount(*_stream, count, minBytes, DefinitionsReader::Component, operation);
    return count;
  }

  // Must stay declared before _sizing: members are initialized in declaration order, and the
  // constructor reads _stream to create the sizer.
  std::shared_ptr<StreamReading> _stream;
  std::shared_ptr<Definitions> _definitions;
  std::shared_ptr<StreamSizing> _sizing;
};
} // namespace

std::shared_ptr<Definitions> DefinitionsReader::read(const std::shared_ptr<StreamReading> &stream) {
  // Has to come before the scope below, which dereferences the stream.
  if (!stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "read");
  }
  // One read for every field default: they share its budget.
  StreamReadScope scope(*stream);
  return RegistryReader(stream).readDefinitions();
}

// Null codecs are reported under the decoder's own component name, while later errors from the
// registry walk carry that of DefinitionsReader.
std::shared_ptr<Definitions> DefinitionsDecoder::decode(const Blob &blob,
                                                        const std::shared_ptr<StreamCodecInstancing> &codec) {
  if (!codec) {
    throw ContainerErrors::unexpectedNullValue("Tavik.DefinitionsDecoder", "decode");
  }
  return DefinitionsReader::read(codec->createDecoder(blob));
}

} // namespace Tavik
