/*
 * Rebuilds a model from its binary form in one forward pass over a stream. The model is seven
 * lists in a fixed order, each a count followed by its records, and types and literals begin with
 * a tag byte that selects what follows and may nest. Records carry no field names or lengths, so
 * the order of the reads is the format: moving one read misplaces what comes after it. decode
 * opens a stream over a blob through a codec and hands it to read, which runs a ModelReader made
 * for that one call.
 */
#include "Tavik_KQMDefinitionsReader.h"

#include "Tavik_KQMDefinitionsTags.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_DefinitionsHelper.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_TypeReader.h"

namespace Tavik {

const std::string KQMDefinitionsReader::Component = "Tavik.KQMDefinitionsReader";

namespace {

// Every record and every list item holds at least one field, and every field
// takes at least one byte in every codec.
constexpr uint64_t MinItemBytes = 1;

// Holds the stream by reference, so the stream must outlive it. Values are mostly read into locals
// before a make call, because C++ does not fix the order in which function arguments are
// evaluated, and two reads in one argument list could swap.
class ModelReader {
public:
  explicit ModelReader(StreamReading &stream) : _stream(stream) {}

  std::shared_ptr<KQMDefinitions> readDefinitions() {
    auto model = KQMDefinitions::make();
    // The order of these seven calls is part of the format. References are stored as name and
    // domain and are not looked up in the model, so a record may refer to one that comes later.
    readList(model->concepts, "readConcepts", [this] { return readConcept(); });
    readList(model->clubs, "readClubs", [this] { return readClub(); });
    readList(model->enumerations, "readEnumerations", [this] { return readEnumeration(); });
    readList(model->structures, "readStructures", [this] { return readStructure(); });
    readList(model->attachments, "readAttachments", [this] { return readAttachment(); });
    readList(model->functionPools, "readFunctionPools", [this] { return readFunctionPool(); });
    readList(model->attachmentFunctionPools, "readAttachmentFunctionPools",
             [this] { return readAttachmentFunctionPool(); });
    return model;
  }

private:
  // Every text of the model: the writer stops at a NUL byte, so a text
  // holding one is refused instead of being cut when written back.
  std::string text() {
    return DefinitionsHelper::readText(_stream, KQMDefinitionsReader::Component, "readString");
  }

  // Reads a count, then that many items, reserving only what the rest of
  // the stream can hold.
  template <class T, class F> void readList(std::vector<T> &items, const char *operation, F readItem) {
    const uint64_t count = _stream.readUInt64();
    // The count is just a number from the input, so it is checked before any memory is reserved
    // for it. At one byte per item, a count of 1000 with 10 bytes left can never be met.
    StreamReadingHelper::checkCount(_stream, count, MinItemBytes, KQMDefinitionsReader::Component, operation);
    items.reserve(StreamReadingHelper::reservable(_stream, count, MinItemBytes));
    // An item is appended only once it has been read whole. If a read throws, the exception leaves
    // readDefinitions and the partly filled model is dropped.
    for (uint64_t i = 0; i < count; ++i) {
      items.push_back(readItem());
    }
  }

  // Reads the namespace id, the namespace name and then the type's own name.
  TypeName readTypeName() {
    const UUId uuid = _stream.readUUId();
    std::string nameSpaceName = text();
    std::string name = text();
    return TypeName(NameSpace(uuid, std::move(nameSpaceName)), std::move(name));
  }

  KQMTypeReferenceDomain readReferenceDomain() {
    const uint8_t domain = _stream.readUInt8();
    // The range is tested before the cast, so no undeclared number becomes a domain: 6 passes, 7
    // throws. A new domain above 6 needs this bound raised too.
    if (domain > 6) {
      throw KQMErrors::unknownValue(KQMDefinitionsReader::Component, "readReferenceDomain",
                                    "Tavik::KQMTypeReferenceDomain");
    }
    return static_cast<KQMTypeReferenceDomain>(domain);
  }

  // The rest of a reference record, after its tag.
  KQMTypeReferencePtr readReferenceBody() {
    TypeName typeName = readTypeName();
    const auto domain = readReferenceDomain();
    // A primitive is rebuilt from its bare name alone. Its namespace id and name are dropped, but
    // they still had to be read to reach the domain byte.
    if (domain == KQMTypeReferenceDomain::Primitive) {
      return KQMTypeReference::byName(typeName.name());
    }
    return KQMTypeReference::make(std::move(typeName), domain);
  }

  // Where only a reference may stand.
  KQMTypeReferencePtr readOneTypeReference() {
    // The tag is consumed here, so readReferenceBody starts at the type name, just as it does when
    // readType has consumed the tag.
    if (_stream.readUInt8() != KQMDefinitionsTags::TagReference) {
      throw KQMErrors::notAReference(KQMDefinitionsReader::Component, "readOneTypeReference");
    }
    return readReferenceBody();
  }

  // Serves tuples and variants: a count, then that many full types, each with its own tag.
  std::vector<KQMTypePtr> readTypes() {
    std::vector<KQMTypePtr> types;
    readList(types, "readTypes", [this] { return readType(); });
    return types;
  }

