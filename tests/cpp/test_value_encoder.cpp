// The value writer walks the in-memory "StreamBinary" and "StreamRaw"
// encoders as their own classes, and those encoders grow their blob ahead of
// the writes. Both must leave the bytes exactly as the generic walk lays them
// down over a byte sink, and as the stream hasher digests them, for values
// large enough to cross many growth steps. The value reader likewise reads
// the in-memory "StreamBinary" decoder as itself: it must give the values,
// the refusals and the stream position of the generic walk over the same
// decoder.
#include "Tavik_Codec.h"
#include "Tavik_Error.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamBinaryWriter.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamEncoderBuffer.h"
#include "Tavik_StreamHasher.h"
#include "Tavik_StreamRawWriter.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamTokenBinaryWriter.h"
#include "Tavik_StreamWriterBlob.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTreeNodes.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueWriter.h"

#include "test_support.h"
#include "type_test_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace test_value_encoder {

using namespace Tavik;

namespace {

// Each call builds a new type object. values() relies on that to get a second type with equal
// content but another address.
std::shared_ptr<TypeStructure> itemType() {
  return TypeTest::structure("Item", {{"id", TypeInt32::Instance()},
                                      {"name", TypeString::Instance()},
                                      {"score", TypeDouble::Instance()},
                                      {"note", TypeOptional::make(TypeString::Instance())}});
}

// The content depends on i alone, and i must not be negative because it gives a text length. For i
// = 7 the name is eight times 'h', the score is 1.75 and the note is not set.
std::shared_ptr<ValueStructure> item(const std::shared_ptr<TypeStructure> &type, int32_t i) {
  auto value = ValueStructure::make(type);
  value->set("id", ValueInt32::make(i));
  // Names of 1 to 40 bytes, so that texts of every length meet the step ends.
  value->set("name", ValueString::make(std::string(std::size_t(i % 40 + 1), char('a' + i % 26))));
  value->set("score", ValueDouble::make(i * 0.25));
  // Only multiples of three set the note, so neighbouring records differ in size and a walk cannot
  // assume one fixed stride.
  if (i % 3 == 0)
    value->set("note", ValueOptional::make(TypeOptional::make(TypeString::Instance()),
                                           ValueString::make("note-" + std::to_string(i))));
  return value;
}

// Every kind that a structure of bools, numbers and strings holds.
std::shared_ptr<TypeStructure> leafType() {
  // Without the characters of the two strings, a leaf record takes 59 bytes in "StreamBinary": 43
  // for the bool and the numbers, and 8 for the length of each string. The strings stand last and
  // side by side, so one variable length directly follows another.
  return TypeTest::structure("Leaves", {{"b", TypeBool::Instance()},
                                        {"u8", TypeUInt8::Instance()},
                                        {"u16", TypeUInt16::Instance()},
                                        {"u32", TypeUInt32::Instance()},
                                        {"u64", TypeUInt64::Instance()},
                                        {"i8", TypeInt8::Instance()},
                                        {"i16", TypeInt16::Instance()},
                                        {"i32", TypeInt32::Instance()},
                                        {"i64", TypeInt64::Instance()},
                                        {"f", TypeFloat::Instance()},
                                        {"d", TypeDouble::Instance()},
                                        {"s", TypeString::Instance()},
                                        {"t", TypeString::Instance()}});
}

// Texts of 0 to 40 bytes, and one of a whole growth step.
std::string leafText(int32_t i) {
  // The test is on i itself, before the remainder is taken, so only 17 gives the long text. 58
  // also leaves 17 when divided by 41, but gives 17 times 'g'.
  if (i == 17)
    return std::string(StreamEncoderBuffer::Step, 'z');
  return std::string(std::size_t(i % 41), char('a' + i % 26));
}

// The narrow fields wrap on purpose through their casts, so small and large bit patterns both
// occur: i = 40 stores 280 as 24 in "u8", and i = 200 stores -200 as 56 in "i8". The "i32" product
// is computed in int and must not overflow; the largest count used here, 3000, stays near 210
// million.
std::shared_ptr<ValueStructure> leafItem(const std::shared_ptr<TypeStructure> &type, int32_t i) {
  auto value = ValueStructure::make(type);
  value->set("b", ValueBool::from(i % 2 == 1));
  value->set("u8", ValueUInt8::make(uint8_t(i * 7)));
  value->set("u16", ValueUInt16::make(uint16_t(i * 301)));
  value->set("u32", ValueUInt32::make(uint32_t(i) * 70001u));
  // The shift binds before the or, so i = 1 gives 2 to the 40th plus 3. Both the high and the low
  // half of the number carry bits once i is above 0.
  value->set("u64", ValueUInt64::make(uint64_t(i) << 40 | 3));
  value->set("i8", ValueInt8::make(int8_t(-i)));
  value->set("i16", ValueInt16::make(int16_t(-i * 301)));
  value->set("i32", ValueInt32::make(-i * 70001));
  value->set("i64", ValueInt64::make(-(int64_t(i) << 40)));
  value->set("f", ValueFloat::make(float(i) * 0.5f));
  value->set("d", ValueDouble::make(-double(i) * 0.25));
  value->set("s", ValueString::make(leafText(i)));
  // The index i * 3 + 1 is never 17, so the step-long text reaches a record only through "s", in
  // record 17.
  value->set("t", ValueString::make(leafText(i * 3 + 1)));
  return value;
}

// Structures of bools, numbers and strings, the twin type's among them.
std::shared_ptr<ValueVector> leafItems(int32_t count) {
  const auto type = leafType();
  // A second call gives a type with the same content at another address. Records 9, 59, 109 and so
  // on use it, which covers elements whose type pointer is not the one the vector holds.
  const auto twin = leafType();
  auto items = ValueVector::make(TypeVector::make(type), true, Codec::check("StreamBinary"));
  for (int32_t i = 0; i < count; ++i)
    items->append(leafItem(i % 50 == 9 ? twin : type, i));
  return items;
}

// Gives the values that the encoder tests share. The order of the returned list matters: the
// reservation test takes entry 0 and expects the large vector of records there.
std::vector<std::shared_ptr<Value>> values() {
  const auto type = itemType();
  // The same structure type a second time: another object with the same id,
  // whose values a vector of the first accepts.
  const auto twin = itemType();
  auto items = ValueVector::make(TypeVector::make(type), true, Codec::check("StreamBinary"));
  for (int32_t i = 0; i < 30000; ++i)
    items->append(item(i % 1000 == 7 ? twin : type, i));
  auto one = ValueVector::make(TypeVector::make(type), true, Codec::check("StreamBinary"));
  one->append(item(type, 5));
  auto nested =
      ValueVector::make(TypeVector::make(TypeVector::make(type)), true, Codec::check("StreamBinary"));
  // The inner vectors hold 0 to 6 records in turn, so every seventh one is empty and writes only
  // its count. The 300 of them hold 897 records together.
  for (int32_t i = 0; i < 300; ++i) {
    auto inner = ValueVector::make(TypeVector::make(type), true, Codec::check("StreamBinary"));
    for (int32_t j = 0; j < i % 7; ++j)
      inner->append(item(type, i * 7 + j));
    nested->append(inner);
  }
  auto map = ValueMap::make(TypeMap::make(TypeInt64::Instance(), TypeString::Instance()));
  // 7919 shares no factor with 20000, so the products modulo 20000 hit each key from 0 to 19999
  // once, in scattered order. The third step, for example, goes from key 15838 to key 3757.
  for (int64_t i = 0; i < 20000; ++i)
    map->set(ValueInt64::make(i * 7919 % 20000), ValueString::make("value-" + std::to_string(i)));
  auto set = ValueSet::make(TypeSet::make(TypeString::Instance()));
  // For i below 5000 the first term of the length is 0, so the prefix is i % 17 letters: i = 20
  // gives "xxx20". The number at the end keeps all the texts distinct.
  for (int i = 0; i < 5000; ++i)
    set->add(ValueString::make(std::string(std::size_t(i % 70000 / 5000 + i % 17), 'x') + std::to_string(i)));
  auto doubles =
      ValueVector::make(TypeVector::make(TypeDouble::Instance()), true, Codec::check("StreamBinary"));
  for (int i = 0; i < 40000; ++i)
    doubles->append(ValueDouble::make(i * 0.5));
  // Keep the vector of records first, since a test refers to it by index. The failure messages
  // also name values by their position in this list.
  return {items,
          one,
          nested,
          map,
          set,
          doubles,
          ValueString::make(std::string(StreamEncoderBuffer::Step, 'y')),
          leafItems(3000)};
}

// Gives a plain writer over a byte sink, which is not one of the encoder classes, so the value
// writer has to take its generic walk. Any name other than the first two falls through to the
// token writer, so a misspelt name is not refused here.
std::shared_ptr<StreamWriting> writerOver(const std::string &codec,
                                          const std::shared_ptr<StreamWriterBlob> &sink) {
  if (codec == "StreamBinary")
    return StreamBinaryWriter::make(sink);
  if (codec == "StreamRaw")
    return StreamRawWriter::make(sink);
  return StreamTokenBinaryWriter::make(sink);
}

// A stream over a decoder that is not the decoder's own class: the value
// reader walks it generically, one virtual call per read, and every read,
// error and move is the decoder's.
class ForwardingReader final : public StreamReading {
public:
  // The decoder is shared with the caller, not taken over: readOutcome keeps its own pointer and
  // asks it for the offset once the read is over.
  explicit ForwardingReader(std::shared_ptr<StreamDecoding> inner) : _inner(std::move(inner)) {}

