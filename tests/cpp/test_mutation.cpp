// The seeded mutation test: valid encodings of values, types, registries and
// prototypes, mutated thousands of times with a fixed seed, are fed to every
// decoder of outside bytes. Each input either decodes or raises a
// Tavik::Error: never another exception, a crash, a hang or an allocation
// that the input does not justify (the sanitizer build runs it too).
//
// A new decoder joins with one line in decoders() below: a name, its valid
// encodings and its decode call.

#include "Tavik_Attachment.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobPack.h"
#include "Tavik_BlobPackDescriptor.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_Codec.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsDecoder.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_DefinitionsToKQMDefinitions.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_FunctionPrototypeReader.h"
#include "Tavik_FunctionPrototypeWriter.h"
#include "Tavik_JsonKQMDefinitionsDecoder.h"
#include "Tavik_JsonKQMDefinitionsEncoder.h"
#include "Tavik_JsonValueDecoder.h"
#include "Tavik_JsonValueEncoder.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsReader.h"
#include "Tavik_KQMDefinitionsWriter.h"
#include "Tavik_Path.h"
#include "Tavik_PathDecoder.h"
#include "Tavik_PathEncoder.h"
#include "Tavik_RPCPacketCallBeginTransaction.h"
#include "Tavik_RPCPacketCallBlobRead.h"
#include "Tavik_RPCPacketCallBlobStreamWrite.h"
#include "Tavik_RPCPacketCallCommitDatas.h"
#include "Tavik_RPCPacketCallCreateBlob.h"
#include "Tavik_RPCPacketCallCreateBlobWithId.h"
#include "Tavik_RPCPacketCallCreateBlobs.h"
#include "Tavik_RPCPacketCallCreateCommitData.h"
#include "Tavik_RPCPacketCallCreateZeroBlob.h"
#include "Tavik_RPCPacketCallDownloadData.h"
#include "Tavik_RPCPacketCallExtendDefinitions.h"
#include "Tavik_RPCPacketCallKeysInAttachment.h"
#include "Tavik_RPCPacketCallReadBlob.h"
#include "Tavik_RPCPacketCallSetDatabase.h"
#include "Tavik_RPCPacketCallSetInAttachment.h"
#include "Tavik_RPCPacketCallUnknownBlobIds.h"
#include "Tavik_RPCPacketEncoder.h"
#include "Tavik_RPCPacketReturnCommitData.h"
#include "Tavik_RPCPacketReturnCommitHeader.h"
#include "Tavik_RPCPacketReturnOptionalCommitId.h"
#include "Tavik_RPCPacketReturnSetOfCommitId.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_StreamBinaryReader.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamRawReader.h"
#include "Tavik_StreamReaderBlob.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_StreamTokenBinaryReader.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeDecoder.h"
#include "Tavik_TypeEncoder.h"
#include "Tavik_TypeEnumeration.h"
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
#include "Tavik_TypeWriter.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOpcodeDecoder.h"
#include "Tavik_ValueOpcodeEncoder.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueWriter.h"
#include "Tavik_ValueXArray.h"
#include "rpc_test_support.h"
#include "sqlite_test_support.h"
#include "sync_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Tavik_Commit.h"
#include "Tavik_CommitDatabaseRemote.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_CommitSynchronizer.h"
#include "Tavik_NameSpace.h"
#include "Tavik_RPCPacketCallAttachmentGettingGet.h"
#include "Tavik_RPCPacketCallAttachmentMutatingDiff.h"
#include "Tavik_RPCPacketCallAttachmentMutatingInsertInXArray.h"
#include "Tavik_RPCPacketCallAttachmentMutatingUnionInSet.h"
#include "Tavik_RPCPacketCallBlobDatas.h"
#include "Tavik_RPCPacketCallBlobInfos.h"
#include "Tavik_RPCPacketCallCommitSyncData.h"
#include "Tavik_RPCPacketCallFunction.h"
#include "Tavik_RPCPacketCallService.h"
#include "Tavik_RPCPacketReturnBlob.h"
#include "Tavik_RPCPacketReturnCommitSyncData.h"
#include "Tavik_RPCPacketReturnService.h"
#include "Tavik_RPCPacketReturnVectorOfBlobData.h"
#include "Tavik_RPCPacketReturnVectorOfBlobInfo.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_ServiceRemoteAttachmentFunctionPool.h"
#include "Tavik_ServiceRemoteFunctionPool.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueProgram.h"

#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