  KQMTypePtr readType() {
    // The input decides how deep types nest, and each level is another call on the stack. The
    // guard is therefore taken at every level, before the tag is read, and works on the _depth
    // that literals use as well.
    const StreamDepthGuard guard(_depth, KQMDefinitionsReader::Component, "readType");
    const uint8_t tag = _stream.readUInt8();
    switch (tag) {
    case KQMDefinitionsTags::TagKey: return KQMTypeKey::make(readOneTypeReference());
    case KQMDefinitionsTags::TagVec: {
      auto element = readOneTypeReference();
      // The size is checked before the type is made, since the model's records check nothing
      // themselves.
      const uint64_t size =
          TypeReader::checkDimension(_stream.readUInt64(), KQMDefinitionsReader::Component, "readType");
      return KQMTypeVec::make(std::move(element), size);
    }
    case KQMDefinitionsTags::TagMat: {
      auto element = readOneTypeReference();
      // Columns come before rows. Each is checked alone first, then the two together.
      const uint64_t columns =
          TypeReader::checkDimension(_stream.readUInt64(), KQMDefinitionsReader::Component, "readType");
      const uint64_t rows =
          TypeReader::checkDimension(_stream.readUInt64(), KQMDefinitionsReader::Component, "readType");
      TypeReader::checkMatDimensions(columns, rows, KQMDefinitionsReader::Component, "readType");
      return KQMTypeMat::make(std::move(element), columns, rows);
    }
    case KQMDefinitionsTags::TagTuple: return KQMTypeTuple::make(readTypes());
    case KQMDefinitionsTags::TagOptional: return KQMTypeOptional::make(readType());
    case KQMDefinitionsTags::TagVector: return KQMTypeVector::make(readType());
    case KQMDefinitionsTags::TagSet: return KQMTypeSet::make(readType());
    case KQMDefinitionsTags::TagMap: {
      // Key and element are read in separate statements to fix their order; as two arguments of
      // make they could be read the wrong way round.
      auto key = readType();
      auto element = readType();
      return KQMTypeMap::make(std::move(key), std::move(element));
    }
    case KQMDefinitionsTags::TagVariant: return KQMTypeVariant::make(readTypes());
    case KQMDefinitionsTags::TagXArray: return KQMTypeXArray::make(readType());
    case KQMDefinitionsTags::TagReference: return readReferenceBody();
    // An unknown tag cannot be skipped, because nothing in the stream tells how long its record
    // is.
    default: throw KQMErrors::unhandledType(KQMDefinitionsReader::Component, "readType", "KQMType");
    }
  }

  std::shared_ptr<KQMLiteral> readLiteral() { return readLiteral(_stream.readUInt8()); }

  // Takes a tag that has already been read, because readStructure must look at that byte first to
  // tell a marker from a literal. A list of two values is the list tag, the count 2, then two
  // value records of tag, domain and text; the members go through the overload that reads its own
  // tag.
  std::shared_ptr<KQMLiteral> readLiteral(uint8_t tag) {
    const StreamDepthGuard guard(_depth, KQMDefinitionsReader::Component, "readLiteral");
    if (tag == KQMDefinitionsTags::TagLiteralList) {
      std::vector<std::shared_ptr<KQMLiteral>> members;
      readList(members, "readLiteral", [this] { return readLiteral(); });
      return KQMLiteralList::make(std::move(members));
    }
    if (tag == KQMDefinitionsTags::TagLiteralValue) {
      const uint8_t domain = _stream.readUInt8();
      // Domains 0 to 7 pass and 8 throws, before the cast.
      if (domain >= 8) {
        throw KQMErrors::unhandledType(KQMDefinitionsReader::Component, "readLiteralDomain",
                                       "Tavik::KQMLiteralDomain");
      }
      // The value stays text whatever its domain.
      return KQMLiteralValue::make(static_cast<KQMLiteralDomain>(domain), text());
    }
    throw KQMErrors::unhandledType(KQMDefinitionsReader::Component, "readLiteral", "Tavik::KQMLiteral");
  }

  std::shared_ptr<KQMFunctionPrototype> readPrototype() {
    std::string name = text();
    std::vector<KQMFunctionPrototype::Parameter> parameters;
    readList(parameters, "readPrototype", [this] {
      // The parameter's name comes before its type, so it is read in a statement of its own.
      std::string parameterName = text();
      return KQMFunctionPrototype::Parameter{std::move(parameterName), readType()};
    });
    auto returnType = readType();
    return KQMFunctionPrototype::make(std::move(name), std::move(parameters), std::move(returnType));
  }

  std::shared_ptr<KQMConcept> readConcept() {
    TypeName typeName = readTypeName();
    // Stays null when the flag is false; in that case no reference follows and the documentation
    // comes next.
    KQMTypeReferencePtr parent;
    if (_stream.readBool()) {
      parent = readOneTypeReference();
    }
    std::string documentation = text();
    const UUId runtimeId = _stream.readUUId();
    return KQMConcept::make(std::move(typeName), std::move(parent), std::move(documentation), runtimeId);
  }