  std::string codecName() const override { return _inner->codecName(); }
  std::shared_ptr<StreamCodecInstancing> codec() const override { return _inner->codec(); }
  // Answers about the stream come from the decoder too, not just the data. If this one said
  // something else, a length check in the reader could refuse at another point, and the two reads
  // would differ because of this class.
  std::optional<uint64_t> remainingBytes() const override { return _inner->remainingBytes(); }
  bool readBool() override { return _inner->readBool(); }
  uint8_t readUInt8() override { return _inner->readUInt8(); }
  uint16_t readUInt16() override { return _inner->readUInt16(); }
  uint32_t readUInt32() override { return _inner->readUInt32(); }
  uint64_t readUInt64() override { return _inner->readUInt64(); }
  int8_t readInt8() override { return _inner->readInt8(); }
  int16_t readInt16() override { return _inner->readInt16(); }
  int32_t readInt32() override { return _inner->readInt32(); }
  int64_t readInt64() override { return _inner->readInt64(); }
  float readFloat() override { return _inner->readFloat(); }
  double readDouble() override { return _inner->readDouble(); }
  BlobId readBlobId() override { return _inner->readBlobId(); }
  CommitId readCommitId() override { return _inner->readCommitId(); }
  UUId readUUId() override { return _inner->readUUId(); }
  std::string readString() override { return _inner->readString(); }
  Blob readBlob() override { return _inner->readBlob(); }
  // The array reads go on as one call each. Splitting them into single reads could move the
  // position, or change the error, when the bytes run out in the middle of an array.
  void readUInt8s(uint8_t *v, uint64_t n) override { _inner->readUInt8s(v, n); }
  void readUInt16s(uint16_t *v, uint64_t n) override { _inner->readUInt16s(v, n); }
  void readUInt32s(uint32_t *v, uint64_t n) override { _inner->readUInt32s(v, n); }
  void readUInt64s(uint64_t *v, uint64_t n) override { _inner->readUInt64s(v, n); }
  void readInt8s(int8_t *v, uint64_t n) override { _inner->readInt8s(v, n); }
  void readInt16s(int16_t *v, uint64_t n) override { _inner->readInt16s(v, n); }
  void readInt32s(int32_t *v, uint64_t n) override { _inner->readInt32s(v, n); }
  void readInt64s(int64_t *v, uint64_t n) override { _inner->readInt64s(v, n); }
  void readFloats(float *v, uint64_t n) override { _inner->readFloats(v, n); }
  void readDoubles(double *v, uint64_t n) override { _inner->readDoubles(v, n); }
  void read(uint8_t *bytes, uint64_t count) override { _inner->read(bytes, count); }

private:
  std::shared_ptr<StreamDecoding> _inner;
};

// What a read gave: the value's text, or the whole error, and where the
// decoder stood afterwards.
struct ReadOutcome {
  // Null exactly when the read was refused; the text then holds the error in place of the
  // description.
  std::shared_ptr<Value> value;
  std::string text;
  // Taken after a refusal as well, so two reads that fail with the same message at different
  // places still count as different.
  uint64_t offset;
};

// Reads one value from a fresh decoder and turns success or refusal into data that can be
// compared. Only the library's Error is caught; any other exception leaves the function and fails
// the running test.
ReadOutcome readOutcome(const std::shared_ptr<Type> &type, const Blob &blob, bool packed, bool generic) {
  auto decoder = StreamBinaryCodec::Instance()->createDecoder(blob);
  // Two pointers to one decoder: this one is what the reader sees and may be replaced by the
  // forwarding stream, while the other keeps the concrete type that offers offset().
  std::shared_ptr<StreamReading> stream = decoder;
  if (generic)
    stream = std::make_shared<ForwardingReader>(decoder);
  try {
    auto value = ValueReader::read(type, stream, nullptr, packed);
    // The braces are evaluated from left to right, and the read has ended before them, so the
    // offset is the position just after the value.
    return {value, value->description(), decoder->offset()};
  } catch (const Error &error) {
    // All four parts of the error are joined, so two refusals compare equal only when component,
    // domain, code and message all agree.
    return {nullptr,
            error.component + "|" + error.domain + "|" + std::to_string(error.code) + "|" + error.message,
            decoder->offset()};
  }
}

// The reader over the decoder as itself and the generic walk agree on the
// bytes, packed or not.
void expectSameRead(const std::shared_ptr<Type> &type, const Blob &blob, const std::string &label) {
  // The packed flag goes to both readers alike. The comparison is between the two walks, never
  // between a packed and an unpacked result.
  for (bool packed : {false, true}) {
    const ReadOutcome own = readOutcome(type, blob, packed, false);
    const ReadOutcome walked = readOutcome(type, blob, packed, true);
    EXPECT_EQ(own.text, walked.text) << label << " packed " << packed;
    EXPECT_EQ(own.offset, walked.offset) << label << " packed " << packed;
    // Must stop here on a mismatch, because the next lines use both values. An assertion in a
    // helper leaves only the helper, so the calling test goes on with its next input.
    ASSERT_EQ(own.value == nullptr, walked.value == nullptr) << label;
    if (own.value) {
      EXPECT_TRUE(own.value->equal(walked.value)) << label << " packed " << packed;
    }
  }
}

// Keeps the two types together because records() has to build its points from the same point type
// that is nested in the record type.
struct PointFields {
  std::shared_ptr<TypeStructure> point;
  std::shared_ptr<TypeStructure> record;
};

// A record of leaves, a nested structure and vectors of numbers and of
// structures.
PointFields recordTypes() {
  auto point = TypeTest::structure("Point", {{"x", TypeDouble::Instance()}, {"y", TypeDouble::Instance()}});
  auto record = TypeTest::structure("Record", {{"id", TypeInt64::Instance()},
                                               {"name", TypeString::Instance()},
                                               {"origin", point},
                                               {"samples", TypeVector::make(TypeDouble::Instance())},
                                               {"path", TypeVector::make(point)},
                                               {"blob", TypeBlob::Instance()},
                                               {"id2", TypeUUId::Instance()}});
  return {point, record};
}

// Record i holds i % 4 samples, i % 3 path points and a blob of i % 5 bytes. Record 7, for
// instance, has the samples 0, 0.5 and 1, one path point and two bytes of value 7; record 0 has
// all three empty. Twelve records, the count the test asks for, meet each pairing of sample and
// path counts once.
std::shared_ptr<ValueVector> records(const PointFields &types, int32_t count) {
  const auto codec = Codec::check("StreamBinary");
  auto all = ValueVector::make(TypeVector::make(types.record), true, codec);
  for (int32_t i = 0; i < count; ++i) {
    auto point = ValueStructure::make(types.point);
    point->set("x", ValueDouble::make(i));
    point->set("y", ValueDouble::make(-i));
    auto record = ValueStructure::make(types.record);
    record->set("id", ValueInt64::make(i));
    record->set("name", ValueString::make("record-" + std::to_string(i)));
    record->set("origin", point);
    auto samples = ValueVector::make(TypeVector::make(TypeDouble::Instance()), true, codec);
    for (int32_t j = 0; j < i % 4; ++j)
      samples->append(ValueDouble::make(j * 0.5));
    record->set("samples", samples);
    auto path = ValueVector::make(TypeVector::make(types.point), true, codec);
    for (int32_t j = 0; j < i % 3; ++j)
      path->append(point);
    record->set("path", path);
    record->set("blob", ValueBlob::make(Blob(std::size_t(i % 5), uint8_t(i))));
    all->append(record);
  }
  return all;
}

// Maps of int64 to string in the shapes a tree takes: keys in ascending and
// descending order, scattered, and scattered with every third key removed
// again; sizes around the one where the writer walks large maps its own way.
struct ValueEncoderMapShape {
  const char *name;
  int64_t size;
  // The factor that scatters the keys, or -1 as a mark for descending order.
  int64_t step;
  // When set, every third key is taken out after the map is full, so the tree has been rebalanced
  // by removals and not only by insertions.
  bool removeThirds;
};

// Keys are first formed without sign and then moved down by half the size, so about half of them
// are negative and the key order has to be the signed one. For size 0 the loop body never runs, so
// nothing is divided by zero.
std::shared_ptr<ValueMap> shapedMap(const ValueEncoderMapShape &shape) {
  auto map = ValueMap::make(TypeMap::make(TypeInt64::Instance(), TypeString::Instance()));
  for (int64_t i = 0; i < shape.size; ++i) {
    // Descending shapes run from size down to 1, the others cover 0 to size - 1. With size 4096
    // and step 7919, i = 1 gives 3823, which becomes 1775 after the shift.
    const int64_t key = shape.step == -1 ? shape.size - i : i * shape.step % shape.size;
    map->set(ValueInt64::make(key - shape.size / 2),
             ValueString::make(std::string(std::size_t(key % 23), 'k')));
  }
  // Walks the unshifted keys 0, 3, 6 and so on, then shifts them as the filling loop did. The map
  // of 30011 entries loses 10004 and keeps 20007.
  if (shape.removeThirds)
    for (int64_t key = 0; key < shape.size; key += 3)
      map->discard(ValueInt64::make(key - shape.size / 2));
  return map;
}

// A step other than -1 must share no factor with the size, or keys repeat and the map ends up
// smaller than its row says: size 4 with step 2 would give only the keys 0 and 2. 7919 is prime
// and divides none of the sizes used with it.
const ValueEncoderMapShape MapShapes[] = {
    {"empty", 0, 1, false},
    {"one", 1, 1, false},
    {"below", 4095, 7919, false},
    {"at", 4096, 7919, false},
    {"above", 4097, 1, false},
    {"descending", 9000, -1, false},
    {"scattered", 30011, 7919, false},
    {"thinned", 30011, 7919, true},
};

// Random nested types and values, and the "StreamBinary" bytes of a value as
// a plain recursive writer lays them down, one kind at a time: the reference
// the encoders must match byte for byte.
class RandomValues {
public:
  explicit RandomValues(uint32_t seed) : _random(seed) {}

