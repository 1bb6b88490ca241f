/*
 * Turns a KQM model into a flat run of stream tokens by walking it depth first. The encoder opens
 * a stream from the codec, the writer checks its arguments, and one ModelWriter goes through the
 * lists, with a method for each kind of record and shared ones for names, types, literals and
 * prototypes. ModelWriter buffers nothing, so the order of the calls is the format: swapping two
 * writes changes the layout for whoever decodes it. Types and literals begin with a tag byte
 * because their class varies; the other parts carry no mark and are known only by position.
 */
#include "Tavik_KQMDefinitionsWriter.h"

#include "Tavik_KQMDefinitionsTags.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_TypeReader.h"

namespace Tavik {

const std::string KQMDefinitionsWriter::Component = "Tavik.KQMDefinitionsWriter";

namespace {

class ModelWriter {
public:
  explicit ModelWriter(StreamWriting &stream) : _stream(stream) {}

  // An empty list still writes its count, so the seven lists are always found by position. A model
  // of two concepts and nothing else gives 2, the two records, then six zeros. A null entry is
  // noticed only when its turn comes, after the count that includes it.
  void writeDefinitions(const KQMDefinitions &model) {
    _stream.writeUInt64(model.concepts.size());
    for (const auto &concept_ : model.concepts) {
      writeConcept(*checked(concept_, "writeConcept"));
    }
    _stream.writeUInt64(model.clubs.size());
    for (const auto &club : model.clubs) {
      writeClub(*checked(club, "writeClub"));
    }
    _stream.writeUInt64(model.enumerations.size());
    for (const auto &enumeration : model.enumerations) {
      writeEnumeration(*checked(enumeration, "writeEnumeration"));
    }
    _stream.writeUInt64(model.structures.size());
    for (const auto &structure : model.structures) {
      writeStructure(*checked(structure, "writeStructure"));
    }
    _stream.writeUInt64(model.attachments.size());
    for (const auto &attachment : model.attachments) {
      writeAttachment(*checked(attachment, "writeAttachment"));
    }
    _stream.writeUInt64(model.functionPools.size());
    for (const auto &pool : model.functionPools) {
      writeFunctionPool(*checked(pool, "writeFunctionPool"));
    }
    _stream.writeUInt64(model.attachmentFunctionPools.size());
    for (const auto &pool : model.attachmentFunctionPools) {
      writeAttachmentFunctionPool(*checked(pool, "writeAttachmentFunctionPool"));
    }
  }

private:
  // Hands back the same reference it was given, so callers can dereference in place without
  // copying the pointer; the result lives only as long as the model's own pointer.
  template <class T>
  static const std::shared_ptr<T> &checked(const std::shared_ptr<T> &p, const char *operation) {
    if (!p) {
      throw ContainerErrors::unexpectedNullValue(KQMDefinitionsWriter::Component, operation);
    }
    return p;
  }

  void writeTypeName(const TypeName &typeName) {
    _stream.writeUUId(typeName.nameSpace().uuid);
    _stream.writeString(typeName.nameSpace().name);
    _stream.writeString(typeName.name());
  }

  // Also used for keys, vecs, mats, parents and club members, whose field can only be a reference;
  // the tag is written there too, so a reference has one form everywhere.
  void writeReference(const KQMTypeReference &reference) {
    _stream.writeUInt8(KQMDefinitionsTags::TagReference);
    writeTypeName(reference.typeName);
    const auto domain = static_cast<uint8_t>(reference.domain);
    // Domains 0 to 6 pass and 7 is refused. An enumerator added past that range needs this bound
    // raised as well.
    if (domain >= 7) {
      throw KQMErrors::unknownValue(KQMDefinitionsWriter::Component, "valueReferenceDomain",
                                    "KQMTypeReferenceDomain");
    }
    _stream.writeUInt8(domain);
  }

  void writeTypes(const std::vector<KQMTypePtr> &types) {
    _stream.writeUInt64(types.size());
    for (const auto &type : types) {
      writeType(type);
    }
  }

