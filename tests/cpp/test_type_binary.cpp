/*
 * Checks the byte form in which types are stored, and the sizer that predicts how many bytes a
 * value of a fixed-size type takes. Types go through TypeEncoder into one of three codecs and come
 * back through TypeDecoder, which looks user types up by id in the Definitions it is handed. The
 * form is a kind byte followed by nested types, counts, dimensions or an id, so hand-written bytes
 * can drive the reader into each refusal. Registry supplies the user types, and writeValue
 * performs the value writes against which the sizer is compared. Limits on size, depth and
 * dimensions are tested at or beyond their edges, along with the point at which the refusal
 * happens.
 */
#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_Definitions.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamBinaryDecoder.h"
#include "Tavik_StreamHasher.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeDecoder.h"
#include "Tavik_TypeEncoder.h"
#include "Tavik_TypeFormSizeHelper.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeSizer.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeWriter.h"
#include "Tavik_TypeXArray.h"
#include "type_test_support.h"
#include "type_test_types.h"

#include <gtest/gtest.h>

#include <thread>

namespace test_type_binary {

using namespace Tavik;
using TypeTest::expectError;
using TypeTest::expectTypeError;

namespace {

using Types = std::vector<std::shared_ptr<Type>>;

std::shared_ptr<Type> i32() { return TypeInt32::Instance(); }
std::shared_ptr<Type> str() { return TypeString::Instance(); }

// Only the token codec puts extra bytes before what it writes; the other two give equal value
// sizes in the sizer table below.
std::vector<std::shared_ptr<StreamCodecInstancing>> codecs() {
  return {StreamBinaryCodec::Instance(), StreamTokenBinaryCodec::Instance(), StreamRawCodec::Instance()};
}

// Members are initialised in declaration order, and that order matters: definitions must exist
// before anything is created in it, and shape before circle, which names it as parent. Two
// instances create the same names and get the same ids but distinct objects, which is how a second
// process is imitated.
struct Registry {
  // User types enter a registry only through its create operations.
  std::shared_ptr<Definitions> definitions = Definitions::make();
  std::shared_ptr<TypeConcept> shape = definitions->createConcept(TypeTest::geo(), "Shape", "");
  std::shared_ptr<TypeConcept> circle = definitions->createConcept(TypeTest::geo(), "Circle", shape, "");
  std::shared_ptr<TypeClub> shapes = definitions->createClub(TypeTest::geo(), "Shapes", "");
  // The lambda runs at once during construction, so it may use definitions but not members
  // declared further down. The cases are added to the descriptor before the type is created from
  // it.
  std::shared_ptr<TypeEnumeration> color = [this] {
    auto descriptor = TypeEnumerationDescriptor::make("Color", "");
    descriptor->addCase("red", "");
    descriptor->addCase("green", "");
    return definitions->createEnumeration(TypeTest::geo(), descriptor);
  }();
  std::shared_ptr<TypeStructure> point = [this] {
    auto descriptor = TypeStructureDescriptor::make("Point", "");
    descriptor->addField("x", TypeInt32::Instance(), "");
    return definitions->createStructure(TypeTest::geo(), descriptor);
  }();