  std::shared_ptr<Type> type(int depth) {
    // At depth 0 only picks 0 to 6 can occur, all of them leaves, which is what ends the
    // recursion. Above that, picks 7 to 10 nest one level deeper with a smaller depth.
    const int pick = below(depth == 0 ? 7 : 11);
    switch (pick) {
    case 0: return TypeBool::Instance();
    case 1: return TypeUInt8::Instance();
    case 2: return TypeInt16::Instance();
    case 3: return TypeInt32::Instance();
    case 4: return TypeInt64::Instance();
    case 5: return TypeDouble::Instance();
    case 6: return TypeString::Instance();
    case 7: return TypeOptional::make(type(depth - 1));
    case 8: {
      std::vector<std::shared_ptr<Type>> members;
      // The count is drawn once, in the loop's initialiser. Drawing it in the condition would roll
      // a new bound on each pass.
      for (int i = 0, n = 1 + below(3); i < n; ++i)
        members.push_back(type(depth - 1));
      return TypeTuple::make(members);
    }
    case 9: return TypeVector::make(type(depth - 1));
    default: {
      std::vector<TypeTest::Field> fields;
      for (int i = 0, n = 1 + below(4); i < n; ++i)
        fields.push_back({"f" + std::to_string(i), type(depth - 1)});
      // The counter gives each structure of one generator a name of its own. The fields are built
      // first, so an inner structure has a lower number than the one around it.
      return TypeTest::structure("R" + std::to_string(_structures++), fields);
    }
    }
  }