  // Prefix form: a tag, then the parts, nested types by recursion. A map from a reference to a
  // vector of references gives TagMap, the key's reference, TagVector, the element's reference. No
  // end mark is needed, since each tag fixes what follows and tuples and variants carry a count. A
  // class that no branch knows raises an error, so a new type needs a branch here.
  void writeType(const KQMTypePtr &type) {
    const KQMType *t = checked(type, "writeType").get();
    if (auto p = dynamic_cast<const KQMTypeReference *>(t)) {
      writeReference(*p);
    } else if (auto p = dynamic_cast<const KQMTypeKey *>(t)) {
      _stream.writeUInt8(KQMDefinitionsTags::TagKey);
      writeReference(*checked(p->elementType, "writeType"));
    } else if (auto p = dynamic_cast<const KQMTypeVec *>(t)) {
      // Only what the reader takes back is written.
      TypeReader::checkDimension(p->size, KQMDefinitionsWriter::Component, "writeType");
      _stream.writeUInt8(KQMDefinitionsTags::TagVec);
      writeReference(*checked(p->elementType, "writeType"));
      _stream.writeUInt64(p->size);
    } else if (auto p = dynamic_cast<const KQMTypeMat *>(t)) {
      // Columns and rows are checked singly, then as a pair, all before the tag, so a refused mat
      // adds none of its own tokens to the stream.
      TypeReader::checkMatDimensions(
          TypeReader::checkDimension(p->columns, KQMDefinitionsWriter::Component, "writeType"),
          TypeReader::checkDimension(p->rows, KQMDefinitionsWriter::Component, "writeType"),
          KQMDefinitionsWriter::Component, "writeType");
      _stream.writeUInt8(KQMDefinitionsTags::TagMat);
      writeReference(*checked(p->elementType, "writeType"));
      // Both sizes are plain UInt64 values, so nothing in the stream would reveal a swap: columns
      // come first.
      _stream.writeUInt64(p->columns);
      _stream.writeUInt64(p->rows);
    } else if (auto p = dynamic_cast<const KQMTypeTuple *>(t)) {
      _stream.writeUInt8(KQMDefinitionsTags::TagTuple);
      writeTypes(p->types);
    } else if (auto p = dynamic_cast<const KQMTypeOptional *>(t)) {
      _stream.writeUInt8(KQMDefinitionsTags::TagOptional);
      writeType(p->elementType);
    } else if (auto p = dynamic_cast<const KQMTypeVector *>(t)) {
      _stream.writeUInt8(KQMDefinitionsTags::TagVector);
      writeType(p->elementType);
    } else if (auto p = dynamic_cast<const KQMTypeSet *>(t)) {
      _stream.writeUInt8(KQMDefinitionsTags::TagSet);
      writeType(p->elementType);
    } else if (auto p = dynamic_cast<const KQMTypeMap *>(t)) {
      _stream.writeUInt8(KQMDefinitionsTags::TagMap);
      writeType(p->keyType);
      writeType(p->elementType);
    } else if (auto p = dynamic_cast<const KQMTypeVariant *>(t)) {
      _stream.writeUInt8(KQMDefinitionsTags::TagVariant);
      writeTypes(p->types);
    } else if (auto p = dynamic_cast<const KQMTypeXArray *>(t)) {
      _stream.writeUInt8(KQMDefinitionsTags::TagXArray);
      writeType(p->elementType);
    } else {
      throw KQMErrors::unhandledType(KQMDefinitionsWriter::Component, "writeType", t->representation());
    }
  }

  // A list nests by recursion: a list of two values gives TagLiteralList, 2, then twice
  // TagLiteralValue, a domain and the text. The text goes out as held, without being parsed or
  // compared with a field's type. A null literal matches neither cast and ends in the error
  // branch.
  void writeLiteral(const std::shared_ptr<KQMLiteral> &literal) {
    if (auto list = std::dynamic_pointer_cast<const KQMLiteralList>(literal)) {
      _stream.writeUInt8(KQMDefinitionsTags::TagLiteralList);
      _stream.writeUInt64(list->members.size());
      for (const auto &member : list->members) {
        writeLiteral(member);
      }
    } else if (auto value = std::dynamic_pointer_cast<const KQMLiteralValue>(literal)) {
      _stream.writeUInt8(KQMDefinitionsTags::TagLiteralValue);
      const auto domain = static_cast<uint8_t>(value->domain);
      if (domain >= 8) {
        throw KQMErrors::unknownValue(KQMDefinitionsWriter::Component, "valueLiteralDomain",
                                      "KQMLiteralDomain");
      }
      _stream.writeUInt8(domain);
      _stream.writeString(value->value);
    } else {
      throw KQMErrors::unhandledType(KQMDefinitionsWriter::Component, "writeLiteralBase", "KQMLiteral");
    }
  }

  // Parameters are held by value, so only their types can be null. The return type comes last and
  // is required: a null one raises an error in writeType.
  void writePrototype(const std::shared_ptr<KQMFunctionPrototype> &prototype) {
    const auto &p = *checked(prototype, "writePrototype");
    _stream.writeString(p.name);
    _stream.writeUInt64(p.parameters.size());
    for (const auto &parameter : p.parameters) {
      _stream.writeString(parameter.name);
      writeType(parameter.type);
    }
    writeType(p.returnType);
  }