  // One type of every kind, nested kinds included.
  Types everyKind() const {
    // Together with the pushes below, this covers the codes 0 to 32. A new kind has to be added
    // here as well, or the round-trip and size tests pass without seeing it.
    Types types = {
        TypeVoid::Instance(),   TypeBool::Instance(),     TypeUInt8::Instance(),     TypeUInt16::Instance(),
        TypeUInt32::Instance(), TypeUInt64::Instance(),   TypeInt8::Instance(),      TypeInt16::Instance(),
        TypeInt32::Instance(),  TypeInt64::Instance(),    TypeFloat::Instance(),     TypeDouble::Instance(),
        TypeBlobId::Instance(), TypeCommitId::Instance(), TypeUUId::Instance(),      TypeString::Instance(),
        TypeBlob::Instance(),   TypeAny::Instance(),      TypeAnyConcept::Instance()};
    types.push_back(TypeVec::make(TypeFloat::Instance(), 3));
    types.push_back(TypeMat::make(TypeDouble::Instance(), 4, 2));
    // An empty tuple is a legal type and exercises a member count of zero.
    types.push_back(TypeTuple::make(Types{}));
    types.push_back(TypeTuple::make({i32(), point, TypeOptional::make(str())}));
    types.push_back(TypeOptional::make(color));
    types.push_back(TypeVector::make(TypeKey::make(circle)));
    types.push_back(TypeSet::make(TypeKey::make(shapes)));
    types.push_back(TypeMap::make(str(), TypeVector::make(point)));
    types.push_back(TypeXArray::make(TypeAnyConcept::InstanceTypeKey()));
    types.push_back(TypeVariant::make({str(), i32(), color}));
    types.push_back(color);
    types.push_back(point);
    types.push_back(circle);
    types.push_back(shapes);
    types.push_back(TypeKey::make(shape));
    return types;
  }
};

Blob bytes(std::initializer_list<uint8_t> list) { return Blob(list); }

// One array write of count zero elements of the numeric kind.
template <class T>
void writeZeros(uint64_t count, void (StreamWriting::*write)(const T *, uint64_t), StreamWriting &out) {
  // The elements start as zero. A count of 0 still makes the call, which matters for mat<int16, 0,
  // 3>: the token codec writes 11 bytes even for an empty array.
  const std::vector<T> zeros(count);
  (out.*write)(zeros.data(), count);
}

// Writes the whole array in one call, as the sizer counts it. In the token codec, vec<float, 3>
// takes 11 + 12 = 23 bytes this way, whereas three single floats would take 3 * 5 = 15. The
// function returns void because FAIL() can only be used in such functions.
void writeArray(TypeCode code, uint64_t count, StreamWriting &out) {
  switch (code) {
  case TypeCode::UInt8: return writeZeros<uint8_t>(count, &StreamWriting::writeUInt8s, out);
  case TypeCode::UInt16: return writeZeros<uint16_t>(count, &StreamWriting::writeUInt16s, out);
  case TypeCode::UInt32: return writeZeros<uint32_t>(count, &StreamWriting::writeUInt32s, out);
  case TypeCode::UInt64: return writeZeros<uint64_t>(count, &StreamWriting::writeUInt64s, out);
  case TypeCode::Int8: return writeZeros<int8_t>(count, &StreamWriting::writeInt8s, out);
  case TypeCode::Int16: return writeZeros<int16_t>(count, &StreamWriting::writeInt16s, out);
  case TypeCode::Int32: return writeZeros<int32_t>(count, &StreamWriting::writeInt32s, out);
  case TypeCode::Int64: return writeZeros<int64_t>(count, &StreamWriting::writeInt64s, out);
  case TypeCode::Float: return writeZeros<float>(count, &StreamWriting::writeFloats, out);
  case TypeCode::Double: return writeZeros<double>(count, &StreamWriting::writeDoubles, out);
  default: FAIL() << "not numeric";
  }
}

// The calls the binary value form makes for a default value of a sized type.
void writeValue(const std::shared_ptr<Type> &type, StreamWriting &out) {
  // Each branch has to match what the sizer adds up for that kind; a kind made sized in one place
  // only shows up as a difference in the size test or as the failure at the end.
  switch (type->typeCode) {
  case TypeCode::Bool: out.writeBool(false); return;
  case TypeCode::UInt8: out.writeUInt8(0); return;
  case TypeCode::UInt16: out.writeUInt16(0); return;
  case TypeCode::UInt32: out.writeUInt32(0); return;
  case TypeCode::UInt64: out.writeUInt64(0); return;
  case TypeCode::Int8: out.writeInt8(0); return;
  case TypeCode::Int16: out.writeInt16(0); return;
  case TypeCode::Int32: out.writeInt32(0); return;
  case TypeCode::Int64: out.writeInt64(0); return;
  case TypeCode::Float: out.writeFloat(0); return;
  case TypeCode::Double: out.writeDouble(0); return;
  // An invalid id has the same width as a valid one, so it serves as the default value: 20 bytes
  // without tokens.
  case TypeCode::BlobId: out.writeBlobId(BlobId::Invalid()); return;
  case TypeCode::CommitId: out.writeCommitId(CommitId::Invalid()); return;
  case TypeCode::UUId: out.writeUUId(UUId()); return;
  case TypeCode::Enumeration: out.writeUInt8(0); return;
  case TypeCode::Vec: {
    auto vec = TypeVec::cast(type);
    writeArray(vec->elementType->typeCode, vec->size, out);
    return;
  }
  case TypeCode::Mat: {
    auto mat = TypeMat::cast(type);
    // A matrix is one flat array of its element count: mat<double, 2, 3> is a single write of 6
    // doubles, or 48 bytes without tokens.
    writeArray(mat->elementType->typeCode, mat->size(), out);
    return;
  }
  // Neither a member count nor a kind is written, since the reader of a value already knows its
  // type. An empty tuple therefore writes nothing, even in the token codec.
  case TypeCode::Tuple:
    for (const auto &member : TypeTuple::cast(type)->types)
      writeValue(member, out);
    return;
  case TypeCode::Structure:
    for (const auto &field : TypeStructure::cast(type)->fields())
      writeValue(field->type(), out);
    return;
  default: FAIL() << "not sized: " << type->representation();
  }
}

} // namespace

// Runs every kind through each codec and compares kind, id and text, because types that are built
// anew while reading are different objects from the ones written.
TEST(TypeBinary, EveryKindRoundTripsInEveryCodec) {
  Registry registry;
  for (const auto &codec : codecs()) {
    for (const auto &type : registry.everyKind()) {
      Blob blob = TypeEncoder::encode(type, codec);
      blob.push_back(0xEE); // bytes after the type are left alone
      auto back = TypeDecoder::decode(blob, codec, registry.definitions);
      // Stops the test on null, since the next lines dereference the result.
      ASSERT_TRUE(back) << type->representation();
      EXPECT_EQ(back->typeCode, type->typeCode);
      EXPECT_EQ(back->runtimeId, type->runtimeId) << codec->name() << " " << type->representation();
      EXPECT_EQ(back->description(), type->description());
      const auto code = static_cast<uint8_t>(type->typeCode);
      // These are the primitives (0 to 16), any (25), enum (27), struct (28), concept (30), club
      // (31) and any_concept (32), for which the pointers themselves must match. The other kinds
      // are only held to equal ids and texts.
      if (code <= 16 || code == 25 || code == 27 || code == 28 || code >= 30) {
        EXPECT_EQ(back, type) << "singletons and user types come back as the very objects";
      }
    }
  }
}

TEST(TypeBinary, BytesOfTheForm) {
  const auto binary = StreamBinaryCodec::Instance();
  // 0x15 is 21, the code of vector, and 0x09 is int64. In the next check, 0x11 is vec and 0x0A
  // float, followed by the size 3 as eight bytes, lowest first.
  EXPECT_EQ(TypeEncoder::encode(TypeVector::make(TypeInt64::Instance()), binary), bytes({0x15, 0x09}));
  EXPECT_EQ(TypeEncoder::encode(TypeVec::make(TypeFloat::Instance(), 3), binary),
            bytes({0x11, 0x0A, 3, 0, 0, 0, 0, 0, 0, 0}));
  // The token codec puts a 0x01 before each kind byte, which doubles this form from two bytes to
  // four.
  EXPECT_EQ(TypeEncoder::encode(TypeVector::make(TypeInt64::Instance()), StreamTokenBinaryCodec::Instance()),
            bytes({0x01, 0x15, 0x01, 0x09}));
  EXPECT_EQ(TypeEncoder::encode(TypeTuple::make(Types{}), binary), bytes({19, 0, 0, 0, 0, 0, 0, 0, 0}));
  Registry registry;
  Blob color = TypeEncoder::encode(registry.color, binary);
  // One kind byte and the 16 bytes of the id. Neither the name nor the cases are written, so the
  // reader needs a registry that knows the enumeration.
  ASSERT_EQ(color.size(), 17u);
  EXPECT_EQ(color[0], 27);
  EXPECT_TRUE(std::equal(color.begin() + 1, color.end(), registry.color->runtimeId.bytes().begin()));
}

// variant<vector<T>, tuple<T, string>> over depth levels: three objects a
// level, and a written form that holds T twice a level.
std::shared_ptr<Type> unfolding(int depth) {
  std::shared_ptr<Type> type = i32();
  for (int level = 0; level < depth; ++level) {
    // The same pointer is used in both branches, so memory grows linearly with depth while the
    // written form doubles. Depth 1 is variant<vector<int32>, tuple<int32, string>>.
    type = TypeVariant::make({TypeVector::make(type), TypeTuple::make({type, str()})});
  }
  return type;
}

TEST(TypeBinary, FormSizeIsWhatTheWriterWrites) {
  Registry registry;
  Types types = registry.everyKind();
  for (int depth = 0; depth < 6; ++depth) {
    types.push_back(unfolding(depth));
  }
  for (const auto &type : types) {
    // The size is worked out without writing and must equal what the plain codec produces. The
    // writer's limit is stated in these bytes, so a wrong result would shift the limit.
    const uint64_t size = TypeFormSizeHelper::binarySize(*type);
    EXPECT_EQ(TypeEncoder::encode(type, StreamBinaryCodec::Instance()).size(), size)
        << type->representation();
    for (const auto &codec : codecs()) {
      // A token form may be at most twice the plain one. vector<int64> reaches that bound exactly,
      // with 4 bytes against 2.
      EXPECT_LE(TypeEncoder::encode(type, codec).size(), 2 * size)
          << codec->name() << " " << type->representation();
    }
  }
}

TEST(TypeBinary, FormsPastTheBoundAreRefusedBeforeAnyByte) {
  const auto binary = StreamBinaryCodec::Instance();
  // Tuples of 1000 structures (17 bytes each), then structures and int8
  // (1 byte) up to the bound exactly: written whole.
  Registry registry;
  const auto int8 = TypeInt8::Instance();
  // A tuple takes 9 bytes, for its kind and an eight-byte count, and each structure 17, for its
  // kind and id: 17009 bytes in all.
  const uint64_t thousand = 9 + 1000 * 17;
  // The 9 bytes are the outer tuple's own. Of the remaining 67108855, 3945 inner tuples take
  // 67100505, then 491 structures take 8347 and 3 int8 members take the last 3, which lands on the
  // limit exactly.
  uint64_t left = TypeFormSizeHelper::MaxSize - 9;
  Types members(left / thousand, TypeTuple::make(registry.point, 1000));
  left %= thousand;
  members.insert(members.end(), left / 17, registry.point);
  members.insert(members.end(), left % 17, int8);
  const auto atBound = TypeTuple::make(members);
  EXPECT_EQ(TypeEncoder::encode(atBound, binary).size(), TypeFormSizeHelper::MaxSize);
  // One more single-byte member gives 67108865, the smallest form that must be refused.
  members.push_back(int8);
  const Error error = TypeTest::thrown([&] { TypeEncoder::encode(TypeTuple::make(members), binary); });
  EXPECT_EQ(error.domain, "TypeErrors");
  EXPECT_EQ(error.code, 56);
  EXPECT_EQ(error.component, "Tavik.TypeWriter");
  // Only the two ends are compared, because the text of this huge type stands between them.
  EXPECT_TRUE(error.message.starts_with("the binary form of tuple<tuple<"));
  EXPECT_TRUE(error.message.ends_with(" would take 67108865 bytes, past the limit of 67108864 [writeType]."))
      << error.message;

  // Past 2^64 bytes, in a few steps a level; nothing reaches the stream.
  for (const int depth : {30, 100, 127}) {
    // At depth 30 the size is far past the limit but still fits in 64 bits; at 100 and 127 it
    // would not. Both cases must end in the same error, so an overflowing size must not wrap round
    // to a small one that passes.
    const auto type = unfolding(depth);
    for (const auto &codec : codecs()) {
      const auto encoder = codec->createEncoder();
      expectTypeError([&] { TypeWriter::write(type, encoder); }, 56);
      // An empty result shows that the size is checked before the first write, so the caller's
      // stream is not left with half a type.
      EXPECT_TRUE(encoder->endEncoding().empty()) << codec->name();
    }
    // The hash object is kept apart from the stream that feeds it, so its digest can be compared
    // afterwards with that of a hash that received nothing.
    const auto hashing = HashSHA1::make();
    const auto hasher = StreamHasher::make(hashing);
    expectTypeError([&] { TypeWriter::writeForDigest(type, hasher); }, 56);
    EXPECT_EQ(hashing->hexDigest(), HashSHA1::make()->hexDigest()) << "nothing was hashed";
  }
  // A level adds 20 bytes of its own (9 for the variant, 1 for the vector, 9 for the tuple, 1 for
  // string) and holds the inner type twice. From S(0) = 1 and S(n) = 2 * S(n-1) + 20 follows 21 *
  // 2^n - 20, for example 22 at depth 1.
  EXPECT_EQ(TypeFormSizeHelper::binarySize(*unfolding(30)), 21 * (uint64_t(1) << 30) - 20);
  // A size that does not fit is reported as the largest 64-bit value instead of wrapping.
  EXPECT_EQ(TypeFormSizeHelper::binarySize(*unfolding(100)), UINT64_MAX);
}

// Sizes are kept in type objects that any thread may share: threads that ask
// at once, for types that nobody asked about before, agree.
TEST(TypeBinary, FormSizesOfSharedTypesAgreeAcrossThreads) {
  const std::vector<std::shared_ptr<Type>> types = {unfolding(12), unfolding(120)};
  // Uses a separate unfolding(12): asking the shared object here would settle its size before the
  // threads start and leave them nothing to compete for.
  const uint64_t shallow = TypeEncoder::encode(unfolding(12), StreamBinaryCodec::Instance()).size();
  std::vector<uint64_t> sizes(16);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Threads with an even index share the first type and odd ones the second, so eight threads
    // ask each object. Each writes its own slot of the vector, which is read only after the joins.
    threads.emplace_back([&, i] { sizes[i] = TypeFormSizeHelper::binarySize(*types[i % 2]); });
  }
  for (auto &thread : threads) {
    thread.join();
  }
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(sizes[i], i % 2 == 0 ? shallow : UINT64_MAX) << i;
  }
}