  // A value of the type; a vector holds up to most elements, more than the
  // estimate walks at the outermost level.
  std::shared_ptr<Value> value(const std::shared_ptr<Type> &type, int most) {
    // The limit shrinks on the way down, which keeps deep types from exploding in size. From 300,
    // the elements of the outer vector get 37, those of a vector inside it 4, and then 1.
    // Optionals, tuples and structures pass on a quarter, so the limit can reach 0, and a vector
    // below is then empty.
    switch (type->typeCode) {
    case TypeCode::Bool: return ValueBool::from(below(2) == 1);
    case TypeCode::UInt8: return ValueUInt8::make(uint8_t(_random()));
    case TypeCode::Int16: return ValueInt16::make(int16_t(_random()));
    case TypeCode::Int32: return ValueInt32::make(int32_t(_random()));
    case TypeCode::Int64: return ValueInt64::make(int64_t(uint64_t(_random()) << 32 | _random()));
    // Division by 7 mostly gives fractions without an exact binary form, so the low bytes of the
    // number are filled too and a lost or swapped byte shows.
    case TypeCode::Double: return ValueDouble::make(double(int32_t(_random())) / 7.0);
    case TypeCode::String: {
      // Mostly short texts; now and then one far longer than the rest.
      const int length = below(8) == 0 ? below(3000) : below(24);
      // The length may be 0 in either range, so empty texts occur as well.
      std::string text(std::size_t(length), 'a');
      for (auto &c : text)
        c = char('a' + below(26));
      return ValueString::make(text);
    }
    case TypeCode::Optional: {
      const auto optional = std::static_pointer_cast<TypeOptional>(type);
      if (below(3) == 0)
        return ValueOptional::make(optional);
      return ValueOptional::make(optional, value(optional->elementType, most / 4));
    }
    case TypeCode::Tuple: {
      std::vector<std::shared_ptr<Value>> members;
      for (const auto &member : static_cast<const TypeTuple &>(*type).types)
        members.push_back(value(member, most / 4));
      return ValueTuple::make(members);
    }
    case TypeCode::Vector: {
      const auto vectorType = std::static_pointer_cast<TypeVector>(type);
      // Packed where the element type allows it, and a generic store too.
      auto vector = ValueVector::make(vectorType, below(4) != 0, Codec::check("StreamBinary"));
      // The bound most + 1 makes the full limit reachable and is at least 1, as below() needs.
      // Elements get a limit of at least 1, so a vector directly inside a vector can still hold
      // something.
      for (int i = 0, n = below(most + 1); i < n; ++i)
        vector->append(value(vectorType->elementType, std::max(1, most / 8)));
      return vector;
    }
    default: {
      // The cast is unchecked and serves every type code not listed above. That holds because
      // type() makes nothing but structures beyond the listed kinds; a new kind there needs its
      // own case here.
      const auto structureType = std::static_pointer_cast<TypeStructure>(type);
      auto structure = ValueStructure::make(structureType);
      for (const auto &field : structureType->fields())
        structure->set(field->name(), value(field->type(), most / 4));
      return structure;
    }
    }
  }