namespace test_mutation {

using namespace Tavik;

namespace {

constexpr uint32_t Seed = 20261215;
// The default for each encoding; a decoder whose calls cost more sets a lower count of its own.
constexpr int MutationsPerEncoding = 150;

const NameSpace Shop(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");

// A registry with every kind of user type, and values of many kinds over it.
struct Fixture {
  std::shared_ptr<Definitions> definitions = Definitions::make();
  std::shared_ptr<TypeConcept> item;
  std::shared_ptr<TypeEnumeration> color;
  std::shared_ptr<TypeStructure> point;
  // The order matters: the first byte of an input in values() and jsonValues() is an index into
  // this list, taken modulo its size. Adding or moving a value changes which type a given byte
  // picks.
  std::vector<std::shared_ptr<Value>> values;
  // The type of each value, followed by types for which the fixture holds no value.
  std::vector<std::shared_ptr<Type>> types;
  std::vector<std::shared_ptr<FunctionPrototype>> prototypes;
  // Values with items that take no byte, whose counts share one budget per
  // read: mutated counts reach it.
  std::shared_ptr<ValueVector> empties;
  std::shared_ptr<ValueSet> emptySet;
  // A registry whose structure holds several field defaults, empty items
  // among them.
  std::shared_ptr<Definitions> defaults = Definitions::make();

  // Registers the user types first, as the enumeration, structure and key values are made from the
  // types that the registry returns. Later steps reuse earlier values: tags is also a default in
  // the second registry, and empties is the default of two of its fields, so a change to either
  // shows up in several encodings.
  Fixture() {
    item = definitions->createConcept(Shop, "Item", "things");
    auto book = definitions->createConcept(Shop, "Book", item, "");
    auto media = definitions->createClub(Shop, "Media", "");
    definitions->createMembership(media, book);
    auto colors = TypeEnumerationDescriptor::make("Color", "");
    colors->addCase("red", "warm");
    colors->addCase("blue", "");
    color = definitions->createEnumeration(Shop, colors);
    auto points = TypeStructureDescriptor::make("Point", "");
    points->addField("x", TypeInt32::Instance(), ValueInt32::make(7), "");
    points->addField("tags", TypeVector::make(TypeString::Instance()), "");
    points->addField("color", color, "");
    point = definitions->createStructure(Shop, points);
    definitions->createAttachment(Shop, "doc", item, point, "the point");

    auto strings = TypeVector::make(TypeString::Instance());
    auto doubles = TypeVector::make(TypeDouble::Instance());
    auto map = ValueMap::make(TypeMap::make(TypeString::Instance(), doubles));
    auto list = ValueVector::make(doubles, false, Codec::check("StreamBinary"));
    list->append(ValueDouble::make(1.5));
    list->append(ValueDouble::make(-2));
    map->set(ValueString::make("k"), list);
    auto set = ValueSet::make(TypeSet::make(TypeInt64::Instance()));
    set->add(ValueInt64::make(3));
    set->add(ValueInt64::make(-9));
    auto array = ValueXArray::make(TypeXArray::make(TypeString::Instance()));
    array->append(ValueString::make("a"));
    array->append(ValueString::make("b"));
    auto vec = ValueVec::make(TypeVec::make(TypeUInt16::Instance(), 5));
    vec->set(3, ValueUInt16::make(9));
    auto variant = TypeVariant::make({TypeInt32::Instance(), TypeString::Instance()});
    // Only tags is set here. x and color are left as make() gives them, and x was declared above
    // with a default of 7.
    auto structure = ValueStructure::make(point);
    auto tags = ValueVector::make(strings, false, Codec::check("StreamBinary"));
    tags->append(ValueString::make("t"));
    structure->set("tags", tags);
    auto tuple = ValueTuple::make({ValueBool::from(true), ValueFloat::make(0.5f), ValueString::make("x")});
    auto anyList =
        ValueVector::make(TypeVector::make(TypeAny::Instance()), false, Codec::check("StreamBinary"));
    anyList->append(ValueAny::make(structure));
    anyList->append(ValueAny::make(vec));
    // An any that holds nothing, next to two that hold a value, so the absent case is encoded too.
    anyList->append(ValueAny::make(nullptr));
    // Read packed, its elements are decoded in place.
    auto sizedTuple = ValueTuple::make(
        {ValueBool::from(true), ValueEnumeration::make(color, "blue"), vec, ValueFloat::make(0.5f)});
    auto sizedList =
        ValueVector::make(TypeVector::make(sizedTuple->type()), false, Codec::check("StreamBinary"));
    sizedList->append(sizedTuple);
    sizedList->append(sizedTuple);
    values = {
        map,
        sizedList,
        set,
        array,
        vec,
        ValueMat::make(TypeMat::make(TypeFloat::Instance(), 2, 3)),
        ValueVariant::make(variant, ValueString::make("v")),
        ValueOptional::make(TypeOptional::make(TypeInt8::Instance()), ValueInt8::make(-1)),
        ValueEnumeration::make(color, "blue"),
        ValueKey::make(TypeKey::make(item), item, UUId::parse("0d9e8f7a-6b5c-4d3e-8f1a-2b3c4d5e6f70")),
        structure,
        tuple,
        anyList,
    };
    // Taken from the list itself, so a new value brings its type along without a second edit.
    for (const auto &value : values) {
      types.push_back(value->type());
    }
    // A key over a club, where the key among the values above is over a concept.
    types.push_back(TypeKey::make(media));
    // Large vecs in one type: mutated sizes and counts pass what a default
    // may hold.
    auto quarter = TypeVec::make(TypeUInt8::Instance(), TypeReader::MaxDimension / 4);
    // The type names quarter four times: twice as a plain member, once inside an optional and once
    // as a choice of a variant. Each is a quarter of the largest dimension, so the sizes add up to
    // that dimension when all four are counted, and a mutation that enlarges one of them goes
    // beyond it.
    types.push_back(TypeTuple::make(
        {quarter, TypeOptional::make(quarter), TypeVariant::make({quarter, TypeInt8::Instance()}), quarter}));

    // A tuple without members has nothing to encode, so the three items rest on the count alone. A
    // mutated count can therefore claim a huge number of items without the input running out of
    // bytes, which is why a reader needs a limit other than the input's length.
    empties = ValueVector::make(TypeVector::make(TypeTuple::make({})), false, Codec::check("StreamBinary"));
    for (int i = 0; i < 3; ++i) {
      empties->append(ValueTuple::make({}));
    }
    // Void has one instance, so a single item is all that such a set can hold without a duplicate.
    emptySet = ValueSet::make(TypeSet::make(TypeVoid::Instance()));
    emptySet->add(ValueVoid::Instance());
    // The defaults with empty items stand between and after ordinary ones. A reader that loses its
    // place on none or nothing then goes wrong on the field that follows.
    auto fields = TypeStructureDescriptor::make("Defaults", "");
    fields->addField("n", TypeInt32::Instance(), ValueInt32::make(3), "");
    fields->addField("none", empties->type(), empties, "");
    fields->addField("tags", strings, tags, "");
    fields->addField("nothing", emptySet->type(), emptySet, "");
    fields->addField("more", empties->type(), empties, "");
    defaults->createStructure(Shop, fields);
    // Fields holding many elements together.
    auto bound = TypeStructureDescriptor::make("Bound", "");
    // a holds half of the largest dimension and b holds 2 times a quarter of it, the other half.
    // Each field is within the limit by itself, and only their sum comes up to it, so a mutated
    // size can take the structure past it.
    bound->addField("a", TypeVec::make(TypeUInt8::Instance(), TypeReader::MaxDimension / 2), "");
    bound->addField("b", TypeMat::make(TypeUInt8::Instance(), 2, TypeReader::MaxDimension / 4), "");
    defaults->createStructure(Shop, bound);
    // One prototype has two parameters, the first of a user type that the registry defines, and
    // the other has no parameter at all.
    prototypes = {
        FunctionPrototype::make("area", {{"shape", point}, {"scale", TypeDouble::Instance()}},
                                TypeFloat::Instance()),
        FunctionPrototype::make("none", {}, TypeVoid::Instance()),
    };
  }
};

// Built once, on the first call, and shared by all decoders from then on. The const covers the
// members but not the objects behind their pointers, so a decode call must not change what it
// reaches through them, or later inputs would meet another fixture.
const Fixture &fixture() {
  static const Fixture f;
  return f;
}

using Decode = std::function<void(const Blob &)>;

// One row of the test. The test first decodes each encoding as it stands, which must raise
// nothing, and then mutated copies of it. decode gives no result and speaks only through
// exceptions: a return means that the input was accepted, an Error that it was refused, and
// anything else fails the test unless libraryParseErrors lets it through.
struct MutationDecoder {
  std::string name;
  std::vector<Blob> encodings;
  Decode decode;
  // The JSON readers leave malformed text and BSON to the JSON library's own
  // parse errors, as their contract says; every other failure of theirs must
  // be a Tavik::Error.
  bool libraryParseErrors = false;
  int mutationsPerEncoding = MutationsPerEncoding;
};

// The exceptions that the JSON library's parsers raise for malformed text or
// BSON: its parse errors, and 406 for a number too large for a double.
bool raisedByLibraryParser(const nlohmann::json::exception &e) {
  // The id has to be tested because the library raises out_of_range for other reasons too, such as
  // a missing index (401) or key (403) in a document that is already parsed. Those would come from
  // the decoder's own access to the document and must count as failures.
  return dynamic_cast<const nlohmann::json::parse_error *>(&e) != nullptr ||
         (dynamic_cast<const nlohmann::json::out_of_range *>(&e) != nullptr && e.id == 406);
}

// Chooses the reader by the codec's name. Any name other than the two tested here gets the
// StreamBinary reader, so a new codec needs a branch of its own, or its bytes are read in the
// wrong format.
std::shared_ptr<StreamReading> byteSource(const std::string &codec, const Blob &blob) {
  auto source = StreamReaderBlob::make(blob);
  if (codec == "StreamRaw") {
    return StreamRawReader::make(source);
  }
  if (codec == "StreamTokenBinary") {
    return StreamTokenBinaryReader::make(source);
  }
  return StreamBinaryReader::make(source);
}

// Every value of the fixture under one codec; the decode call reads the
// mutated bytes as the value's type, once from a decoder (over a blob) and
// once from a reader over a byte source, packed as asked.
MutationDecoder values(const std::string &codecName, bool overSource, bool pack) {
  const auto &f = fixture();
  auto codec = Codec::check(codecName);
  MutationDecoder d{
      "values/" + codecName + (overSource ? "/source" : "/blob") + (pack ? "/packed" : ""), {}, {}};
  // The type is chosen by the encoding's index, carried in its first byte.
  for (size_t i = 0; i < f.values.size(); ++i) {
    Blob blob = ValueEncoder::encode(f.values[i], codec);
    // The index takes one byte, so the list of values must not grow beyond 256. As the byte is
    // mutated like the rest, the bytes of one value also get read as the type of another.
    blob.insert(blob.begin(), static_cast<uint8_t>(i));
    d.encodings.push_back(std::move(blob));
  }
  d.decode = [codec, codecName, overSource, pack](const Blob &input) {
    const auto &f = fixture();
    // A mutation can cut the input down to nothing, which leaves no index byte to read.
    if (input.empty()) {
      return;
    }
    // The modulo turns any byte into a valid index. With the 13 values of the fixture, a first
    // byte of 0x80 gives 128 % 13 = 11, the tuple, and 0xff gives 255 % 13 = 8, the enumeration.
    const auto &type = f.values[input[0] % f.values.size()]->type();
    const Blob bytes(input.begin() + 1, input.end());
    std::shared_ptr<Value> value;
    // The source branch passes the codec by name, since byteSource() builds the reader itself,
    // while the blob branch leaves that to the codec object. Both must describe the same format,
    // which holds because codec was looked up from codecName.
    if (overSource) {
      value = ValueReader::read(type, byteSource(codecName, bytes), f.definitions, pack);
    } else {
      value = ValueDecoder::decode(bytes, codec, type, f.definitions, pack);
    }
    // Packed elements are decoded only when read.
    if (pack)
      value->representation();
  };
  return d;
}

// Types alone, without an index byte in front, since the encoding itself says which type it is.
// The list holds more than the types of the values, so the club key and the large vecs are met
// here too.
MutationDecoder types(const std::string &codecName) {
  const auto &f = fixture();
  auto codec = Codec::check(codecName);
  MutationDecoder d{"types/" + codecName, {}, {}};
  for (const auto &type : f.types) {
    d.encodings.push_back(TypeEncoder::encode(type, codec));
  }
  d.decode = [codec](const Blob &bytes) { TypeDecoder::decode(bytes, codec, fixture().definitions); };
  return d;
}

// A type followed by a value of that type, both read from one decoder: the
// fixture's values, and vectors and sets of items that take no byte.
MutationDecoder typedValues(const std::string &codecName, bool pack) {
  const auto &f = fixture();
  auto codec = Codec::check(codecName);
  MutationDecoder d{"typed values/" + codecName + (pack ? "/packed" : ""), {}, {}};
  std::vector<std::shared_ptr<Value>> values = f.values;
  // These two are not part of f.values, so values() never reads them; they are added to a local
  // copy, which leaves the indexes used there unchanged.
  values.push_back(f.empties);
  values.push_back(f.emptySet);
  for (const auto &value : values) {
    auto encoder = codec->createEncoder();
    // The type goes first because the reader must know it before it can read the value. The decode
    // call below reads in the same order, and the two must change together.
    TypeWriter::write(value->type(), encoder);
    ValueWriter::write(value, encoder);
    d.encodings.push_back(encoder->endEncoding());
  }
  d.decode = [codec, pack](const Blob &bytes) {
    std::shared_ptr<StreamReading> decoder = codec->createDecoder(bytes);
    auto type = TypeReader::read(decoder, fixture().definitions);
    // Goes on with the same decoder from where the type ended. A mutation in the type part
    // therefore changes how all the following bytes are read, and value bytes can meet a type that
    // none of the fixture's values has.
    auto value = ValueReader::read(type, decoder, fixture().definitions, pack);
    if (pack)
      value->representation();
  };
  return d;
}

// The decode call takes no registry, unlike those for types and values, since these bytes define a
// registry of their own. The second encoding brings in the defaults with empty items and the
// fields that hold many elements together.
MutationDecoder definitions(const std::string &codecName) {
  auto codec = Codec::check(codecName);
  return {"definitions/" + codecName,
          {DefinitionsEncoder::encode(fixture().definitions, codec),
           DefinitionsEncoder::encode(fixture().defaults, codec)},
          [codec](const Blob &bytes) { DefinitionsDecoder::decode(bytes, codec); }};
}

MutationDecoder prototypes(const std::string &codecName) {
  auto codec = Codec::check(codecName);
  MutationDecoder d{"prototypes/" + codecName, {}, {}};
  for (const auto &prototype : fixture().prototypes) {
    // A fresh encoder for each prototype, as endEncoding() closes the one it is called on and
    // hands over its bytes.
    auto encoder = codec->createEncoder();
    FunctionPrototypeWriter::write(prototype, encoder);
    d.encodings.push_back(encoder->endEncoding());
  }
  d.decode = [codec](const Blob &bytes) {
    FunctionPrototypeReader::read(codec->createDecoder(bytes), fixture().definitions);
  };
  return d;
}

MutationDecoder paths(const std::string &codecName) {
  auto codec = Codec::check(codecName);
  const auto &f = fixture();
  // This path has five kinds of step: field, key, index, unwrap and element. The next one adds
  // entry and uses values with empty items as its keys and entries, and a path without steps is
  // encoded beside them.
  auto path = Path::make()->field("a")->key("k")->index(2)->unwrap()->element(7);
  auto empty = Path::make()->key(f.empties)->entry(f.emptySet)->index(1)->entry(f.empties);
  return {"paths/" + codecName,
          {PathEncoder::encode(Path::make(), codec), PathEncoder::encode(path, codec),
           PathEncoder::encode(empty, codec)},
          [codec](const Blob &bytes) { PathDecoder::decode(bytes, codec, fixture().definitions); }};
}

MutationDecoder opcodes(const std::string &codecName) {
  auto codec = Codec::check(codecName);
  const ValueOpcodeKey key{UUId(), UUId(), UUId()};
  const auto &f = fixture();
  // Two plain opcodes, a document set and an update at a path. Along with the list below and a
  // list without opcodes, this gives three encodings, so the reader meets a count of none as well
  // as of several.
  ValueOpcodes list{ValueOpcodeDocumentSet::make(key, ValueUInt64::make(7)),
                    ValueOpcodeDocumentUpdate::make(key, Path::make()->field("a"), ValueString::make("x"))};
  // Several opcodes whose paths and values hold empty items.
  ValueOpcodes empty{ValueOpcodeDocumentSet::make(key, f.empties),
                     ValueOpcodeDocumentUpdate::make(key, Path::make()->key(f.empties), f.empties),
                     ValueOpcodeSetUnion::make(key, Path::make()->entry(f.empties), f.emptySet),
                     ValueOpcodeDocumentSet::make(key, f.emptySet)};
  return {"opcodes/" + codecName,
          {ValueOpcodeEncoder::encode({}, codec), ValueOpcodeEncoder::encode(list, codec),
           ValueOpcodeEncoder::encode(empty, codec)},
          [codec](const Blob &bytes) { ValueOpcodeDecoder::decode(bytes, codec, fixture().definitions); }};
}

// The length comes from the iterators and not from a terminator, so zero bytes put in by a
// mutation stay in the text and reach the JSON parser.
std::string text(const Blob &bytes) { return std::string(bytes.begin(), bytes.end()); }

Blob bytes(const std::string &text) { return Blob(text.begin(), text.end()); }

// The fixture's values as JSON text, each read back as its type (chosen by the
// first byte, as in values()); its structures as BSON.
MutationDecoder jsonValues(bool bson) {
  const auto &f = fixture();
  MutationDecoder d{bson ? "values/bson" : "values/json", {}, {}};
  for (size_t i = 0; i < f.values.size(); ++i) {
    auto structure = std::dynamic_pointer_cast<ValueStructure>(f.values[i]);
    // A BSON document has an object at its root, so a value that is not a structure has no
    // encoding of its own and is left out.
    if (bson && !structure) {
      continue;
    }
    Blob blob =
        bson ? JsonValueEncoder::bson_encode(structure) : bytes(JsonValueEncoder::json_encode(f.values[i]));
    // i is the place in the full list, even when values before it were skipped. The structure
    // stands at index 10 and keeps the byte 10 in its BSON form, so the decode call finds its type
    // again.
    blob.insert(blob.begin(), static_cast<uint8_t>(i));
    d.encodings.push_back(std::move(blob));
  }
  d.decode = [bson](const Blob &input) {
    const auto &f = fixture();
    if (input.empty()) {
      return;
    }
    const auto &type = f.values[input[0] % f.values.size()]->type();
    const Blob rest(input.begin() + 1, input.end());
    if (!bson) {
      JsonValueDecoder::json_decode(text(rest), type, f.definitions);
    } else if (auto structure = std::dynamic_pointer_cast<TypeStructure>(type)) {
      // Reached only if the index byte picks a structure type. After a mutation that picks another
      // type, the input is passed over without a decode and the test takes it as accepted.
      JsonValueDecoder::bson_decode(rest, structure, f.definitions);
    }
  };
  d.libraryParseErrors = true;
  return d;
}

// The fixture's registry as a KQM model.
std::shared_ptr<const KQMDefinitions> model() {
  // Converts anew at each call. The callers use it only while they build their encodings, so the
  // cost does not grow with the number of mutations.
  return DefinitionsToKQMDefinitions::convert(fixture().definitions);
}

// The model as JSON text and as BSON, told apart by a first byte of 0 or 1.
MutationDecoder jsonModels() {
  Blob json = bytes(JsonKQMDefinitionsEncoder::json_encode(model()));
  json.insert(json.begin(), 0);
  Blob bson = JsonKQMDefinitionsEncoder::bson_encode(model());
  bson.insert(bson.begin(), 1);
  return {"models/json+bson",
          {json, bson},
          [](const Blob &input) {
            if (input.empty()) {
              return;
            }
            const Blob rest(input.begin() + 1, input.end());
            // Only the lowest bit counts, so every byte value picks one of the two decoders.
            // Flipping that bit hands BSON bytes to the JSON reader or the reverse, which
            // malformed input from outside could do as well.
            if (input[0] % 2 == 0) {
              JsonKQMDefinitionsDecoder::json_decode(text(rest));
            } else {
              JsonKQMDefinitionsDecoder::bson_decode(rest);
            }
          },
          true};
}

// libraryParseErrors stays false here, unlike in jsonModels(), so an exception of the JSON library
// fails the test for this format.
MutationDecoder models(const std::string &codecName) {
  auto codec = Codec::check(codecName);
  return {"models/" + codecName, {KQMDefinitionsEncoder::encode(model(), codec)}, [codec](const Blob &bytes) {
            KQMDefinitionsDecoder::decode(bytes, codec);
          }};
}

MutationDecoder blobPacks() {
  auto descriptor = BlobPackDescriptor::make();
  descriptor->addRegion("points", BlobLayout::parse("float-3"), 5);
  descriptor->addRegion("ids", BlobLayout::parse("ulong-1"), 2);
  // A region without elements, next to two that have some, so the pack also describes a region
  // that adds no element data.
  descriptor->addRegion("none", BlobLayout::parse("uchar-1"), 0);
  return {
      "blob packs",
      {BlobPack::make(BlobPackDescriptor::make())->blob()->value, BlobPack::make(descriptor)->blob()->value},
      [](const Blob &bytes) { BlobPack::make(ValueBlob::make(bytes)); }};
}

// The message bodies of samples, decoded by protocol as a connection decodes
// a message.
MutationDecoder packetBodies(const std::string &name, const std::vector<std::shared_ptr<RPCPacket>> &samples,
                             std::shared_ptr<RPCProtocol> protocol) {
  auto codec = StreamTokenBinaryCodec::Instance();
  std::vector<Blob> bodies;
  for (const auto &packet : samples) {
    bodies.push_back(RPCPacketEncoder::encode(codec->createEncoder(), codec, packet));
  }
  return {name, bodies, [codec, protocol](const Blob &bytes) {
            auto decoder = codec->createDecoder(bytes);
            // A body is a packet id followed by one blob with all the fields. The id alone chooses
            // the kind, so a mutated id either names no kind of the protocol or hands the fields
            // to another kind's decoder.
            const UUId packetId = decoder->readUUId();
            const Blob fields = decoder->readBlob();
            auto packet = protocol->decode("Tavik.Mutation", packetId, fields, codec);
            packet->representation();
            // Decoding is not the end of the check: the packet's text form and a second encoding
            // go through the decoded fields as well. A packet accepted with contents that these
            // steps cannot handle shows up here, and they too may raise nothing but an Error.
            RPCPacketEncoder::encode(codec->createEncoder(), codec, packet);
          }};
}

// Message bodies of the return and error packets, decoded as a connection
// decodes an answer.
MutationDecoder packets() {
  // Ids that differ only in their last byte, which keeps the samples distinct from one another and
  // the same on every run.
  auto id = [](uint8_t last) {
    UUId::Bytes bytes{};
    bytes[15] = last;
    return UUId(bytes);
  };
  auto header = CommitHeader::make(CommitId(), CommitId(), 1.0, "label", CommitType::Mutations, CommitId());
  auto commit = CommitData::make(header, Blob{1, 2});
  auto info = BlobInfo::make(BlobId(), BlobLayout::parse("float-3"), 12, false, 4);
  Definitions::ExtendInfo extend;
  extend.conceptRuntimeIds = {id(1), id(2)};
  extend.memberships[id(3)] = {id(4)};
  // Two of the lists, the commits and the blob infos, end with a null entry, so the encoding of an
  // absent item is mutated as well as that of a present one.
  const std::vector<std::shared_ptr<RPCPacket>> samples = {
      RPCPacketReturnSetOfUUId::make({id(1), id(2)}),
      RPCPacketReturnVectorOfCommitData::make({commit, nullptr}),
      RPCPacketReturnCommitSyncData::make(CommitSyncData::make("StreamBinary", "digest", {commit})),
      RPCPacketReturnVectorOfBlobInfo::make({info, nullptr}),
      RPCPacketReturnVectorOfBlobData::make(
          {BlobData::make(BlobId(), BlobLayout::parse("uchar-1"), Blob{9})}),
      RPCPacketReturnDefinitionsExtendInfo::make(extend),
      RPCPacketThrowError::make(Error("host", "process", "Tavik.X", "XErrors", -3, "message")),
      RPCPacketReturnOptionalString::make(std::string("text")),
      RPCPacketReturnVectorOfKey::make({Key{id(5), id(6)}}),
      RPCPacketReturnVectorOfString::make({"a", "b"}),
      RPCPacketReturnBlobStatistics::make(BlobStatistics::make(1, 2, 3, 4)),
  };
  return packetBodies("packets", samples, RPCTestSupport::returnProtocol());
}

// Message bodies of the remote-service kinds, decoded as the service client
// decodes what a service sends.
MutationDecoder servicePackets() {
  const auto &f = fixture();
  const UUId a = UUId::parse("a0000000-0000-4000-8000-00000000000a");
  const Key key(UUId::parse("10000000-0000-4000-8000-000000000001"), a);
  // The service answer carries the registry beside the functions whose prototypes use its types. A
  // mutation can thus damage a definition that a later part of the same message relies on. The
  // calls after it are read by the same protocol, so requests and the answer share one decoder.
  const std::vector<std::shared_ptr<RPCPacket>> samples = {
      RPCPacketReturnService::make(
          f.definitions,
          {ServiceRemoteFunctionPool::make(a, "pool",
                                           {ServiceRemoteFunctionPoolFunction::make(f.prototypes[0], "doc"),
                                            ServiceRemoteFunctionPoolFunction::make(f.prototypes[1], "")},
                                           "pool doc")},
          {ServiceRemoteAttachmentFunctionPool::make(
              a, "docs", {ServiceRemoteAttachmentFunctionPoolFunction::make(true, f.prototypes[0], "m")},
              "")}),
      RPCPacketCallService::make(f.definitions),
      RPCPacketCallFunction::make(a, "area", Blob{4, 0, 0, 0, 0, 0, 0, 0, 0}),
      RPCPacketCallAttachmentGettingGet::make(a, key),
      RPCPacketCallAttachmentMutatingDiff::make(a, key, Blob{1}, Blob{2, 3}, true),
      RPCPacketCallAttachmentMutatingUnionInSet::make(a, key, Blob{1}, Blob{2}, Blob{3}),
      RPCPacketCallAttachmentMutatingInsertInXArray::make(a, key, Blob{1}, a, a, Blob{2}, Blob{3}),
  };
  return packetBodies("service packets", samples, RPCProtocols::remoteService());
}

// Message bodies of call packets of transactions, metadata, blobs, commits and
// documents, decoded as each storage protocol decodes a call.
MutationDecoder storageCalls() {
  auto codec = StreamTokenBinaryCodec::Instance();
  BlobId::Bytes bytes{};
  bytes[0] = 0xab;
  const BlobId blobId(bytes);
  const BlobLayout layout = BlobLayout::parse("float-3");
  // The packets are only encoded and decoded here and no database carries them out, so a negative
  // first argument and a null entry in a list are fine as samples, as long as both protocols below
  // can read them.
  const std::vector<std::shared_ptr<RPCPacket>> samples = {
      RPCPacketCallBeginTransaction::make(DatabaseTransactionMode::Exclusive),
      RPCPacketCallBlobRead::make(-3, 8),
      RPCPacketCallBlobStreamWrite::make(UUId::create(), Blob{1, 2}, 9),
      RPCPacketCallCreateBlobWithId::make(blobId, layout, Blob(12, 1)),
      RPCPacketCallCreateBlobs::make({BlobData::make(blobId, layout, Blob(12, 2)), nullptr}),
      RPCPacketCallCreateZeroBlob::make(blobId, layout, 24),
      RPCPacketCallExtendDefinitions::make(Definitions::make()),
      RPCPacketCallReadBlob::make(blobId, 10, 5),
      RPCPacketCallUnknownBlobIds::make({blobId, BlobId()}),
      RPCPacketCallDownloadData::make(3),
      RPCPacketCallCreateBlob::make(layout, Blob(12, 3)),
      RPCPacketCallCreateCommitData::make(CommitData::make(
          CommitHeader::make(CommitId(), CommitId(), 2.0, "label", CommitType::Merge, CommitId()),
          Blob{1, 2})),
      RPCPacketCallCommitDatas::make({CommitId(), CommitId(CommitId::Bytes{1})}),
      RPCPacketCallSetInAttachment::make(UUId::create(), Key{UUId::create(), UUId::create()}, Blob{4, 5}),
      RPCPacketCallKeysInAttachment::make(UUId::create()),
      RPCPacketCallSetDatabase::make("main"),
  };
  std::vector<Blob> bodies;
  for (const auto &packet : samples) {
    bodies.push_back(RPCPacketEncoder::encode(codec->createEncoder(), codec, packet));
  }
  std::vector<std::shared_ptr<RPCProtocol const>> protocols = {RPCProtocols::remoteCommitDatabasing(),
                                                               RPCProtocols::remoteDatabasing()};
  return {"storage calls", bodies, [codec, protocols](const Blob &bytes) {
            auto decoder = codec->createDecoder(bytes);
            const UUId packetId = decoder->readUUId();
            const Blob fields = decoder->readBlob();
            // An Error from the first protocol leaves the loop, so the second one sees only inputs
            // that the first has accepted. Since the plain encodings must raise nothing, each
            // sample has to be a kind that both protocols know.
            for (const auto &protocol : protocols) {
              auto packet = protocol->decode("Tavik.Mutation", packetId, fields, codec);
              packet->representation();
              RPCPacketEncoder::encode(codec->createEncoder(), codec, packet);
            }
          }};
}

// Every kind of the three protocols, and of the answers a client decodes,
// fed the fields of every sample packet above and of the answers carrying
// commit records, mutated: each decoder meets the fields of other kinds as
// well as its own. A kind that refuses is done; the others go on.
MutationDecoder everyKind(const std::vector<MutationDecoder> &packetDecoders) {
  auto codec = StreamTokenBinaryCodec::Instance();
  auto header = CommitHeader::make(CommitId(CommitId::Bytes{7}), CommitId(CommitId::Bytes{3}), 4.5, "label",
                                   CommitType::Disable, CommitId(CommitId::Bytes{2}));
  std::vector<Blob> bodies;
  for (const auto &packet : std::vector<std::shared_ptr<RPCPacket>>{
           RPCPacketReturnCommitHeader::make(header),
           RPCPacketReturnCommitData::make(CommitData::make(header, Blob{1, 2, 3})),
           RPCPacketReturnOptionalCommitId::make(CommitId(CommitId::Bytes{5})),
           RPCPacketReturnSetOfCommitId::make({CommitId(), CommitId(CommitId::Bytes{9})})}) {
    bodies.push_back(RPCPacketEncoder::encode(codec->createEncoder(), codec, packet));
  }
  for (const auto &decoder : packetDecoders) {
    bodies.insert(bodies.end(), decoder.encodings.begin(), decoder.encodings.end());
  }
  std::vector<Blob> fields;
  for (const auto &body : bodies) {
    auto decoder = codec->createDecoder(body);
    // Read only to move past the id. Each input is tried under every id of the protocols, so the
    // one it was written with is not kept.
    decoder->readUUId();
    fields.push_back(decoder->readBlob());
  }
  // An input without bytes, so that each kind meets it on every run and not only when a mutation
  // happens to cut an encoding at 0.
  fields.push_back(Blob{});
  const std::vector<std::shared_ptr<RPCProtocol const>> protocols = {
      RPCProtocols::remoteCommitDatabasing(), RPCProtocols::remoteDatabasing(), RPCProtocols::remoteService(),
      RPCTestSupport::returnProtocol()};
  // Each input meets every kind, so a few mutations of each encoding give
  // every kind hundreds of inputs.
  MutationDecoder decoder{"every kind", fields, [codec, protocols](const Blob &bytes) {
                            for (const auto &protocol : protocols) {
                              for (const UUId &packetId : protocol->packetIds()) {
                                // The Error is caught for each kind, inside the loops. That is
                                // also why the test's demand that a plain encoding raise nothing
                                // can hold here, although each encoding meets many kinds that it
                                // was not made for. Other exceptions leave the call and fail the
                                // test.
                                try {
                                  auto packet = protocol->decode("Tavik.Mutation", packetId, bytes, codec);
                                  packet->representation();
                                  RPCPacketEncoder::encode(codec->createEncoder(), codec, packet);
                                } catch (const Error &) {
                                }
                              }
                            }
                          }};
  // There are 39 encodings: 4 commit answers, 11, 16 and 7 samples from the three packet decoders,
  // and the empty one. At 12 mutations each, every kind gets 468 mutated inputs.
  decoder.mutationsPerEncoding = 12;
  return decoder;
}

// The answers of a source to a fetch, mutated, and handed by a lying peer to a
// real remote client and synchroniser that fetch into a file: each sync ends
// or raises a Tavik::Error, and the file is whole, holds no half-written blob
// and no commit without its blobs. The source's commit names a lone blob and
// two that travel in a pack (pack size 8).
MutationDecoder syncAnswers() {
  // The decode call captures a shared pointer to this, which keeps the directory and the source
  // file alive for as long as inputs are tried, long after this function has returned. dir must
  // stay declared before file, whose initialiser uses it.
  struct Source {
    SQLiteTest::TempDir dir;
    std::filesystem::path file = dir / "source.db";
    std::shared_ptr<Definitions> definitions = Definitions::make();
    std::vector<BlobId> blobs;
    CommitId commitId;
  };
  auto source = std::make_shared<Source>();
  const NameSpace shop(UUId::parse("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "Shop");
  auto item = source->definitions->createConcept(shop, "Item", "");
  auto file = source->definitions->createAttachment(shop, "file", item, TypeBlobId::Instance(), "");
  const BlobLayout layout = BlobLayout::parse("uchar-1");
  auto db = CommitDatabaseSQLite::create(source->file, "source");
  db->extendDefinitions(source->definitions);
  ValueOpcodes opcodes;
  // The contents are 12, 1 and 2 bytes long. Against a pack size of 8, only the first is too large
  // to share a pack, while the other two come to 3 bytes together and fit into one.
  for (const std::string content : {"lonelonelone", "a", "bb"}) {
    const Blob bytes(content.begin(), content.end());
    // The id is made from the layout and the content, so the three contents must differ to give
    // three blobs. The count of 3 checked after each sync relies on that.
    source->blobs.emplace_back(layout, bytes);
    db->createBlob(source->blobs.back(), layout, bytes);
    const ValueOpcodeKey key(file->runtimeId, UUId::create(), item->runtimeId);
    opcodes.push_back(ValueOpcodeDocumentSet::make(key, ValueBlobId::make(source->blobs.back())));
  }
  Blob data;
  auto commit = Commit::makeMutations(CommitId::Invalid(), "c", ValueProgram::make(opcodes),
                                      StreamBinaryCodec::Instance(), data);
  source->commitId = commit->header()->commitId();
  db->createCommitData(CommitData::make(commit->header(), data));
  const std::set<BlobId> all(source->blobs.begin(), source->blobs.end());
  auto codec = StreamTokenBinaryCodec::Instance();
  std::vector<Blob> bodies;
  // Honest answers, taken from the source while it is open: the sync data of the commit, the infos
  // of all three blobs, the data of the two small ones, and the first 8 of the 12 bytes of the
  // lone one.
  for (const auto &packet : std::vector<std::shared_ptr<RPCPacket>>{
           RPCPacketReturnCommitSyncData::make(db->syncData({source->commitId})),
           RPCPacketReturnVectorOfBlobInfo::make(db->blobInfos(all)),
           RPCPacketReturnVectorOfBlobData::make(db->blobDatas({source->blobs[1], source->blobs[2]})),
           RPCPacketReturnBlob::make(Blob{'l', 'o', 'n', 'e', 'l', 'o', 'n', 'e'})}) {
    bodies.push_back(RPCPacketEncoder::encode(codec->createEncoder(), codec, packet));
  }
  // All answers are encoded by now. The source is closed here because each input later starts a
  // peer that is given the same file.
  db->close();
  // The call each kind of answer is handed to; any other kind answers the
  // sync data.
  const std::map<UUId, UUId> callOf = {
      {RPCPacketReturnVectorOfBlobInfo::PacketId, RPCPacketCallBlobInfos::PacketId},
      {RPCPacketReturnVectorOfBlobData::PacketId, RPCPacketCallBlobDatas::PacketId},
      {RPCPacketReturnBlob::PacketId, RPCPacketCallReadBlob::PacketId}};
  auto protocol = RPCTestSupport::returnProtocol();
  MutationDecoder decoder{
      "sync answers", bodies, [source, codec, callOf, protocol](const Blob &bytes) {
        auto body = codec->createDecoder(bytes);
        const UUId packetId = body->readUUId();
        const Blob fields = body->readBlob();
        // Most inputs end here: a refused body raises its Error before any target file exists, so
        // only packets that decode cost a whole sync.
        auto answer = protocol->decode("Tavik.Mutation", packetId, fields, codec);
        // Looked up from the decoded packet and not from the body it started as, because a mutated
        // id may have turned the answer into another kind. That kind is then given to the call
        // that expects it, or to the sync data call if the map has no entry.
        const auto call = callOf.find(answer->packetId());
        const UUId lieTo = call == callOf.end() ? RPCPacketCallCommitSyncData::PacketId : call->second;
        // A new directory for each input, so that a target left in a bad state by one sync cannot
        // influence the next.
        SQLiteTest::TempDir run;
        const auto targetFile = run / "target.db";
        // The target starts with the source's definitions. The handle is a temporary that ends
        // with this statement, and the file is opened again below for the sync.
        CommitDatabaseSQLite::create(targetFile, "target")->extendDefinitions(source->definitions);
        std::optional<Error> failure;
        {
          // Only the first piece of the lone blob is forged.
          SyncTest::LyingPeer peer(run / "", source->file,
                                   {{lieTo, [answer](const auto &asked, const auto &honest) {
                                       // For the other kinds of call the cast gives null and the
                                       // forged answer goes out. For a blob read it goes out only
                                       // at offset 0; a later piece, such as one at offset 8 of
                                       // the 12 bytes, is answered honestly, so the client has to
                                       // cope with a blob that is part forged and part real.
                                       const auto *read =
                                           dynamic_cast<const RPCPacketCallReadBlob *>(asked.get());
                                       return read != nullptr && read->offset() != 0 ? honest : answer;
                                     }}});
          std::shared_ptr<CommitDatabasing> remote = CommitDatabaseRemote::connect(peer.path);
          std::shared_ptr<CommitDatabasing> target = CommitDatabaseSQLite::open(targetFile, false);
          try {
            CommitSynchronizer::make(remote, target, CommitSynchronizer::Mode::Fetch, 8)->sync(nullptr);
          } catch (const Error &error) {
            // Kept instead of leaving the function at once, because the file must be checked after
            // a failed sync too. It is raised again at the end, where the test takes it as an
            // ordinary refusal.
            failure = error;
          }
          // Reached whether the sync ended or raised an Error, as the Error was caught above. The
          // block then ends, which lets go of the target and the peer before sqlite3 looks at the
          // file.
          remote->close();
        }
        // The printed result is compared as text, line end included, so any further line in it
        // counts as damage. The second query asks for blobs still not frozen, of which none may
        // remain, whatever the sync's outcome.
        if (SQLiteTest::sqlite3(targetFile, "PRAGMA integrity_check") != "ok\n" ||
            SQLiteTest::sqlite3(targetFile, "SELECT count(*) FROM kq_blob WHERE frozen=0") != "0\n") {
          // A runtime_error and not an Error, so that the test reports a failure where it would
          // pass over a refusal.
          throw std::runtime_error("the target file is broken or half-written");
        }
        const bool arrived =
            SQLiteTest::sqlite3(targetFile, "SELECT count(*) FROM kq_commit WHERE commit_id='" +
                                                source->commitId.hexString() + "'") == "1\n";
        // The three blobs are demanded only if the commit is in the target. The reverse is
        // allowed: a sync that stops early may leave blobs whose commit never came.
        if (arrived &&
            SQLiteTest::sqlite3(targetFile, "SELECT count(*) FROM kq_blob WHERE frozen=1") != "3\n") {
          throw std::runtime_error("a commit arrived without its blobs");
        }
        if (failure) {
          throw *failure;
        }
      }};
  // Most mutations are refused by the packet readers; some 40 syncs run.
  decoder.mutationsPerEncoding = 40;
  return decoder;
}

// Every decoder of outside bytes, one line each.
std::vector<MutationDecoder> decoders() {
  // The test runs the rows in this order with a single random generator, so a row put in the
  // middle changes the mutations of all rows after it. A new row at the end leaves the existing
  // inputs as they were.
  std::vector<MutationDecoder> all;
  for (const char *codec : {"StreamBinary", "StreamRaw", "StreamTokenBinary"}) {
    all.push_back(values(codec, false, false));
    all.push_back(values(codec, false, true));
    all.push_back(values(codec, true, true));
    all.push_back(types(codec));
    all.push_back(typedValues(codec, false));
    all.push_back(typedValues(codec, true));
    all.push_back(definitions(codec));
    all.push_back(prototypes(codec));
    all.push_back(paths(codec));
    all.push_back(opcodes(codec));
    all.push_back(models(codec));
  }
  all.push_back(jsonValues(false));
  all.push_back(jsonValues(true));
  all.push_back(jsonModels());
  all.push_back(blobPacks());
  // Kept in a list of their own because everyKind() takes its inputs from their encodings. They
  // are also added as rows, where each body is decoded under the id it carries.
  const std::vector<MutationDecoder> packetDecoders = {packets(), storageCalls(), servicePackets()};
  all.insert(all.end(), packetDecoders.begin(), packetDecoders.end());
  all.push_back(everyKind(packetDecoders));
  all.push_back(syncAnswers());
  return all;
}

// One mutation of a valid encoding: bit flips, bytes set to edge values,
// 64-bit words set to edge counts, bytes inserted, removed or cut off.
Blob mutate(const Blob &blob, std::mt19937 &random) {
  // The large counts aim at size calculations that wrap: 2^61 items of 8 bytes, or 2^62 of 4
  // bytes, come to 2^64, which is 0 in 64 bits. The small ones are believable, so a reader accepts
  // them and goes on into data that does not match.
  static const uint64_t counts[] = {0,
                                    1,
                                    2,
                                    255,
                                    1u << 16,
                                    uint64_t(1) << 20,
                                    uint64_t(1) << 24,
                                    uint64_t(1) << 32,
                                    uint64_t(1) << 61,
                                    uint64_t(1) << 62,
                                    ~uint64_t(0)};
  static const uint8_t edges[] = {0, 1, 0x7f, 0x80, 0xff, 16, 17, 18, 19, 20, 21, 24, 25};
  Blob out = blob;
  // One to three steps, each working on the result of the one before, so a later step may find the
  // buffer longer, shorter or empty.
  const int steps = 1 + static_cast<int>(random() % 3);
  for (int s = 0; s < steps; ++s) {
    // An empty buffer gets position 0, as a modulo by zero is undefined. Cases that touch an
    // existing byte test for emptiness again, while inserting at 0 and resizing to 0 also work on
    // an empty buffer.
    const size_t at = out.empty() ? 0 : random() % out.size();
    switch (random() % 6) {
    case 0:
      if (!out.empty()) {
        out[at] ^= static_cast<uint8_t>(1u << (random() % 8));
      }
      break;
    case 1:
      if (!out.empty()) {
        out[at] = edges[random() % std::size(edges)];
      }
      break;
    case 2:
      if (out.size() >= 8) {
        const uint64_t count = counts[random() % std::size(counts)];
        // The start is pulled back so that eight bytes fit: position 10 in a buffer of 12 becomes
        // 4. The test for a size of at least 8 comes first because the subtraction would wrap on a
        // shorter one. The count is written in the machine's own byte order.
        std::memcpy(out.data() + std::min(at, out.size() - 8), &count, 8);
      }
      break;
    case 3: out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random())); break;
    case 4:
      if (!out.empty()) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(at));
      }
      break;
    // Keeps the bytes before the position. As that is below the size, a buffer that is not empty
    // loses at least one byte, and at position 0 it loses all of them.
    default: out.resize(at); break;
    }
  }
  return out;
}

std::string hex(const Blob &blob) {
  std::ostringstream text;
  for (uint8_t byte : blob) {
    // The high half comes first: 0x2f gives the digits at 2 and 15, so it prints as 2f, and every
    // byte takes exactly two characters.
    text << "0123456789abcdef"[byte >> 4] << "0123456789abcdef"[byte & 15];
  }
  return text.str();
}

} // namespace