TEST(TypeBinary, UserTypesResolveAgainstTheReadingRegistry) {
  Registry writer;
  Registry other; // same names, same ids: a second process
  const auto binary = StreamBinaryCodec::Instance();
  const Blob blob = TypeEncoder::encode(TypeMap::make(str(), writer.color), binary);
  auto back = TypeMap::cast(TypeDecoder::decode(blob, binary, other.definitions));
  // The pointer must be the reading registry's own object, not the writer's, although both have
  // the same id.
  EXPECT_EQ(back->elementType, other.color);

  const std::string braced = writer.color->runtimeId.curlyBracedGuidString();
  expectTypeError([&] { TypeDecoder::decode(blob, binary, Definitions::make()); }, 85,
                  "unregistered TypeEnumeration " + braced + " [checkEnumeration].");
  // Passing no registry gives the same code as an empty one. It matters only when a user type
  // turns up: the depth test decodes optionals of int32 with a null registry.
  expectTypeError([&] { TypeDecoder::decode(blob, binary, nullptr); }, 85);

  // Kind 30 (concept) followed by a 16-byte id of zeros. This id is not looked up, so even an
  // empty registry yields the invalid concept instead of the unregistered error.
  Blob nilConcept = {30};
  nilConcept.resize(17, 0);
  EXPECT_EQ(TypeDecoder::decode(nilConcept, binary, Definitions::make()), TypeConcept::Invalid());
}