  // Texts and vectors begin with a count of 8 bytes, an optional with one flag byte, while tuples
  // and structures write their members with neither count nor tag. A present optional holding "ab"
  // thus takes 11 bytes: the flag 1, the length 2 in eight bytes, and the two letters.
  static void write(const Value &v, std::vector<uint8_t> &out) {
    switch (v.typeCode()) {
    case TypeCode::Bool: return out.push_back(valueAs<ValueBool>(v).value ? 1 : 0);
    case TypeCode::UInt8: return put(valueAs<ValueUInt8>(v).value, out);
    case TypeCode::Int16: return put(valueAs<ValueInt16>(v).value, out);
    case TypeCode::Int32: return put(valueAs<ValueInt32>(v).value, out);
    case TypeCode::Int64: return put(valueAs<ValueInt64>(v).value, out);
    case TypeCode::Double: return put(valueAs<ValueDouble>(v).value, out);
    case TypeCode::String: {
      const std::string &text = valueAs<ValueString>(v).value;
      // put() writes as many bytes as its argument type has, so the cast fixes the length field at
      // 8 bytes whatever the width of size_t.
      put(uint64_t(text.size()), out);
      out.insert(out.end(), text.begin(), text.end());
      return;
    }
    case TypeCode::Optional: {
      const auto &optional = valueAs<ValueOptional>(v);
      out.push_back(optional.isNil() ? 0 : 1);
      if (!optional.isNil())
        write(*optional.unwrap(), out);
      return;
    }
    case TypeCode::Tuple:
      for (const auto &member : valueAs<ValueTuple>(v).members())
        write(*member, out);
      return;
    case TypeCode::Vector: {
      const auto &vector = valueAs<ValueVector>(v);
      put(vector.size(), out);
      for (uint64_t i = 0; i < vector.size(); ++i)
        write(*vector.at(i), out);
      return;
    }
    case TypeCode::Structure:
      for (const auto &field : valueAs<ValueStructure>(v).values())
        write(*field, out);
      return;
    // FAIL() returns from the function, which is why write() must return void. The recursion above
    // it goes on, and the kind that was missed is reported as a test failure.
    default: FAIL() << "no reference for code " << int(v.typeCode());
    }
  }

private:
  // Gives 0 to n - 1, so n must be above 0. The one generator serves types and values alike, so an
  // added or moved draw changes everything made after it for the same seed.
  int below(int n) { return int(_random() % uint32_t(n)); }

  // Little-endian, the order of the hosts served.
  template <class T> static void put(T number, std::vector<uint8_t> &out) {
    // Copies the number's own bytes, so one template serves integers and doubles without a
    // conversion.
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &number, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
  }

  std::mt19937 _random;
  int _structures = 0;
};
} // namespace

TEST(ValueEncoder, DecoderGivesTheValuesAndRefusalsOfTheGenericWalk) {
  const auto codec = Codec::check("StreamBinary");
  // Sixty records are enough to include the twin type, in records 9 and 59, and the step-long text
  // in record 17.
  const auto leaves = leafItems(60);
  const auto types = recordTypes();
  const auto recordValues = records(types, 12);
  struct Case {
    std::string label;
    std::shared_ptr<Type> type;
    Blob blob;
  };
  // The code below picks cases by index: 0 and 1 are compared with their source values, 1 and 2
  // are cut, and 1 is damaged. Add new cases at the end.
  std::vector<Case> cases = {
      {"leaves", leaves->type(), ValueEncoder::encode(leaves, codec)},
      {"records", recordValues->type(), ValueEncoder::encode(recordValues, codec)},
      {"small leaves", leaves->type(), ValueEncoder::encode(leafItems(3), codec)},
  };
  for (const auto &c : cases) {
    expectSameRead(c.type, c.blob, c.label);
    // Two refusals would also agree with each other, so the read must be shown to succeed as well.
    const ReadOutcome read = readOutcome(c.type, c.blob, true, false);
    ASSERT_TRUE(read.value) << c.label << " " << read.text;
  }
  EXPECT_TRUE(readOutcome(cases[0].type, cases[0].blob, true, false).value->equal(leaves));
  EXPECT_TRUE(readOutcome(cases[1].type, cases[1].blob, true, false).value->equal(recordValues));

  // Every cut of the small cases, and a NUL or a false length at every
  // byte of the records.
  for (std::size_t k : {std::size_t(1), std::size_t(2)}) {
    const auto &c = cases[k];
    // Starts with an empty blob and stops one byte short of the whole, which was already read
    // above. The large leaves are left out of this loop because their long text would add a great
    // many cuts.
    for (std::size_t cut = 0; cut < c.blob.size(); ++cut)
      expectSameRead(c.type, Blob(c.blob.begin(), c.blob.begin() + std::ptrdiff_t(cut)),
                     c.label + " cut at " + std::to_string(cut));
  }
  const Blob &record = cases[1].blob;
  // Starts after the 8-byte count of the outer vector, so the damage lands inside the records. In
  // the top byte of a length, 0xff asks for far more bytes than the blob holds.
  for (std::size_t at = 8; at < record.size(); ++at) {
    for (uint8_t byte : {uint8_t(0), uint8_t(0xff)}) {
      // Each change is made on a new copy, so a read meets exactly one altered byte.
      Blob changed = record;
      changed[at] = byte;
      expectSameRead(cases[1].type, changed,
                     "records with " + std::to_string(byte) + " at " + std::to_string(at));
    }
  }

  // Near the depth bound, structures of leaves inside vectors inside vectors:
  // the fields read in place meet the bound where read would.
  const Blob tail = ValueEncoder::encode(leafItems(2), codec);
  // The deepest type built is one level within the bound; the fields of its
  // elements stand one level past it.
  for (uint64_t depth = StreamReadingHelper::MaxDepth - 3; depth < StreamReadingHelper::MaxDepth; ++depth) {
    std::shared_ptr<Type> type = leaves->type();
    Blob blob;
    // Adds depth - 1 vectors around a type that is already a vector, so depth vectors are nested
    // in the end. The type grows from the inside out and the bytes from the outside in; they match
    // because every added level has the same count, 1.
    for (uint64_t level = 1; level < depth; ++level) {
      type = TypeVector::make(type);
      const uint64_t one = 1;
      blob.insert(blob.end(), reinterpret_cast<const uint8_t *>(&one),
                  reinterpret_cast<const uint8_t *>(&one) + 8);
    }
    // The innermost vector comes last, with its own count of 2, after the counts of all the levels
    // around it.
    blob.insert(blob.end(), tail.begin(), tail.end());
    expectSameRead(type, blob, "depth " + std::to_string(depth));
  }
}

