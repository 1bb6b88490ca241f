#include "Tavik_DefinitionsWriter.h"

#include "Tavik_Attachment.h"
#include "Tavik_Codec.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamDiscarding.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_Value.h"
#include "Tavik_ValueWriter.h"

#include <unordered_set>

namespace Tavik {

const std::string DefinitionsWriter::Component = "Tavik.DefinitionsWriter";

namespace {

// What a writing does with the stored defaults: writes them, or only tallies
// what their walks would tally (ValueWriter::tally), for a check.
enum class Defaults { Written, Tallied };

// One writing: the stream and the ids already described in it.
class RegistryWriter {
public:
  RegistryWriter(std::shared_ptr<StreamWriting> stream, Defaults defaults)
      : _stream(std::move(stream)), _defaults(defaults) {}

  void writeDefinitions(const Definitions &definitions) {
    const auto types = definitions.types();
    _stream->writeUInt64(types.size());
    for (const auto &type : types) {
      writeType(type);
    }
    const auto attachments = definitions.attachments();
    _stream->writeUInt64(attachments.size());
    for (const auto &attachment : attachments) {
      _writeAttachment(*attachment);
    }
  }

  // Every type written enters one level, as in the reader, where a user type
  // described at its first occurrence nests its fields and its parent one
  // level below it: what the reader would refuse for its depth is refused.
  void writeType(const std::shared_ptr<Type> &type) {
    const StreamDepthGuard guard(_depth, DefinitionsWriter::Component, "writeType");
    _stream->writeUInt8(static_cast<uint8_t>(type->typeCode));
    switch (type->typeCode) {
    case TypeCode::Vec: {
      const auto &vec = static_cast<const TypeVec &>(*type);
      TypeReader::checkWrittenDimensions(vec, DefinitionsWriter::Component, "writeType");
      writeType(vec.elementType);
      _stream->writeUInt64(vec.size);
      return;
    }
    case TypeCode::Mat: {
      const auto &mat = static_cast<const TypeMat &>(*type);
      TypeReader::checkWrittenDimensions(mat, DefinitionsWriter::Component, "writeType");
      writeType(mat.elementType);
      _stream->writeUInt64(mat.columns);
      _stream->writeUInt64(mat.rows);
      return;
    }
    case TypeCode::Tuple: _writeTypes(static_cast<const TypeTuple &>(*type).types); return;
    case TypeCode::Variant: _writeTypes(static_cast<const TypeVariant &>(*type).types); return;
    case TypeCode::Optional: writeType(static_cast<const TypeOptional &>(*type).elementType); return;
    case TypeCode::Vector: writeType(static_cast<const TypeVector &>(*type).elementType); return;
    case TypeCode::Set: writeType(static_cast<const TypeSet &>(*type).elementType); return;
    case TypeCode::XArray: writeType(static_cast<const TypeXArray &>(*type).elementType); return;
    case TypeCode::Key: writeType(static_cast<const TypeKey &>(*type).elementType); return;
    case TypeCode::Map: {
      const auto &map = static_cast<const TypeMap &>(*type);
      writeType(map.keyType);
      writeType(map.elementType);
      return;
    }
    case TypeCode::Enumeration:
    case TypeCode::Structure:
    case TypeCode::Concept:
    case TypeCode::Club: _writeUserType(type); return;
    default:
      if (static_cast<uint8_t>(type->typeCode) > static_cast<uint8_t>(TypeCode::AnyConcept)) {
        throw PanicErrors::unhandledType(DefinitionsWriter::Component, "writeType", type);
      }
      return; // primitives, any and any_concept carry nothing more
    }
  }

private:
  void _writeTypes(const std::vector<std::shared_ptr<Type>> &types) {
    _stream->writeUInt64(types.size());
    for (const auto &member : types) {
      writeType(member);
    }
  }

  void _writeHead(const TypeName &typeName, const std::string &documentation) {
    _stream->writeUUId(typeName.nameSpace().uuid);
    _stream->writeString(typeName.nameSpace().name);
    _stream->writeString(typeName.name());
    _stream->writeString(documentation);
  }