TEST(TypeBinary, MalformedBytesRaiseTheirErrors) {
  const auto binary = StreamBinaryCodec::Instance();
  const auto defs = Definitions::make();
  auto decode = [&](const Blob &blob) { return TypeDecoder::decode(blob, binary, defs); };
  // 33 is the first byte value that names no kind. The reader reports it as a panic about the
  // code, not as a stream error.
  const Error unknown = TypeTest::thrown([&] { decode({33}); });
  EXPECT_EQ(unknown.domain, "PanicErrors");
  EXPECT_EQ(unknown.code, 1);
  EXPECT_EQ(unknown.component, "Tavik.TypeReader");
  EXPECT_EQ(unknown.message, "Panic: unhandled type code ??? [readType].");
  expectError([&] { decode({255}); }, "PanicErrors", 1);
  // Code 2 stands for running out of data: here at the kind byte, and in the next line after two
  // of the eight bytes of a vec size.
  expectError([&] { decode({}); }, "StreamErrors", 2);
  expectError([&] { decode({17, 10, 3, 0}); }, "StreamErrors", 2);
  // A member count far beyond the data ends at the end of the data.
  expectError([&] { decode({19, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 8, 8}); }, "StreamErrors", 2);
  // The count is checked before the members are read. Only one member byte follows, so reading
  // first would have ended in a stream error instead of 71.
  expectTypeError([&] { decode({26, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 8}); }, 71);
  // The rules for making a type also hold for types read from bytes: a variant needs a member (70)
  // and, in the next line, int32 twice is refused (72).
  expectTypeError([&] { decode({26, 0, 0, 0, 0, 0, 0, 0, 0}); }, 70);
  expectTypeError([&] { decode({26, 2, 0, 0, 0, 0, 0, 0, 0, 8, 8}); }, 72);
  // Here a vec of bool is refused because its element is not numeric. The next two lines refuse a
  // key of int32 and a vector whose element is the bare any_concept.
  expectTypeError([&] { decode({17, 1, 3, 0, 0, 0, 0, 0, 0, 0}); }, 50);
  expectTypeError([&] { decode({29, 8}); }, 0);
  expectTypeError([&] { decode({21, 32}); }, 1);
  // Dimensions read from bytes are bound before any size is computed.
  expectTypeError([&] { decode({18, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}); }, 53);

  // Written without tokens but read as if it had them. The test accepts either of the two token
  // errors, since what matters is that the mismatch is noticed rather than read as some other
  // type.
  const Blob plain = TypeEncoder::encode(TypeVector::make(TypeInt64::Instance()), binary);
  const Error token =
      TypeTest::thrown([&] { TypeDecoder::decode(plain, StreamTokenBinaryCodec::Instance(), defs); });
  EXPECT_EQ(token.domain, "StreamErrors");
  EXPECT_TRUE(token.code == 10 || token.code == 11) << token.message;
  expectError(
      [&] {
        // The first pair is valid, token 1 and then vector (21). The element's kind byte is then
        // announced by 4 where 1 is required, which raises 11.
        TypeDecoder::decode({1, 21, 4, 9}, StreamTokenBinaryCodec::Instance(), defs);
      },
      "StreamErrors", 11);
  expectError([&] { TypeDecoder::decode({18}, StreamTokenBinaryCodec::Instance(), defs); }, "StreamErrors",
              10);
}