namespace {

// Random nested types of leaves, vectors, optionals and structures, and
// random values of them, from one seed.
class ValueReaderRandomTree {
public:
  explicit ValueReaderRandomTree(uint32_t seed) : _random(seed) {}

  std::shared_ptr<Type> type(int depth) {
    // Picks 6 and 7 both give vectors, making them twice as likely as optionals. Depth 0 leaves
    // only the six leaf kinds, which ends the recursion.
    const uint32_t pick = depth <= 0 ? below(6) : below(10);
    switch (pick) {
    case 0: return TypeInt32::Instance();
    case 1: return TypeInt64::Instance();
    case 2: return TypeDouble::Instance();
    case 3: return TypeString::Instance();
    case 4: return TypeBool::Instance();
    case 5: return TypeUInt8::Instance();
    case 6:
    case 7: return TypeVector::make(type(depth - 1));
    case 8: return TypeOptional::make(type(depth - 1));
    default: {
      std::vector<TypeTest::Field> fields;
      // The count may be 0, which gives a structure without fields. Its values take no bytes, so a
      // vector of them is nothing but its count.
      const uint32_t count = below(4);
      for (uint32_t i = 0; i < count; ++i)
        fields.push_back({"f" + std::to_string(i), type(depth - 1)});
      return TypeTest::structure("R" + std::to_string(_structures++), fields);
    }
    }
  }

  std::shared_ptr<Value> value(const std::shared_ptr<Type> &type) {
    const auto codec = Codec::check("StreamBinary");
    switch (type->typeCode) {
    case TypeCode::Int32: return ValueInt32::make(int32_t(_random()));
    case TypeCode::Int64: return ValueInt64::make(int64_t(uint64_t(_random()) << 32 | _random()));
    case TypeCode::Double: return ValueDouble::make(double(int32_t(_random())) / 7.0);
    case TypeCode::String: return ValueString::make(std::string(below(20), char('a' + below(26))));
    case TypeCode::Bool: return ValueBool::from(below(2) == 1);
    case TypeCode::UInt8: return ValueUInt8::make(uint8_t(_random()));
    case TypeCode::Vector: {
      auto vectorType = TypeVector::cast(type);
      // About half of the inner vectors ask for the packed store, so values built both ways are
      // encoded and compared with what is read back.
      auto vector = ValueVector::make(vectorType, below(2) == 1, codec);
      // At most five elements per level keep the blobs small enough to be read again for many cuts
      // and changes.
      const uint32_t count = below(6);
      for (uint32_t i = 0; i < count; ++i)
        vector->append(value(vectorType->elementType));
      return vector;
    }
    case TypeCode::Optional: {
      auto optionalType = TypeOptional::cast(type);
      if (below(3) == 0)
        return ValueOptional::make(optionalType);
      return ValueOptional::make(optionalType, value(optionalType->elementType));
    }
    default: {
      auto structureType = std::static_pointer_cast<TypeStructure>(type);
      auto structure = ValueStructure::make(structureType);
      for (const auto &field : structureType->fields())
        structure->set(field->name(), value(field->type()));
      return structure;
    }
    }
  }

  // Public because the test also draws its element counts, positions and bytes from here, so the
  // seed alone fixes the whole run. The bound must not be 0.
  uint32_t below(uint32_t bound) { return uint32_t(_random() % bound); }

private:
  std::mt19937 _random;
  int _structures = 0;
};

} // namespace