  void _writeUserType(const std::shared_ptr<Type> &type) {
    _stream->writeUUId(type->runtimeId);
    if (_seen.count(type->runtimeId)) {
      return;
    }
    switch (type->typeCode) {
    case TypeCode::Enumeration: {
      const auto &enumeration = static_cast<const TypeEnumeration &>(*type);
      _writeHead(enumeration.typeName(), enumeration.documentation());
      _stream->writeUInt64(enumeration.cases().size());
      for (const auto &enumerationCase : enumeration.cases()) {
        _stream->writeString(enumerationCase->name());
        _stream->writeString(enumerationCase->documentation());
      }
      break;
    }
    case TypeCode::Structure: {
      const auto &structure = static_cast<const TypeStructure &>(*type);
      _writeHead(structure.typeName(), structure.documentation());
      _stream->writeUInt64(structure.fields().size());
      for (const auto &field : structure.fields()) {
        _stream->writeString(field->name());
        _stream->writeString(field->documentation());
        writeType(field->type());
        const auto &defaultValue = field->defaultValue();
        _stream->writeBool(defaultValue != nullptr);
        if (defaultValue) {
          if (_defaults == Defaults::Written)
            ValueWriter::write(defaultValue, _stream);
          else
            ValueWriter::tally(defaultValue, _stream);
        }
      }
      break;
    }
    case TypeCode::Concept: {
      const auto &concept_ = static_cast<const TypeConcept &>(*type);
      _writeHead(concept_.typeName(), concept_.documentation());
      _stream->writeBool(concept_.parent() != nullptr);
      if (concept_.parent()) {
        writeType(concept_.parent());
      }
      break;
    }
    default: {
      const auto &club = static_cast<const TypeClub &>(*type);
      _writeHead(club.typeName(), club.documentation());
      const auto members = club.members();
      _stream->writeUInt64(members.size());
      for (const auto &member : members) {
        _stream->writeUUId(member->runtimeId);
      }
      break;
    }
    }
    _seen.insert(type->runtimeId);
  }

  void _writeAttachment(const Attachment &attachment) {
    _stream->writeUUId(attachment.typeName.nameSpace().uuid);
    _stream->writeString(attachment.typeName.nameSpace().name);
    _stream->writeString(attachment.typeName.name());
    writeType(attachment.keyType);
    writeType(attachment.documentType);
    _stream->writeString(attachment.documentation);
    _stream->writeUUId(attachment.runtimeId);
  }

  std::shared_ptr<StreamWriting> _stream;
  Defaults _defaults;
  std::unordered_set<UUId> _seen;
  uint64_t _depth = 0;
};

// One write for every field default, as they are read.
void writeRegistry(const Definitions &definitions, const std::shared_ptr<StreamWriting> &stream,
                   Defaults defaults = Defaults::Written) {
  StreamWriteScope scope(*stream);
  RegistryWriter(stream, defaults).writeDefinitions(definitions);
}

// The encoding handed on to a stream at a time: the most an encoder holds of
// a registry written into a stream.
constexpr uint64_t HandOnBytes = uint64_t(1) << 20;
} // namespace

void DefinitionsWriter::write(const std::shared_ptr<Definitions const> &definitions,
                              const std::shared_ptr<StreamWriting> &stream) {
  if (!definitions || !stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "write");
  }
  // Every refusal of the write (a type its reader would refuse, stored
  // defaults that hold together more values of no byte than one read takes)
  // is worked out before the first byte reaches the stream, so that a
  // refused registry leaves nothing of it behind; the stream's own failures
  // remain. The check walks the types and only tallies the defaults: each was
  // written by the same walk when the id of its structure was worked out,
  // and that walk refuses a value alone, whatever the stream, so what the
  // defaults tally together is all they leave to refuse.
  writeRegistry(*definitions, StreamDiscarding::make(), Defaults::Tallied);
  // A stream that takes its codec's encodings as they are gets the
  // registry's encoding, handed on in pieces as it is made: one walk through
  // the encoder's own writes, with no copy of the whole in memory, whatever
  // the defaults. A write under way on the stream is joined instead, with
  // what it tallies.
  if (!StreamWriteScope::underWay(*stream)) {
    if (const auto codec = Codec::query(stream->codecName())) {
      if (StreamWriting *bytes = stream->encodingsStream(*codec)) {
        const auto encoder = codec->createEncoder();
        if (encoder->handOnTo(*bytes, HandOnBytes)) {
          writeRegistry(*definitions, encoder);
          const Blob rest = encoder->endEncoding();
          if (!rest.empty())
            bytes->writeUInt8s(rest.data(), rest.size());
          return;
        }
      }
    }
  }
  writeRegistry(*definitions, stream);
}

Blob DefinitionsEncoder::encode(const std::shared_ptr<Definitions const> &definitions,
                                const std::shared_ptr<StreamCodecInstancing> &codec) {
  if (!definitions || !codec) {
    throw ContainerErrors::unexpectedNullValue("Tavik.DefinitionsEncoder", "encode");
  }
  // A refusal drops the encoder with what it holds: no rehearsal is needed.
  auto encoder = codec->createEncoder();
  writeRegistry(*definitions, encoder);
  return encoder->endEncoding();
}

} // namespace Tavik