TEST(TypeBinary, NestingDepthIsBounded) {
  const auto binary = StreamBinaryCodec::Instance();
  auto nested = [](size_t optionals) {
    // Each byte 20 opens one optional and the final 8 is int32, so nested(n) describes n + 1
    // levels.
    Blob blob(optionals, 20);
    blob.push_back(8);
    return blob;
  };
  // 255 optionals around int32: 256 levels, the most a reader accepts.
  auto deepest = TypeDecoder::decode(nested(StreamReadingHelper::MaxDepth - 1), binary, nullptr);
  EXPECT_EQ(deepest->typeCode, TypeCode::Optional);
  // One optional more makes 257 levels, the smallest depth that fails.
  expectError([&] { TypeDecoder::decode(nested(StreamReadingHelper::MaxDepth), binary, nullptr); },
              "StreamErrors", 4, "the data nests deeper than 256 levels [readType].");
  // Far deeper input fails the same way instead of exhausting the stack.
  expectError([&] { TypeDecoder::decode(nested(1000000), binary, nullptr); }, "StreamErrors", 4);
  // Builds 100000 tuples of one member each: kind 19, then the count 1 in eight bytes, lowest
  // first. No innermost type is ever given, so getting code 4 and not the end-of-data code 2 shows
  // that the depth limit stops the reader first. It also shows that tuples count towards the depth
  // just as optionals do.
  Blob tuples;
  for (int i = 0; i < 100000; ++i) {
    tuples.push_back(19);
    for (int b = 0; b < 8; ++b)
      tuples.push_back(b == 0 ? 1 : 0);
  }
  expectError([&] { TypeDecoder::decode(tuples, binary, nullptr); }, "StreamErrors", 4);
}