// Random nested types and values: what the reader gives over the decoder as
// itself, packed or not, is what the generic walk gives, for the whole bytes
// (which read back as the value written), for every cut of them, and with
// bytes changed at random.
TEST(ValueEncoder, RandomNestedValuesReadAsTheGenericWalkReadsThem) {
  const auto codec = Codec::check("StreamBinary");
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    ValueReaderRandomTree tree(seed);
    // The test puts a vector around whatever is drawn, so even a seed that gives a plain leaf type
    // reads a vector.
    const auto type = TypeVector::make(tree.type(4));
    auto vector = ValueVector::make(type, true, codec);
    const uint32_t count = 1 + tree.below(5);
    for (uint32_t i = 0; i < count; ++i)
      vector->append(tree.value(type->elementType));
    const Blob blob = ValueEncoder::encode(vector, codec);
    const std::string label = "seed " + std::to_string(seed) + " " + type->description();
    expectSameRead(type, blob, label);
    for (bool packed : {false, true}) {
      const ReadOutcome read = readOutcome(type, blob, packed, false);
      ASSERT_TRUE(read.value) << label << " " << read.text;
      EXPECT_TRUE(read.value->equal(vector)) << label << " packed " << packed;
      // Equal values are not enough: the read must also consume the blob to its last byte.
      EXPECT_EQ(read.offset, blob.size()) << label;
    }
    // The stride keeps the number of cuts at 64 or less. A blob of 1000 bytes is cut every 16
    // bytes, 63 times, and one below 64 bytes is cut at every position.
    for (std::size_t cut = 0; cut < blob.size(); cut += 1 + blob.size() / 64)
      expectSameRead(type, Blob(blob.begin(), blob.begin() + std::ptrdiff_t(cut)),
                     label + " cut at " + std::to_string(cut));
    for (int change = 0; change < 24 && !blob.empty(); ++change) {
      Blob changed = blob;
      const std::size_t at = tree.below(uint32_t(blob.size()));
      // 0, 0xff and 1 are likely to hit flags and counts, and the fourth is arbitrary. It is drawn
      // whether or not it is chosen, so each change uses the same number of draws.
      const uint8_t bytes[] = {0, 0xff, 1, uint8_t(tree.below(256))};
      changed[at] = bytes[tree.below(4)];
      expectSameRead(type, changed, label + " changed at " + std::to_string(at));
    }
  }
}

TEST(ValueEncoder, MapsWriteTheirEntriesInKeyOrder) {
  for (const auto &shape : MapShapes) {
    const auto map = shapedMap(shape);
    // The entries in the tree's own order, written one call at a time.
    auto sink = StreamWriterBlob::make();
    auto stream = StreamBinaryWriter::make(sink);
    // The count comes first and then key and value in turn, which is the layout the encoder has to
    // match.
    stream->writeUInt64(map->size());
    for (const auto &[key, value] : map->entries()) {
      stream->writeInt64(static_cast<const ValueInt64 &>(*key).value);
      stream->writeString(static_cast<const ValueString &>(*value).value);
    }
    const Blob encoded = ValueEncoder::encode(map, Codec::check("StreamBinary"));
    // Sizes are compared first, so a failure shows two numbers before the comparison of the bytes,
    // which only says true or false.
    ASSERT_EQ(encoded.size(), sink->blob().size()) << shape.name;
    EXPECT_TRUE(encoded == sink->blob()) << shape.name;
  }
}

TEST(ValueEncoder, TreePositionsFollowTheTreesOrder) {
  for (const auto &shape : MapShapes) {
    const auto map = shapedMap(shape);
    // The result holds positions in the tree, not copies, and is checked against the iterators
    // themselves: an equal entry at another node would not pass.
    const auto positions = ValueTreeNodes::inOrder(map->entries());
    // Has to hold before the loop, which indexes the positions by the map's own count.
    ASSERT_EQ(positions.size(), map->size()) << shape.name;
    std::size_t i = 0;
    for (auto it = map->entries().begin(); it != map->entries().end(); ++it, ++i)
      ASSERT_TRUE(positions[i] == it) << shape.name << " at " << i;
    // The set receives the keys in the map's order, whatever order the map was filled in, so its
    // tree always comes from one sorted run of insertions.
    auto set = ValueSet::make(TypeSet::make(TypeInt64::Instance()));
    for (const auto &entry : map->entries())
      set->add(entry.first);
    const auto elements = ValueTreeNodes::inOrder(set->elements());
    ASSERT_EQ(elements.size(), set->size()) << shape.name;
    i = 0;
    for (auto it = set->elements().begin(); it != set->elements().end(); ++it, ++i)
      ASSERT_TRUE(elements[i] == it) << shape.name << " at " << i;
  }
}

TEST(ValueEncoder, EncodersGiveTheBytesOfTheGenericWalk) {
  const auto all = values();
  for (const char *name : {"StreamBinary", "StreamRaw", "StreamTokenBinary"}) {
    const auto codec = Codec::check(name);
    for (std::size_t i = 0; i < all.size(); ++i) {
      // Three results must agree for each value: this encoding with its reservation ahead, the
      // generic walk over a sink, and below them an encoder that was given no reservation.
      const Blob encoded = ValueEncoder::encode(all[i], codec);
      auto sink = StreamWriterBlob::make();
      ValueWriter::write(all[i], writerOver(name, sink));
      ASSERT_EQ(encoded.size(), sink->blob().size()) << name << " value " << i;
      EXPECT_TRUE(encoded == sink->blob()) << name << " value " << i;
      // Without the reservation ahead, the blob grows step by step.
      auto encoder = codec->createEncoder();
      ValueWriter::write(all[i], encoder);
      EXPECT_TRUE(encoder->endEncoding() == encoded) << name << " value " << i;
      // The hasher is compared with the "StreamBinary" bytes only. The name is made a string
      // first, since comparing the bare pointers would not compare the text.
      if (std::string(name) == "StreamBinary") {
        auto hashing = HashSHA1::make();
        ValueWriter::write(all[i], StreamHasher::make(hashing));
        // One digest is fed while the value is walked, the other is taken over the finished bytes.
        // They agree only if the hasher saw the same bytes in the same order.
        EXPECT_EQ(hashing->hexDigest(), HashSHA1::hash(encoded.data(), encoded.size())) << "value " << i;
      }
    }
  }
}