  void writeConcept(const KQMConcept &c) {
    writeTypeName(c.typeName);
    // A concept may lack a parent, so null is no error here; the flag tells whether a reference
    // comes before the documentation.
    _stream.writeBool(c.parent != nullptr);
    if (c.parent) {
      writeReference(*c.parent);
    }
    _stream.writeString(c.documentation);
    _stream.writeUUId(c.runtimeId);
  }

  void writeClub(const KQMClub &c) {
    writeTypeName(c.typeName);
    _stream.writeUInt64(c.members.size());
    for (const auto &member : c.members) {
      writeReference(*checked(member, "writeClub"));
    }
    _stream.writeString(c.documentation);
    _stream.writeUUId(c.runtimeId);
  }

  void writeEnumeration(const KQMEnumeration &e) {
    writeTypeName(e.typeName);
    // Documentation stands before the counted list here and in structures, but after it in clubs
    // and both kinds of pool.
    _stream.writeString(e.documentation);
    _stream.writeUInt64(e.cases.size());
    for (const auto &c : e.cases) {
      const auto &enumerationCase = *checked(c, "writeEnumeration");
      _stream.writeString(enumerationCase.name);
      _stream.writeString(enumerationCase.documentation);
    }
    _stream.writeUUId(e.runtimeId);
  }

  void writeStructure(const KQMStructure &s) {
    writeTypeName(s.typeName);
    _stream.writeString(s.documentation);
    _stream.writeUInt64(s.fields.size());
    for (const auto &f : s.fields) {
      const auto &field = *checked(f, "writeStructure");
      _stream.writeString(field.name);
      writeType(field.type);
      // The tag is present only when the flag is set, and nothing marks its absence. It can be
      // told apart only because a literal must start with its own tag at this place, so its value
      // must differ from both literal tags.
      if (field.storedTypeDefault) {
        _stream.writeUInt8(KQMDefinitionsTags::TagStoredTypeDefault);
      }
      // Every field needs a literal object, even one without a default of interest, because null
      // is refused.
      writeLiteral(field.defaultValue);
      _stream.writeString(field.documentation);
    }
    _stream.writeUUId(s.runtimeId);
  }

  void writeAttachment(const KQMAttachment &a) {
    writeTypeName(a.typeName);
    writeReference(*checked(a.keyType, "writeAttachment"));
    writeType(a.documentType);
    _stream.writeString(a.documentation);
    _stream.writeUUId(a.runtimeId);
  }

  void writeFunctionPool(const KQMFunctionPool &pool) {
    _stream.writeUUId(pool.uuid);
    _stream.writeString(pool.name);
    _stream.writeUInt64(pool.functions.size());
    for (const auto &f : pool.functions) {
      const auto &function = *checked(f, "writeFunctionPool");
      writePrototype(function.prototype);
      _stream.writeString(function.documentation);
    }
    _stream.writeString(pool.documentation);
  }

  void writeAttachmentFunctionPool(const KQMAttachmentFunctionPool &pool) {
    _stream.writeUUId(pool.uuid);
    _stream.writeString(pool.name);
    _stream.writeUInt64(pool.functions.size());
    for (const auto &f : pool.functions) {
      const auto &function = *checked(f, "writeAttachmentFunctionPool");
      // This flag, ahead of the prototype, is the only difference from the layout of a plain
      // function pool.
      _stream.writeBool(function.isMutable);
      writePrototype(function.prototype);
      _stream.writeString(function.documentation);
    }
    _stream.writeString(pool.documentation);
  }

  // Not owned: the stream must outlive the writer, which holds here because the writer is a
  // temporary within one call.
  StreamWriting &_stream;
};
} // namespace

// Both pointers are checked before the first token. The encoding is not ended here; that is left
// to whoever made the stream.
void KQMDefinitionsWriter::write(const std::shared_ptr<const KQMDefinitions> &model,
                                 const std::shared_ptr<StreamWriting> &stream) {
  if (!model || !stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "write");
  }
  ModelWriter(*stream).writeDefinitions(*model);
}

// A null model is caught only in write, after the encoder is made, so that error names the
// writer's component, not the encoder's. Any error leaves before endEncoding, and no partial blob
// is returned.
Blob KQMDefinitionsEncoder::encode(const std::shared_ptr<const KQMDefinitions> &model,
                                   const std::shared_ptr<StreamCodecInstancing> &codec) {
  if (!codec) {
    throw ContainerErrors::unexpectedNullValue("Tavik.KQMDefinitionsEncoder", "encode");
  }
  auto encoder = codec->createEncoder();
  KQMDefinitionsWriter::write(model, encoder);
  return encoder->endEncoding();
}

} // namespace Tavik