TEST(TypeBinary, WriterRefusesWhatNoTypeIs) {
  class Alien : public Type {
  public:
    // Code 40 belongs to no kind, so the writer has no branch for it. The text "alien" is what the
    // error message later shows.
    Alien() : Type(static_cast<TypeCode>(40), UUId()) {}
    std::string representation() const override { return "alien"; }
    std::string representationIn(const NameSpace &) const override { return "alien"; }
    std::string description() const override { return "alien"; }
    std::string descriptionIn(const NameSpace &) const override { return "alien"; }
  };
  const auto binary = StreamBinaryCodec::Instance();
  const Error error =
      TypeTest::thrown([&] { TypeEncoder::encode(TypeVector::make(std::make_shared<Alien>()), binary); });
  EXPECT_EQ(error.domain, "PanicErrors");
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(error.component, "Tavik.TypeWriter");
  EXPECT_EQ(error.message, "Panic: unhandled type alien [writeType].");
  // A null type has its own code, unlike a null codec, stream or sizer, which the next test
  // covers.
  expectTypeError([&] { TypeEncoder::encode(nullptr, binary); }, 111);
}

// Every null handed to the type form is refused with the one null-value error.
TEST(TypeBinary, NullArgumentsAreRefused) {
  const auto binary = StreamBinaryCodec::Instance();
  const Blob blob = TypeEncoder::encode(TypeInt32::Instance(), binary);
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { TypeEncoder::encode(TypeInt32::Instance(), nullptr); }, "Tavik.TypeEncoder"},
      {[&] { TypeDecoder::decode(blob, nullptr, nullptr); }, "Tavik.TypeDecoder"},
      {[&] { TypeWriter::write(TypeInt32::Instance(), nullptr); }, "Tavik.TypeWriter"},
      {[&] { TypeReader::read(nullptr, nullptr); }, "Tavik.TypeReader"},
      {[&] { TypeSizer::sizeOf(TypeInt32::Instance(), nullptr); }, "Tavik.TypeSizer"},
  };
  // The expected component is the entry point that was called. An encoder given no codec must
  // report itself and not leave the null to be found deeper down by the writer.
  for (const auto &[call, component] : cases) {
    expectError(call, "ContainerErrors", 0, "", component);
  }
}