  std::shared_ptr<KQMClub> readClub() {
    TypeName typeName = readTypeName();
    std::vector<KQMTypeReferencePtr> members;
    readList(members, "readClub", [this] { return readOneTypeReference(); });
    // A club's documentation follows its members, whereas enumerations and structures store theirs
    // ahead of their lists.
    std::string documentation = text();
    const UUId runtimeId = _stream.readUUId();
    return KQMClub::make(std::move(typeName), std::move(members), std::move(documentation), runtimeId);
  }

  std::shared_ptr<KQMEnumeration> readEnumeration() {
    TypeName typeName = readTypeName();
    std::string documentation = text();
    std::vector<std::shared_ptr<KQMEnumerationCase>> cases;
    readList(cases, "readEnumeration", [this] {
      std::string name = text();
      std::string caseDocumentation = text();
      return KQMEnumerationCase::make(std::move(name), std::move(caseDocumentation));
    });
    // The runtime id closes the record, after the cases.
    const UUId runtimeId = _stream.readUUId();
    return KQMEnumeration::make(std::move(typeName), std::move(cases), std::move(documentation), runtimeId);
  }

  std::shared_ptr<KQMStructure> readStructure() {
    TypeName typeName = readTypeName();
    std::string documentation = text();
    std::vector<std::shared_ptr<KQMStructureField>> fields;
    readList(fields, "readStructure", [this] {
      std::string name = text();
      auto type = readType();
      // This byte is either the literal's own tag or a marker placed before it. With the marker,
      // storedTypeDefault becomes true and the next byte is the literal's tag; without it, the
      // byte already read is that tag and must be passed on, not read again. A literal is read in
      // both cases, so a field without a default still needs its None literal in the stream.
      uint8_t tag = _stream.readUInt8();
      const bool storedTypeDefault = tag == KQMDefinitionsTags::TagStoredTypeDefault;
      if (storedTypeDefault) {
        tag = _stream.readUInt8();
      }
      auto defaultValue = readLiteral(tag);
      std::string fieldDocumentation = text();
      return KQMStructureField::make(std::move(name), std::move(type), std::move(defaultValue),
                                     std::move(fieldDocumentation), storedTypeDefault);
    });
    const UUId runtimeId = _stream.readUUId();
    return KQMStructure::make(std::move(typeName), std::move(fields), std::move(documentation), runtimeId);
  }

  std::shared_ptr<KQMAttachment> readAttachment() {
    TypeName typeName = readTypeName();
    // The key must be a reference, while the document may be any type, nested ones included.
    auto keyType = readOneTypeReference();
    auto documentType = readType();
    std::string documentation = text();
    const UUId runtimeId = _stream.readUUId();
    return KQMAttachment::make(std::move(typeName), std::move(keyType), std::move(documentType),
                               std::move(documentation), runtimeId);
  }

  std::shared_ptr<KQMFunctionPool> readFunctionPool() {
    const UUId uuid = _stream.readUUId();
    std::string name = text();
    std::vector<std::shared_ptr<KQMFunction>> functions;
    readList(functions, "readFunctionPool", [this] {
      // The prototype is read in its own statement so that it comes before the function's
      // documentation, which is then the only read left in the make call.
      auto prototype = readPrototype();
      return KQMFunction::make(std::move(prototype), text());
    });
    std::string documentation = text();
    return KQMFunctionPool::make(uuid, std::move(name), std::move(functions), std::move(documentation));
  }

  std::shared_ptr<KQMAttachmentFunctionPool> readAttachmentFunctionPool() {
    const UUId uuid = _stream.readUUId();
    std::string name = text();
    std::vector<std::shared_ptr<KQMAttachmentFunction>> functions;
    readList(functions, "readAttachmentFunctionPool", [this] {
      // The mutability flag stands ahead of the prototype; this is the one difference from the
      // records of a plain function pool.
      const bool isMutable = _stream.readBool();
      auto prototype = readPrototype();
      return KQMAttachmentFunction::make(isMutable, std::move(prototype), text());
    });
    std::string documentation = text();
    return KQMAttachmentFunctionPool::make(uuid, std::move(name), std::move(functions),
                                           std::move(documentation));
  }

  StreamReading &_stream;
  // Starts at 0 for each model, as every read makes a new ModelReader.
  uint64_t _depth = 0;
};
} // namespace

// Reading ends right after the attachment function pools, and whatever follows in the stream is
// not touched here.
std::shared_ptr<KQMDefinitions> KQMDefinitionsReader::read(const std::shared_ptr<StreamReading> &stream) {
  if (!stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "read");
  }
  return ModelReader(*stream).readDefinitions();
}

std::shared_ptr<KQMDefinitions>
KQMDefinitionsDecoder::decode(const Blob &blob, const std::shared_ptr<StreamCodecInstancing> &codec) {
  // The codec is checked here under the decoder's own component name, as the reader's Component
  // would name the wrong class. A null stream from createDecoder is refused by read.
  if (!codec) {
    throw ContainerErrors::unexpectedNullValue("Tavik.KQMDefinitionsDecoder", "decode");
  }
  return KQMDefinitionsReader::read(codec->createDecoder(blob));
}

} // namespace Tavik