TEST(ValueEncoder, RandomNestedValuesGiveTheReferenceBytes) {
  // Each seed makes a vector of a random nested type: records of records,
  // vectors of vectors, optionals and tuples, packed and generic stores,
  // with more elements than the size estimate walks.
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    RandomValues random(seed);
    // The type is drawn before the value because both use the same generator; the other order
    // would give other test data for each seed.
    const auto type = TypeVector::make(random.type(4));
    const auto value = random.value(type, 300);
    std::vector<uint8_t> expected;
    RandomValues::write(*value, expected);
    const Blob encoded = ValueEncoder::encode(value, Codec::check("StreamBinary"));
    // Also guards the next line, where std::equal reads as many encoded bytes as the reference
    // has.
    ASSERT_EQ(encoded.size(), expected.size()) << "seed " << seed << " " << type->description();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), encoded.begin())) << "seed " << seed;
    // The reference writer knows only the "StreamBinary" layout, so the other two codecs are held
    // against the generic walk instead.
    for (const char *name : {"StreamRaw", "StreamTokenBinary"}) {
      auto sink = StreamWriterBlob::make();
      ValueWriter::write(value, writerOver(name, sink));
      EXPECT_TRUE(ValueEncoder::encode(value, Codec::check(name)) == sink->blob())
          << name << " seed " << seed;
    }
  }
}

TEST(ValueEncoder, EstimateCoversRecordsOfOneShapeWithinItsReach) {
  const auto codec = Codec::check("StreamBinary");
  const auto inner = TypeTest::structure(
      "Inner", {{"name", TypeString::Instance()}, {"values", TypeVector::make(TypeDouble::Instance())}});
  const auto outer =
      TypeTest::structure("Outer", {{"id", TypeInt64::Instance()}, {"inner", TypeVector::make(inner)}});
  // Records that each hold a vector of records: far more bytes than the
  // least size of their type, all alike, so the first ones stand for all.
  auto outers = ValueVector::make(TypeVector::make(outer), true, codec);
  // Each inner record takes 151 to 154 bytes: 8 and the name, then 8 and sixteen doubles. An outer
  // record therefore takes over 1500 bytes, while its type needs no more than 16 when the inner
  // vector is empty.
  for (int64_t i = 0; i < 500; ++i) {
    auto record = ValueStructure::make(outer);
    record->set("id", ValueInt64::make(i));
    auto inners = ValueVector::make(TypeVector::make(inner), true, codec);
    for (int64_t j = 0; j < 10; ++j) {
      auto item = ValueStructure::make(inner);
      item->set("name", ValueString::make("value-" + std::to_string(i * 10 + j)));
      auto values = ValueVector::make(TypeVector::make(TypeDouble::Instance()), true, codec);
      for (int64_t k = 0; k < 16; ++k)
        values->append(ValueDouble::make(double(i + j + k)));
      item->set("values", values);
      inners->append(item);
    }
    record->set("inner", inners);
    outers->append(record);
  }
  const uint64_t encoded = ValueEncoder::encode(outers, codec).size();
  const uint64_t estimate = ValueWriter::estimateSize(outers, "StreamBinary", codec->createSizer());
  EXPECT_GE(estimate, encoded);
  // The bytes come to 776898, so the estimate may reach 971122. The lower bound above keeps the
  // blob from growing while it is written; this one limits the memory set aside for nothing.
  EXPECT_LE(estimate, encoded + encoded / 4);
  // Long first texts that agree, then short ones: the mean of the first ones
  // reaches at most a fixed distance past the bound of the short type.
  auto texts = ValueVector::make(TypeVector::make(TypeString::Instance()), true, codec);
  // The first 64 texts hold 100000 letters each and the remaining 199936 hold 4, so a sample taken
  // at the front is misleading. All together they take 8799752 bytes.
  for (int i = 0; i < 200000; ++i)
    texts->append(ValueString::make(std::string(i < 64 ? 100000 : 4, 't')));
  const uint64_t textBytes = ValueEncoder::encode(texts, codec).size();
  const uint64_t textEstimate = ValueWriter::estimateSize(texts, "StreamBinary", codec->createSizer());
  EXPECT_GE(textEstimate, textBytes);
  // Allows four times the real size plus 268435456 bytes, about 304 million in total.
  EXPECT_LE(textEstimate, 4 * textBytes + (uint64_t(1) << 28));
  // Taking the length of the first texts for all of them would give 20000000000 bytes or more,
  // which is the result this rules out.
  EXPECT_LT(textEstimate, uint64_t(200000) * 100000);
}

TEST(ValueEncoder, ReservationsOfAnySizeChangeNoByte) {
  const auto all = values();
  const auto codec = Codec::check("StreamBinary");
  const Blob expected = ValueEncoder::encode(all[0], codec);
  // Covers no reservation, one byte, one byte short of a growth step, the exact size and three
  // times the size.
  for (uint64_t reserve : {uint64_t(0), uint64_t(1), StreamEncoderBuffer::Step - 1, uint64_t(expected.size()),
                           uint64_t(expected.size()) * 3}) {
    auto encoder = codec->createEncoder();
    // A byte ahead of the value means the reservation meets a blob that already has content, which
    // must survive the growth.
    encoder->writeUInt8(9);
    encoder->reserve(reserve);
    ValueWriter::write(all[0], encoder);
    // Reserving again after the value must neither move what is written nor leave a gap before the
    // closing byte.
    encoder->reserve(reserve);
    encoder->writeUInt8(10);
    Blob got = encoder->endEncoding();
    ASSERT_EQ(got.size(), expected.size() + 2) << reserve;
    EXPECT_EQ(got.front(), 9);
    EXPECT_EQ(got.back(), 10);
    // The value begins at offset 1, behind the leading 9. The size check above ensures that enough
    // bytes are there to compare.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + 1)) << reserve;
  }
}

TEST(ValueEncoder, NullStreamIsRefused) {
  // The value is checked first, then the stream, even for a value that
  // writes nothing.
  for (ValuePtr value : {ValuePtr(ValueInt8::make(1)), ValuePtr(ValueVoid::Instance())}) {
    // The expected text and component are the value writer's own, so the refusal has to come from
    // its check and not from a later use of the null stream.
    TestSupport::expectError([&] { ValueWriter::write(value, nullptr); }, "ContainerErrors", 0,
                             "Unexpected null value [writeValue].", "Tavik.ValueWriter");
  }
}

} // namespace test_value_encoder