TEST(TypeSizer, FixedSizesPerCodec) {
  Registry registry;
  struct Case {
    std::shared_ptr<Type> type;
    uint64_t binary; // StreamBinary and StreamRaw
    uint64_t token;  // StreamTokenBinary
  };
  // A single value costs one byte more with tokens, and a vec or mat 11 more whatever its length:
  // 12 becomes 23, 48 becomes 59 and 0 becomes 11. Tuples and structures are plain sums of their
  // members, so the structure S is 4 + 12 = 16, or 5 + 23 = 28 with tokens.
  const std::vector<Case> cases = {
      {TypeBool::Instance(), 1, 2},
      {TypeUInt8::Instance(), 1, 2},
      {TypeUInt16::Instance(), 2, 3},
      {TypeUInt32::Instance(), 4, 5},
      {TypeUInt64::Instance(), 8, 9},
      {TypeInt8::Instance(), 1, 2},
      {TypeInt16::Instance(), 2, 3},
      {TypeInt32::Instance(), 4, 5},
      {TypeInt64::Instance(), 8, 9},
      {TypeFloat::Instance(), 4, 5},
      {TypeDouble::Instance(), 8, 9},
      {TypeBlobId::Instance(), 20, 21},
      {TypeCommitId::Instance(), 20, 21},
      {TypeUUId::Instance(), 16, 17},
      {registry.color, 1, 2},
      {TypeVec::make(TypeFloat::Instance(), 3), 12, 23},
      {TypeMat::make(TypeDouble::Instance(), 2, 3), 48, 59},
      {TypeMat::make(TypeInt16::Instance(), 0, 3), 0, 11},
      {TypeTuple::make(TypeInt8::Instance(), 2), 2, 4},
      {TypeTuple::make(Types{}), 0, 0},
      {TypeTest::structure("S",
                           {{"a", TypeInt32::Instance()}, {"v", TypeVec::make(TypeFloat::Instance(), 3)}}),
       16, 28},
      {TypeTest::structure("E", {}), 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_TRUE(TypeSizer::isSized(c.type)) << c.type->representation();
    for (const auto &codec : codecs()) {
      // Any codec not named here is held to the binary column, so a new codec with framing of its
      // own needs a further column.
      const uint64_t expected = codec->name() == "StreamTokenBinary" ? c.token : c.binary;
      const uint64_t size = TypeSizer::sizeOf(c.type, codec->createSizer());
      EXPECT_EQ(size, expected) << codec->name() << " " << c.type->description();
      // What the encoder actually writes for a value of the type.
      auto encoder = codec->createEncoder();
      // Compares the sizer with real output as well as with the table, so the table and the sizer
      // cannot be wrong together without being noticed.
      writeValue(c.type, *encoder);
      EXPECT_EQ(encoder->endEncoding().size(), size) << codec->name() << " " << c.type->description();
    }
  }
}

TEST(TypeSizer, UnsizedTypesAreNamedWhole) {
  Registry registry;
  // A variant or optional is unsized even when its only member type is fixed, as with
  // variant<int32>. Each entry must both answer false and make sizeOf throw, so that isSized can
  // be used as the guard before sizeOf.
  const Types unsized = {TypeVoid::Instance(),
                         TypeString::Instance(),
                         TypeBlob::Instance(),
                         TypeOptional::make(i32()),
                         TypeVector::make(i32()),
                         TypeSet::make(i32()),
                         TypeMap::make(i32(), i32()),
                         TypeXArray::make(i32()),
                         TypeAny::Instance(),
                         TypeVariant::make({i32()}),
                         TypeKey::make(registry.shape),
                         registry.shape,
                         registry.shapes,
                         TypeAnyConcept::Instance()};
  const auto sizer = StreamBinaryCodec::Instance()->createSizer();
  for (const auto &type : unsized) {
    EXPECT_FALSE(TypeSizer::isSized(type)) << type->representation();
    expectTypeError([&] { TypeSizer::sizeOf(type, sizer); }, 60);
  }
  // One unsized member makes the whole tuple unsized. The error names the type the caller passed
  // in, not the string inside it.
  auto tuple = TypeTuple::make({i32(), str()});
  EXPECT_FALSE(TypeSizer::isSized(tuple));
  expectTypeError([&] { TypeSizer::sizeOf(tuple, sizer); }, 60,
                  "tuple<int32, string> is not a type with a fixed size [sizeOf].");
  auto structure = TypeTest::structure("Named", {{"a", i32()}, {"s", str()}});
  EXPECT_FALSE(TypeSizer::isSized(structure));
  expectTypeError([&] { TypeSizer::sizeOf(structure, sizer); }, 60,
                  "Geo::Named is not a type with a fixed size [sizeOf].");
  // Null gives false instead of an error, so isSized may be asked before a null check.
  EXPECT_FALSE(TypeSizer::isSized(nullptr));
}

TEST(TypeSizer, WidthsBeyond64BitsAreRefused) {
  const auto sizer = StreamTokenBinaryCodec::Instance()->createSizer();
  // 2^62 elements of 8 bytes are 2^65 bytes, so the product alone overflows.
  const uint64_t huge = uint64_t(1) << 62;
  expectTypeError([&] { TypeSizer::sizeOf(TypeVec::make(TypeUInt64::Instance(), huge), sizer); }, 61);
  // 2^59 elements of 8 bytes are 2^62 bytes, which fits together with the 11 bytes the token codec
  // adds. Four such members come to 2^64 + 44, so in the tuple below it is the sum that overflows
  // although each member fits, and the addition needs a check as much as the multiplication.
  const uint64_t big = uint64_t(1) << 59;
  auto vec = TypeVec::make(TypeUInt64::Instance(), big);
  EXPECT_EQ(TypeSizer::sizeOf(vec, sizer), 11 + 8 * big);
  expectTypeError(
      [&] { TypeSizer::sizeOf(TypeTuple::make(vec, 4), sizer); }, 61,
      "the size of tuple<vec<uint64, 576460752303423488>, vec<uint64, 576460752303423488>, "
      "vec<uint64, 576460752303423488>, vec<uint64, 576460752303423488>> overflows 64 bits [sizeOf].");
}

} // namespace test_type_binary