TEST(Mutation, EveryDecoderDecodesOrRaisesTavikErrors) {
  std::mt19937 random(Seed);
  for (const auto &decoder : decoders()) {
    // Without encodings the loops below would run no input and the row would pass unnoticed. A
    // failure here ends the whole test, not just the row.
    ASSERT_FALSE(decoder.encodings.empty()) << decoder.name;
    for (const auto &encoding : decoder.encodings) {
      // The valid encoding itself decodes.
      EXPECT_NO_THROW(decoder.decode(encoding)) << decoder.name << " " << hex(encoding);
      for (int i = 0; i < decoder.mutationsPerEncoding; ++i) {
        const Blob input = mutate(encoding, random);
        // The handlers go from the narrow to the general. An Error is the expected refusal and is
        // passed over. The JSON library's exceptions derive from std::exception, so their handler
        // must come first, or the flag that permits some of them would never be looked at.
        try {
          decoder.decode(input);
        } catch (const Error &) {
        } catch (const nlohmann::json::exception &e) {
          // Both conditions are needed: the row must allow library errors, and the error must come
          // from the parser itself. A type error or a missing key is reported even for the JSON
          // rows.
          if (!decoder.libraryParseErrors || !raisedByLibraryParser(e)) {
            ADD_FAILURE() << decoder.name << ": " << e.what() << " for " << hex(input);
          }
        } catch (const std::exception &e) {
          ADD_FAILURE() << decoder.name << ": " << typeid(e).name() << " " << e.what() << " for "
                        << hex(input);
        } catch (...) {
          // Failures are recorded and the loop goes on, so one run shows every bad input. The
          // message holds the bytes after the mutation, which is enough to replay the case without
          // the generator.
          ADD_FAILURE() << decoder.name << ": an unknown exception for " << hex(input);
        }
      }
    }
  }
}

} // namespace test_mutation
