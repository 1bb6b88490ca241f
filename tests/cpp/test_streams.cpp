/*
 * Exercises the stream layer end to end: codecs encode typed values to bytes and decode them
 * again, either in memory or through sinks and sources over blobs, files, FIFOs and shared memory.
 * Shared helpers write and read back one fixed sequence of values, so the order in the writing
 * helper and in the reading helper must stay the same. Failures are compared by component, domain,
 * code and exact text, which makes error messages part of the tested contract. Later tests use
 * real pipes, signals and /dev/full to pin down buffering, interruption and failed flushes, so
 * they need a Linux host.
 */
#include "Tavik_ByteOrder.h"
#include "Tavik_Cancelation.h"
#include "Tavik_Codec.h"
#include "Tavik_Error.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamBinaryDecoder.h"
#include "Tavik_StreamBinaryEncoder.h"
#include "Tavik_StreamBinaryReader.h"
#include "Tavik_StreamBinaryWriter.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_StreamHasher.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_StreamRawDecoder.h"
#include "Tavik_StreamRawEncoder.h"
#include "Tavik_StreamRawReader.h"
#include "Tavik_StreamRawWriter.h"
#include "Tavik_StreamReaderBlob.h"
#include "Tavik_StreamReaderFile.h"
#include "Tavik_StreamReaderSharedMemory.h"
#include "Tavik_StreamToken.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_StreamTokenBinaryDecoder.h"
#include "Tavik_StreamTokenBinaryEncoder.h"
#include "Tavik_StreamTokenBinaryReader.h"
#include "Tavik_StreamTokenBinarySizer.h"
#include "Tavik_StreamTokenBinaryWriter.h"
#include "Tavik_StreamWriterBlob.h"
#include "Tavik_StreamWriterFile.h"
#include "Tavik_StreamWriterSharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test_streams {

using namespace Tavik;

namespace {

// What a thrown Error said, copied out so that it can be compared after the catch block ends. A
// default one stands for a call that threw no Error.
struct Failure {
  std::string component;
  std::string domain;
  // The error codes compared in these tests are zero or more, so -1 cannot match one by accident
  // when nothing was thrown.
  int64_t code = -1;
  std::string message;
};

// Runs f and turns its Error into a Failure. Only Error is caught: another exception type passes
// through to the test framework and fails the test there, instead of looking like a wrong code.
Failure failureOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const Error &e) {
    return {e.component, e.domain, e.code, e.message};
  }
  return {};
}

// Compares all four parts of the failure, so a right message from the wrong layer still fails. The
// expected message is attached to the first three checks because they are reported at the lines of
// this helper, where the text is the clue to which call went wrong. If f throws nothing, component
// and message come back empty and the code is -1.
void expectFailure(const std::function<void()> &f, const std::string &component, int64_t code,
                   const std::string &message, const std::string &domain = "StreamErrors") {
  auto got = failureOf(f);
  EXPECT_EQ(got.component, component) << message;
  EXPECT_EQ(got.domain, domain) << message;
  EXPECT_EQ(got.code, code) << message;
  EXPECT_EQ(got.message, message);
}

// Text of error code 2. The operation is the name the failing layer gives itself, which is not
// necessarily the method the test called: reading a string from an empty binary decoder reports
// readUInt64, since the length is read first.
std::string premature(const std::string &operation) {
  return "Prematurely reached the end of the stream [" + operation + "].";
}

// Text of error code 1, reported by encoders that are used again after endEncoding().
std::string ended(const std::string &operation) { return "Stream is ended [" + operation + "]."; }

// The ids hold distinct bytes, one ascending and the other descending, so a reversed or shifted
// copy, or one id read in place of the other, compares unequal.
const BlobId kBlobId(BlobId::Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
const CommitId kCommitId(CommitId::Bytes{20, 19, 18, 17, 16, 15, 14, 13, 12, 11,
                                         10, 9,  8,  7,  6,  5,  4,  3,  2,  1});
const UUId kUUId = UUId::parse("0102a3a4-b5b6-4c7c-8d8d-e9eaebecedef");

// One value of every kind, then one array of every kind.
void writeEverything(StreamWriting &w) {
  w.writeBool(true);
  w.writeUInt8(200);
  w.writeUInt16(0x0102);
  w.writeUInt32(0xdeadbeef);
  w.writeUInt64(std::numeric_limits<uint64_t>::max());
  w.writeInt8(-5);
  w.writeInt16(-300);
  w.writeInt32(-2);
  w.writeInt64(std::numeric_limits<int64_t>::min());
  w.writeFloat(-1.25f);
  w.writeDouble(std::nan(""));
  w.writeBlobId(kBlobId);
  w.writeCommitId(kCommitId);
  w.writeUUId(kUUId);
  // The explicit length 4 puts a NUL inside the string; from the literal alone the constructor
  // would stop at it. readEverything expects only the two characters ahead of the NUL back.
  w.writeString(std::string("ab\0c", 4));
  w.writeBlob(Blob{0, 255, 7});
  const uint8_t u8[] = {1, 2};
  const uint16_t u16[] = {1, 65535};
  const uint32_t u32[] = {7};
  const uint64_t u64[] = {1, 2, 3};
  const int8_t i8[] = {-1};
  const int16_t i16[] = {-2, 2};
  const int32_t i32[] = {-3};
  const int64_t i64[] = {-4, 4};
  const float f[] = {0.5f};
  const double d[] = {1e300, -0.0};
  w.writeUInt8s(u8, 2);
  w.writeUInt16s(u16, 2);
  w.writeUInt32s(u32, 1);
  w.writeUInt64s(u64, 3);
  w.writeInt8s(i8, 1);
  w.writeInt16s(i16, 2);
  w.writeInt32s(i32, 1);
  w.writeInt64s(i64, 2);
  w.writeFloats(f, 1);
  // An array of no elements between two full ones. It must leave the stream in step for the next
  // array; in the token form it still takes an 11-byte header, so the reading side has to make the
  // matching call with count 0.
  w.writeDoubles(d, 0);
  w.writeDoubles(d, 2);
}

// Mirrors writeEverything call for call. The binary and raw forms carry no type marks, so a
// changed order there would decode wrong values without an error, while the token form would
// report an unexpected token. A value added to one helper has to be added to the other at the same
// place.
void readEverything(StreamReading &r) {
  EXPECT_TRUE(r.readBool());
  EXPECT_EQ(r.readUInt8(), 200);
  EXPECT_EQ(r.readUInt16(), 0x0102);
  EXPECT_EQ(r.readUInt32(), 0xdeadbeefu);
  EXPECT_EQ(r.readUInt64(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(r.readInt8(), -5);
  EXPECT_EQ(r.readInt16(), -300);
  EXPECT_EQ(r.readInt32(), -2);
  EXPECT_EQ(r.readInt64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(r.readFloat(), -1.25f);
  // NaN compares unequal even to itself, so equality cannot be used here.
  EXPECT_TRUE(std::isnan(r.readDouble()));
  EXPECT_EQ(r.readBlobId(), kBlobId);
  EXPECT_EQ(r.readCommitId(), kCommitId);
  EXPECT_EQ(r.readUUId(), kUUId);
  // Four characters were written with a NUL in third place, and the text up to that NUL is what
  // comes back. Decoding itself does not stop at a NUL, as the decoder test with a stored length
  // of 2 shows.
  EXPECT_EQ(r.readString(), "ab");
  EXPECT_EQ(r.readBlob(), (Blob{0, 255, 7}));
  uint8_t u8[2];
  uint16_t u16[2];
  uint32_t u32[1];
  uint64_t u64[3];
  int8_t i8[1];
  int16_t i16[2];
  int32_t i32[1];
  int64_t i64[2];
  float f[1];
  double d[2];
  r.readUInt8s(u8, 2);
  r.readUInt16s(u16, 2);
  r.readUInt32s(u32, 1);
  r.readUInt64s(u64, 3);
  r.readInt8s(i8, 1);
  r.readInt16s(i16, 2);
  r.readInt32s(i32, 1);
  r.readInt64s(i64, 2);
  r.readFloats(f, 1);
  r.readDoubles(d, 0);
  r.readDoubles(d, 2);
  EXPECT_EQ(u8[1], 2);
  EXPECT_EQ(u16[1], 65535);
  EXPECT_EQ(u32[0], 7u);
  EXPECT_EQ(u64[2], 3u);
  EXPECT_EQ(i8[0], -1);
  EXPECT_EQ(i16[0], -2);
  EXPECT_EQ(i32[0], -3);
  EXPECT_EQ(i64[1], 4);
  EXPECT_EQ(f[0], 0.5f);
  EXPECT_EQ(d[0], 1e300);
  // -0.0 equals 0.0 in a comparison, so only the sign bit tells whether the value survived.
  EXPECT_TRUE(std::signbit(d[1]));
}

// Ties a codec's registered name to factories for its stream writer and reader, so that one test
// body can run over all three codecs. The factories take the sink or source by shared pointer, and
// the tests keep their own pointer to inspect it after the temporary writer or reader is gone.
struct CodecMedia {
  std::string name;
  std::function<std::shared_ptr<StreamWriting>(std::shared_ptr<StreamRawWriting>)> writer;
  std::function<std::shared_ptr<StreamReading>(std::shared_ptr<StreamRawReading>)> reader;
};

// The list is built once, at the first call, and returned by reference. Its names must be ones
// Codec::check accepts, since the round-trip test looks the encoder and decoder up by them.
const std::vector<CodecMedia> &codecMedia() {
  static const std::vector<CodecMedia> all = {
      {"StreamBinary", [](auto s) { return StreamBinaryWriter::make(s); },
       [](auto s) { return StreamBinaryReader::make(s); }},
      {"StreamRaw", [](auto s) { return StreamRawWriter::make(s); },
       [](auto s) { return StreamRawReader::make(s); }},
      {"StreamTokenBinary", [](auto s) { return StreamTokenBinaryWriter::make(s); },
       [](auto s) { return StreamTokenBinaryReader::make(s); }},
  };
  return all;
}

// The process id in the name keeps test processes that run at the same time from overwriting one
// another's files. Nothing is created here, and removal is left to the caller.
std::string tempPath(const std::string &name) {
  return (std::filesystem::temp_directory_path() / ("tavik_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

// POSIX shared memory names start with a slash, and the process id keeps parallel runs apart. That
// matters because SharedMemory::create fails when the name exists already, so callers also unlink
// the name when done.
std::string shmName(const std::string &name) {
  return "/tavik_test_" + std::to_string(::getpid()) + "_" + name;
}

} // namespace

TEST(StreamErrors, Texts) {
  auto e = StreamErrors::unknownToken("Tavik.X", 200, "readBool");
  EXPECT_EQ(e.message, "Unknown token 200 [readBool].");
  EXPECT_EQ(e.code, 10);
  e = StreamErrors::unexpectedToken("Tavik.X", "uint8", "int8", "readInt8");
  EXPECT_EQ(e.message, "Expected token int8, got uint8 [readInt8].");
  EXPECT_EQ(StreamErrors::isNotOpened("Tavik.X", "/a b").message, "fail to open a stream for /a b.");
  EXPECT_EQ(StreamErrors::isEnded("Tavik.X", "endEncoding").code, 1);
  EXPECT_EQ(StreamErrors::writeFailed("Tavik.X", "close").code, 3);
  auto p = StreamErrors::prematureEndOfStream("Tavik.StreamBinaryDecoder", "readUInt8");
  // what() puts a prefix ending in "]:" ahead of the error. The test skips past it, two characters
  // beyond where it is found, and compares the rest, which is component, domain, code and message
  // joined by colons.
  EXPECT_EQ(std::string(p.what()).substr(std::string(p.what()).find("]:") + 2),
            "Tavik.StreamBinaryDecoder:StreamErrors:2:" + premature("readUInt8"));
  EXPECT_EQ(StringHelper::str(StreamToken::UUId), "uuid");
  EXPECT_EQ(StringHelper::str(StreamToken::Blob), "blob");
  // These values have no text of their own and give a placeholder. Having no text is not the same
  // as being unknown: the token decoder treats 17 as a known but unexpected token and 18 as an
  // unknown one.
  for (int t : {11, 12, 16, 17, 18, 255}) {
    EXPECT_EQ(StringHelper::str(static_cast<StreamToken>(t)), "???");
  }
}

TEST(Codec, RegistryAndCancelation) {
  EXPECT_EQ(Codec::query("StreamBinary"), StreamBinaryCodec::Instance());
  EXPECT_EQ(Codec::check("StreamBinary"), StreamBinaryCodec::Instance());
  EXPECT_EQ(Codec::query("StreamRaw"), StreamRawCodec::Instance());
  EXPECT_EQ(Codec::query(Codec::StreamTokenBinary), StreamTokenBinaryCodec::Instance());
  // Names match exactly: a different case, a trailing space or no characters at all find nothing.
  // query() answers such a name with a null pointer, whereas check() throws, so callers of query()
  // have to test the result.
  for (const char *bad : {"streambinary", "StreamBinary ", ""}) {
    EXPECT_EQ(Codec::query(bad), nullptr);
  }
  expectFailure([] { Codec::check("Json"); }, "Tavik.Codec", 0, "unknown codec named Json.", "CodecErrors");
  for (const auto &name : {Codec::StreamRaw, Codec::StreamBinary, Codec::StreamTokenBinary}) {
    auto codec = Codec::check(name);
    EXPECT_EQ(codec->name(), name);
    EXPECT_EQ(codec->createEncoder()->codecName(), name);
    Blob empty;
    EXPECT_EQ(codec->createDecoder(empty)->codecName(), name);
  }
  auto flag = Cancelation::make();
  EXPECT_FALSE(flag->requested());
  flag->cancel();
  // Cancelling twice is allowed and leaves the request standing.
  flag->cancel();
  EXPECT_TRUE(flag->requested());
}

TEST(StreamSizing, AllThreeCodecs) {
  auto sizes = [](const StreamSizing &s) {
    return std::vector<uint64_t>{
        s.sizeOfBool(),     s.sizeOfUInt8(),    s.sizeOfUInt16(),   s.sizeOfUInt32(),  s.sizeOfUInt64(),
        s.sizeOfInt8(),     s.sizeOfInt16(),    s.sizeOfInt32(),    s.sizeOfInt64(),   s.sizeOfFloat(),
        s.sizeOfDouble(),   s.sizeOfCommitId(), s.sizeOfBlobId(),   s.sizeOfUUId(),    s.sizeOfUInt8s(5),
        s.sizeOfUInt16s(5), s.sizeOfUInt32s(5), s.sizeOfUInt64s(5), s.sizeOfInt8s(5),  s.sizeOfInt16s(5),
        s.sizeOfInt32s(5),  s.sizeOfInt64s(5),  s.sizeOfFloats(5),  s.sizeOfDoubles(5)};
  };
  // Sizes in the order of the lambda above: fourteen single values, then ten arrays of five
  // elements. The array entries are five times the element width, so these two forms store no
  // count; five uint16 take 10 bytes.
  const std::vector<uint64_t> binary = {1,  1,  2, 4,  8,  1,  2, 4,  8,  4,  8,  20,
                                        20, 16, 5, 10, 20, 40, 5, 10, 20, 40, 20, 40};
  EXPECT_EQ(sizes(*StreamBinaryCodec::Instance()->createSizer()), binary);
  EXPECT_EQ(sizes(*StreamRawCodec::Instance()->createSizer()), binary);
  std::vector<uint64_t> token;
  for (size_t i = 0; i < binary.size(); ++i) {
    // The token form adds one byte to a single value and 11 bytes to an array, whatever the
    // element type. Index 14 is the first array, so a uint32 grows from 4 to 5 and five uint8 from
    // 5 to 16.
    token.push_back(binary[i] + (i < 14 ? 1 : 11));
  }
  EXPECT_EQ(sizes(*StreamTokenBinaryCodec::Instance()->createSizer()), token);
  EXPECT_EQ(StreamTokenBinarySizer::make()->sizeOfDoubles(0), 11u);
}

// Encoder, writer over a blob, file and shared memory give the same bytes;
// decoder and reader over each read every kind back.
TEST(StreamCodecs, RoundTripOverEveryMedium) {
  for (const auto &codec : codecMedia()) {
    SCOPED_TRACE(codec.name);
    auto encoder = Codec::check(codec.name)->createEncoder();
    writeEverything(*encoder);
    // endEncoding() hands over the bytes and closes the encoder for further writes. The result is
    // the reference that the other media are compared with below.
    Blob encoded = encoder->endEncoding();
    EXPECT_TRUE(encoder->isEnded());

    auto decoder = Codec::check(codec.name)->createDecoder(encoded);
    readEverything(*decoder);
    EXPECT_FALSE(decoder->hasMore());
    // Rewinding brings the decoder back to the first value, so the second pass shows that reading
    // changed neither the bytes nor any state that outlives a rewind.
    decoder->rewind();
    readEverything(*decoder);

    auto blobSink = StreamWriterBlob::make();
    writeEverything(*codec.writer(blobSink));
    EXPECT_EQ(blobSink->blob(), encoded);
    auto blobSource = StreamReaderBlob::make(blobSink->blob());
    readEverything(*codec.reader(blobSource));
    // The source's offset equals the encoded size, so the reader took no byte beyond the last
    // value. The file source below has to report the same, although it fetches from the file in
    // larger pieces.
    EXPECT_EQ(blobSource->offset(), encoded.size());

    std::string path = tempPath(codec.name);
    {
      auto fileSink = StreamWriterFile::make(path);
      writeEverything(*codec.writer(fileSink));
      // The sink counts the bytes handed to it, including those it still buffers. The size on disk
      // is compared only after close(), when they have all reached the file.
      EXPECT_EQ(fileSink->offset(), encoded.size());
      fileSink->close();
    }
    EXPECT_EQ(std::filesystem::file_size(path), encoded.size());
    auto fileSource = StreamReaderFile::make(path);
    readEverything(*codec.reader(fileSource));
    EXPECT_EQ(fileSource->offset(), encoded.size());
    std::filesystem::remove(path);

    std::string name = shmName(codec.name);
    // Three spare bytes make the region longer than the encoding, so the comparison and the reads
    // have to go by the encoding's own length and not by the end of the region.
    auto region = SharedMemory::create(name, encoded.size() + 3);
    auto shmSink = StreamWriterSharedMemory::make(region);
    writeEverything(*codec.writer(shmSink));
    EXPECT_EQ(std::memcmp(region->address(), encoded.data(), encoded.size()), 0);
    // A second mapping of the same object, opened by name, shows that the bytes are in the shared
    // object and not just in the writer's view of it.
    auto other = SharedMemory::open(name, encoded.size() + 3);
    readEverything(*codec.reader(StreamReaderSharedMemory::make(other)));
    ::shm_unlink(name.c_str());
  }
}

// The bytes of a number as it lies in memory, so that floats compare by bits.
template <class T> std::vector<uint8_t> memoryOf(T value) {
  std::vector<uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

// One number through every store and load of the byte-order helpers: le is
// its little-endian bytes, the big-endian ones are their reverse, and the swap
// flag reverses the host's memory order.
template <class T> void expectByteOrder(T value, const std::vector<uint8_t> &le) {
  SCOPED_TRACE(sizeof(T));
  // ASSERT leaves this helper at once on a mismatch, which matters because the loads below read
  // sizeof(T) bytes from the given vector.
  ASSERT_EQ(le.size(), sizeof(T));
  const std::vector<uint8_t> be(le.rbegin(), le.rend());
  std::vector<uint8_t> bytes(sizeof(T));
  ByteOrder::storeLE(bytes.data(), value);
  EXPECT_EQ(bytes, le);
  ByteOrder::storeBE(bytes.data(), value);
  EXPECT_EQ(bytes, be);
  EXPECT_EQ(memoryOf(ByteOrder::loadLE<T>(le.data())), memoryOf(value));
  EXPECT_EQ(memoryOf(ByteOrder::loadBE<T>(be.data())), memoryOf(value));

  // With the flag off the bytes must equal plain memory order, with it on the reverse. Both
  // expectations derive from the host's own layout, so this half holds on either kind of machine.
  const std::vector<uint8_t> host = memoryOf(value);
  const std::vector<uint8_t> swapped(host.rbegin(), host.rend());
  ByteOrder::storeHost(bytes.data(), value, false);
  EXPECT_EQ(bytes, host);
  ByteOrder::storeHost(bytes.data(), value, true);
  EXPECT_EQ(bytes, swapped);
  EXPECT_EQ(memoryOf(ByteOrder::loadHost<T>(host.data(), false)), host);
  EXPECT_EQ(memoryOf(ByteOrder::loadHost<T>(swapped.data(), true)), host);
}

TEST(ByteOrder, KnownBytesInBothOrdersAndTheSwapFlag) {
  expectByteOrder<uint8_t>(0xa5, {0xa5});
  expectByteOrder<uint16_t>(0x0102, {0x02, 0x01});
  // Two's complement makes -2 the 16-bit pattern 0xfffe, so its low byte 0xfe comes first. The
  // float and double rows work alike: 1.0f is 0x3f800000 and -2.0 is 0xc0 followed by seven zero
  // bytes.
  expectByteOrder<int16_t>(-2, {0xfe, 0xff});
  expectByteOrder<uint32_t>(0x01020304, {0x04, 0x03, 0x02, 0x01});
  expectByteOrder<int32_t>(-2, {0xfe, 0xff, 0xff, 0xff});
  expectByteOrder<float>(1.0f, {0x00, 0x00, 0x80, 0x3f});
  expectByteOrder<uint64_t>(0x0102030405060708, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
  expectByteOrder<int64_t>(INT64_MIN, {0, 0, 0, 0, 0, 0, 0, 0x80});
  expectByteOrder<double>(-2.0, {0, 0, 0, 0, 0, 0, 0, 0xc0});
  // Unaligned addresses are served as well.
  uint8_t buffer[9] = {};
  // Starting one byte into the buffer makes this address or its neighbour unaligned for eight
  // bytes. Stored low byte first, the memory reads 88 77 down to 11, which a big-endian load
  // returns as 0x8877665544332211.
  ByteOrder::storeLE<uint64_t>(buffer + 1, 0x1122334455667788);
  EXPECT_EQ(ByteOrder::loadBE<uint64_t>(buffer + 1), 0x8877665544332211u);
}

// The binary form is little-endian by definition, so equality holds only where the raw form comes
// out little-endian too. On a host of the other order this expectation would have to change.
TEST(StreamCodecs, RawBytesEqualBinaryBytesOnThisHost) {
  auto binary = StreamBinaryEncoder::make();
  auto raw = StreamRawEncoder::make();
  writeEverything(*binary);
  writeEverything(*raw);
  EXPECT_EQ(binary->endEncoding(), raw->endEncoding());
}

TEST(StreamBinary, EncoderEdgeCases) {
  auto e = StreamBinaryEncoder::make();
  e->writeUInt16(0x0102);
  e->writeInt32(-2);
  e->writeBool(true);
  e->writeString("abc");
  e->writeString("");
  Blob out = e->endEncoding();
  // The 26 bytes are the uint16 low byte first, four bytes for -2, one for true, then each string
  // as an eight-byte little-endian length followed by its characters. The empty string is
  // therefore eight zero bytes and nothing more.
  EXPECT_EQ(out, (Blob{2, 1, 0xfe, 0xff, 0xff, 0xff, 1, 3, 0, 0, 0, 0, 0,
                       0, 0, 0x61, 0x62, 0x63, 0,    0, 0, 0, 0, 0, 0, 0}));
  const std::string c = "Tavik.StreamBinaryEncoder";
  const uint8_t one = 1;
  e->writeUInt8s(&one, 0); // an empty array checks nothing
  // Arrays are written element by element in this encoder, so the error names the single-value
  // method, writeUInt8, and an empty array never reaches the check. The raw encoder behaves
  // differently on both points.
  expectFailure([&] { e->writeUInt8s(&one, 1); }, c, 1, ended("writeUInt8"));
  expectFailure([&] { e->writeBool(true); }, c, 1, ended("writeBool"));
  expectFailure([&] { e->writeString("x"); }, c, 1, ended("writeString"));
  expectFailure([&] { e->writeBlob(Blob{}); }, c, 1, ended("writeBlob"));
  expectFailure([&] { e->writeUUId(kUUId); }, c, 1, ended("writeUUId"));
  const double d = 1;
  expectFailure([&] { e->writeDoubles(&d, 1); }, c, 1, ended("writeDouble"));
  expectFailure([&] { e->endEncoding(); }, c, 1, ended("endEncoding"));
}

TEST(StreamBinary, DecoderFailures) {
  const std::string c = "Tavik.StreamBinaryDecoder";
  Blob empty;
  auto d = StreamBinaryDecoder::make(empty);
  EXPECT_FALSE(d->hasMore());
  // Pairs the operation expected in the message with the call. They differ for strings and blobs,
  // where the eight-byte length is read first and fails as readUInt64. setOffset(0) fails as well,
  // because an offset must lie below the size and an empty blob has no such position.
  const std::vector<std::pair<std::string, std::function<void()>>> reads = {
      {"readBool", [&] { d->readBool(); }},         {"readUInt8", [&] { d->readUInt8(); }},
      {"readUInt16", [&] { d->readUInt16(); }},     {"readUInt32", [&] { d->readUInt32(); }},
      {"readUInt64", [&] { d->readUInt64(); }},     {"readInt8", [&] { d->readInt8(); }},
      {"readInt16", [&] { d->readInt16(); }},       {"readInt32", [&] { d->readInt32(); }},
      {"readInt64", [&] { d->readInt64(); }},       {"readFloat", [&] { d->readFloat(); }},
      {"readDouble", [&] { d->readDouble(); }},     {"readBlobId", [&] { d->readBlobId(); }},
      {"readCommitId", [&] { d->readCommitId(); }}, {"readUUId", [&] { d->readUUId(); }},
      {"readUInt64", [&] { d->readString(); }},     {"readUInt64", [&] { d->readBlob(); }},
      {"setOffset", [&] { d->setOffset(0); }},
  };
  for (const auto &[name, read] : reads) {
    expectFailure(read, c, 2, premature(name));
  }
  uint8_t byte;
  expectFailure([&] { d->read(&byte, 1); }, c, 2, premature("read"));

  Blob five{1, 0, 0, 0, 9};
  auto d5 = StreamBinaryDecoder::make(five);
  EXPECT_EQ(d5->readUInt32(), 1u);
  EXPECT_TRUE(d5->hasMore());
  EXPECT_EQ(d5->current(), 9);
  d5->setOffset(4);
  // Five is the size of the blob, one past its last byte, and is refused just as a larger offset
  // would be. The decoder stays at 4.
  expectFailure([&] { d5->setOffset(5); }, c, 2, premature("setOffset"));
  EXPECT_EQ(d5->offset(), 4u);
  d5->rewind();
  uint16_t three[3] = {0, 0, 0};
  // Three uint16 need six bytes and the blob has five. The first two elements are decoded, the
  // third fails, and the offset stays at 4, so a failed array read here may leave the destination
  // partly filled.
  expectFailure([&] { d5->readUInt16s(three, 3); }, c, 2, premature("readUInt16"));
  EXPECT_EQ(three[0], 1);
  EXPECT_EQ(three[1], 0);
  EXPECT_EQ(d5->offset(), 4u);

  // a length beyond what remains: the 8 length bytes stay consumed
  Blob shortString{10, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'};
  auto ds = StreamBinaryDecoder::make(shortString);
  expectFailure([&] { ds->readString(); }, c, 2, premature("readString"));
  EXPECT_EQ(ds->offset(), 8u);
  ds->rewind();
  expectFailure([&] { ds->readBlob(); }, c, 2, premature("readBlob"));
  // lengths that overflow position + length
  Blob huge{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 'a'};
  // Adding this length to the position would wrap: 8 plus 2^64-1 gives 7, which is below the
  // blob's size of 9. The bound has to be tested against what remains, not against the sum.
  auto dh = StreamBinaryDecoder::make(huge);
  expectFailure([&] { dh->readBlob(); }, c, 2, premature("readBlob"));
  std::vector<uint64_t> big(2);
  dh->rewind();
  // The count is 2^62-1, and eight times that no longer fits in 64 bits. The nine bytes hold just
  // one whole uint64, so a destination of two elements is enough for whatever is decoded ahead of
  // the failure.
  expectFailure([&] { dh->readUInt64s(big.data(), std::numeric_limits<uint64_t>::max() / 4); }, c, 2,
                premature("readUInt64"));
  // a string may hold any byte once read
  Blob withNul{2, 0, 0, 0, 0, 0, 0, 0, 'a', 0};
  EXPECT_EQ(StreamBinaryDecoder::make(withNul)->readString(), std::string("a\0", 2));
}

TEST(StreamRaw, ChecksDifferFromBinary) {
  const std::string c = "Tavik.StreamRawDecoder";
  Blob three{1, 2, 3};
  auto d = StreamRawDecoder::make(three);
  expectFailure([&] { d->readUInt32(); }, c, 2, premature("_checkEOS"));
  EXPECT_EQ(d->offset(), 0u);

  Blob five{1, 0, 2, 0, 3};
  auto d5 = StreamRawDecoder::make(five);
  uint16_t values[3] = {9, 9, 9};
  // The raw decoder checks the whole array before it copies: six bytes are asked of five, so the
  // destination keeps its nines and the offset stays 0. The binary decoder would have stored two
  // elements first.
  expectFailure([&] { d5->readUInt16s(values, 3); }, c, 2, premature("_checkEOS"));
  EXPECT_EQ(values[0], 9);
  EXPECT_EQ(d5->offset(), 0u);
  // A null destination can be passed because the check fails before anything is copied. The byte
  // count, eight times 2^62-1, overflows 64 bits, so it must not be able to wrap to a size that
  // seems to fit.
  expectFailure([&] { d5->readUInt64s(nullptr, std::numeric_limits<uint64_t>::max() / 4); }, c, 2,
                premature("_checkEOS"));

  Blob ten(10);
  auto d10 = StreamRawDecoder::make(ten);
  // Unlike the binary decoder, this one accepts an offset beyond the end and complains only at the
  // next read. With size 10 and offset 100, computing what remains by plain unsigned subtraction
  // would give a huge number, so hasMore() and the check have to allow for it.
  d10->setOffset(100);
  EXPECT_FALSE(d10->hasMore());
  EXPECT_EQ(d10->offset(), 100u);
  expectFailure([&] { d10->readUInt8(); }, c, 2, premature("_checkEOS"));
  expectFailure([&] { d10->readString(); }, c, 2, premature("_checkEOS"));
  d10->rewind();
  EXPECT_EQ(d10->readUInt8(), 0);

  Blob shortString{10, 0, 0, 0, 0, 0, 0, 0, 'a'};
  auto ds = StreamRawDecoder::make(shortString);
  expectFailure([&] { ds->readString(); }, c, 2, premature("_checkEOS"));
  // The length was read and stays consumed although the characters are missing; a caller that
  // wants to retry has to move the offset back itself.
  EXPECT_EQ(ds->offset(), 8u);

  const std::string ce = "Tavik.StreamRawEncoder";
  auto e = StreamRawEncoder::make();
  e->endEncoding();
  const double x = 0;
  // In the raw encoder the ended state is tested before the count, so even empty arrays fail after
  // endEncoding(), and the message names the array method.
  const std::vector<std::pair<std::string, std::function<void()>>> writes = {
      {"writeDoubles", [&] { e->writeDoubles(&x, 0); }},
      {"writeUInt8s", [&] { e->writeUInt8s(nullptr, 0); }},
      {"writeInt64s", [&] { e->writeInt64s(nullptr, 0); }},
      {"writeFloats", [&] { e->writeFloats(nullptr, 0); }},
      {"writeUInt64", [&] { e->writeUInt64(1); }},
      {"writeCommitId", [&] { e->writeCommitId(kCommitId); }},
      {"endEncoding", [&] { e->endEncoding(); }},
  };
  for (const auto &[name, write] : writes) {
    expectFailure(write, ce, 1, ended(name));
  }
}

TEST(StreamTokenBinary, FailureTable) {
  const std::string c = "Tavik.StreamTokenBinaryDecoder";
  Blob empty;
  auto d = StreamTokenBinaryDecoder::make(empty);
  expectFailure([&] { d->readDouble(); }, c, 2, premature("readDouble"));
  expectFailure([&] { d->readString(); }, c, 2, premature("readString"));
  uint8_t buffer[3];
  // On empty input the token decoder names the method that was called, readString or readUInt8s,
  // because it stops at the missing token before its wrapped decoder is asked for a length or an
  // element.
  expectFailure([&] { d->readUInt8s(buffer, 1); }, c, 2, premature("readUInt8s"));

  auto encode = [](const std::function<void(StreamEncoding &)> &write) {
    auto e = StreamTokenBinaryEncoder::make();
    write(*e);
    return e->endEncoding();
  };
  Blob uint8Five = encode([](StreamEncoding &e) { e.writeUInt8(5); });
  // One token byte, then the value as the binary codec writes it.
  EXPECT_EQ(uint8Five, (Blob{1, 5}));
  expectFailure([&] { StreamTokenBinaryDecoder::make(uint8Five)->readInt8(); }, c, 11,
                "Expected token int8, got uint8 [readInt8].");

  Blob eighteen{18, 0, 0, 0, 0};
  // The order of checks shows in these two cases: a token outside the known range is code 10
  // whatever was expected, while a known token of the wrong kind is code 11, even when it has no
  // printable name.
  expectFailure([&] { StreamTokenBinaryDecoder::make(eighteen)->readUInt32(); }, c, 10,
                "Unknown token 18 [readUInt32].");
  Blob seventeen{17, 0, 0, 0, 0};
  expectFailure([&] { StreamTokenBinaryDecoder::make(seventeen)->readUInt32(); }, c, 11,
                "Expected token uint32, got ??? [readUInt32].");
  Blob blobId = encode([](StreamEncoding &e) { e.writeBlobId(kBlobId); });
  expectFailure([&] { StreamTokenBinaryDecoder::make(blobId)->readCommitId(); }, c, 11,
                "Expected token ???, got ??? [readCommitId].");

  const uint8_t threeBytes[] = {1, 2, 3};
  Blob array3 = encode([&](StreamEncoding &e) { e.writeUInt8s(threeBytes, 3); });
  auto da = StreamTokenBinaryDecoder::make(array3);
  uint8_t two[2] = {0, 0};
  // The stored count must equal the requested one, and 3 against 2 is reported as a failed
  // assertion, not as a stream error. It is raised before any element is copied. The text begins
  // with the source path and a line number, so only the beginning and the condition are compared.
  auto mismatch = failureOf([&] { da->readUInt8s(two, 2); });
  EXPECT_EQ(mismatch.domain, "GeneralErrors");
  EXPECT_EQ(mismatch.code, 2);
  EXPECT_EQ(mismatch.component, c);
  EXPECT_EQ(mismatch.message.rfind("src/Tavik/Tavik_StreamTokenBinaryDecoder:", 0), 0u);
  EXPECT_NE(mismatch.message.find(": failed assertion count == size"), std::string::npos);
  EXPECT_EQ(two[0], 0);

  const uint16_t u16[] = {1};
  Blob array16 = encode([&](StreamEncoding &e) { e.writeUInt16s(u16, 1); });
  int16_t i16[1];
  expectFailure([&] { StreamTokenBinaryDecoder::make(array16)->readInt16s(i16, 1); }, c, 11,
                "Expected token int16, got uint16 [readInt16s].");

  // a good token with the value's bytes missing fails in the wrapped decoder
  Blob cut{3, 1, 2};
  expectFailure([&] { StreamTokenBinaryDecoder::make(cut)->readUInt32(); }, "Tavik.StreamBinaryDecoder", 2,
                premature("readUInt32"));

  // setOffset onto a token reads that value again
  Blob two16 = encode([](StreamEncoding &e) {
    e.writeUInt16(7);
    e.writeUInt16(8);
  });
  auto dt = StreamTokenBinaryDecoder::make(two16);
  EXPECT_EQ(dt->readUInt16(), 7);
  EXPECT_EQ(dt->readUInt16(), 8);
  // A uint16 takes three bytes here, token included, so the second value starts at 3. An offset
  // inside a value would make a data byte be taken for a token.
  dt->setOffset(3);
  EXPECT_EQ(dt->readUInt16(), 8);

  // the reader names its own component, and a failed source read is a premature end
  Blob none;
  expectFailure([&] { StreamTokenBinaryReader::make(StreamReaderBlob::make(none))->readBool(); },
                "Tavik.StreamTokenBinaryReader", 2, premature("readBool"));
  expectFailure([&] { StreamTokenBinaryReader::make(StreamReaderBlob::make(uint8Five))->readInt8(); },
                "Tavik.StreamTokenBinaryReader", 11, "Expected token int8, got uint8 [readInt8].");
  auto ra = StreamTokenBinaryReader::make(StreamReaderBlob::make(array3));
  EXPECT_EQ(
      failureOf([&] { ra->readUInt8s(two, 2); }).message.rfind("src/Tavik/Tavik_StreamTokenBinaryReader:", 0),
      0u);

  const std::string ce = "Tavik.StreamTokenBinaryEncoder";
  auto e = StreamTokenBinaryEncoder::make();
  e->endEncoding();
  expectFailure([&] { e->writeString("x"); }, ce, 1, ended("writeString"));
  expectFailure([&] { e->writeUInt8s(nullptr, 0); }, ce, 1, ended("writeUInt8s"));
  // Writes are checked by the token encoder itself, but a second endEncoding() is refused by the
  // encoder it wraps, which is why the component differs from the two lines above.
  expectFailure([&] { e->endEncoding(); }, "Tavik.StreamBinaryEncoder", 1, ended("endEncoding"));
}

TEST(ByteSources, BlobAndSharedMemoryBounds) {
  Blob ten(10, 7);
  auto source = StreamReaderBlob::make(ten);
  uint8_t buffer[16];
  source->read(buffer, 4);
  source->read(buffer, 6);
  EXPECT_EQ(source->offset(), 10u);
  expectFailure([&] { source->read(buffer, 1); }, "Tavik.StreamReaderBlob", 2, premature("read"));
  // At offset 10 this count would wrap the sum to 9, below the size of 10, and seem to fit. The
  // failed reads leave the offset alone.
  expectFailure([&] { source->read(buffer, std::numeric_limits<uint64_t>::max()); }, "Tavik.StreamReaderBlob",
                2, premature("read"));
  EXPECT_EQ(source->offset(), 10u);
  // Reading nothing succeeds even at the very end.
  source->read(buffer, 0);
  // The source looks at the caller's blob and keeps no copy of it, so the blob has to outlive the
  // source.
  ten.push_back(9); // bytes appended later are readable
  source->read(buffer, 1);
  EXPECT_EQ(buffer[0], 9);

  auto sink = StreamWriterBlob::make();
  sink->write(buffer, 3);
  sink->write(buffer, 5);
  EXPECT_EQ(sink->offset(), 8u);
  EXPECT_EQ(sink->blob().size(), 8u);

  std::string name = shmName("bounds");
  auto region = SharedMemory::create(name, 16);
  EXPECT_EQ(region->size(), 16u);
  // create() insists on making a new object, so an existing name is an error and two owners cannot
  // end up sharing a region unawares. Joining an existing one is what open() is for.
  expectFailure([&] { SharedMemory::create(name, 16); }, "Tavik.SharedMemory", 1,
                "the function shm_open failed with error File exists [create].", "GeneralErrors");
  auto writer = StreamWriterSharedMemory::make(region);
  uint8_t sixteen[16];
  for (int i = 0; i < 16; ++i) {
    sixteen[i] = static_cast<uint8_t>(i);
  }
  writer->write(sixteen, 16);
  expectFailure([&] { writer->write(sixteen, 1); }, "Tavik.StreamWriterSharedMemory", 2, premature("write"));
  // The same wrap as for the blob source: 16 plus 2^64-1 is 15, which lies inside the region. A
  // write that does not fit moves nothing, so the offset is still 16 afterwards.
  expectFailure([&] { writer->write(sixteen, std::numeric_limits<uint64_t>::max()); },
                "Tavik.StreamWriterSharedMemory", 2, premature("write"));
  EXPECT_EQ(writer->offset(), 16u);
  writer->rewind();
  writer->write(sixteen, 16);
  auto reader = StreamReaderSharedMemory::make(region);
  reader->read(buffer, 16);
  EXPECT_EQ(std::memcmp(buffer, sixteen, 16), 0);
  expectFailure([&] { reader->read(buffer, 1); }, "Tavik.StreamReaderSharedMemory", 2, premature("read"));
  reader->rewind();
  EXPECT_EQ(reader->offset(), 0u);

  // opening for more than the object holds maps only what is there, so the
  // sources stop at the object's real end instead of faulting beyond it
  auto larger = SharedMemory::open(name, 1 << 20);
  EXPECT_EQ(larger->size(), 16u);
  auto wide = StreamReaderSharedMemory::make(larger);
  uint8_t big[64];
  expectFailure([&] { wide->read(big, 17); }, "Tavik.StreamReaderSharedMemory", 2, premature("read"));
  wide->read(big, 16);
  // A smaller request is honoured as given; the mapped size is the lesser of the request and what
  // the object holds.
  EXPECT_EQ(SharedMemory::open(name, 4)->size(), 4u);
  ::shm_unlink(name.c_str());
  expectFailure([&] { SharedMemory::open(name, 16); }, "Tavik.SharedMemory", 1,
                "the function shm_open failed with error No such file or directory [open].", "GeneralErrors");

  // a false length inside the region ends in the region's own error
  std::string lengthName = shmName("length");
  auto lengthRegion = SharedMemory::create(lengthName, 12);
  // After the eight length bytes the offset is 8, and 8 plus 2^64-4 wraps to 4, which is inside
  // the 12-byte region. The value is picked so that an unguarded sum would pass.
  uint64_t falseLength = std::numeric_limits<uint64_t>::max() - 3;
  std::memcpy(lengthRegion->address(), &falseLength, 8);
  for (const auto &codec : codecMedia()) {
    // The token form expects a token ahead of the length, so these bare length bytes do not reach
    // its length check.
    if (codec.name == "StreamTokenBinary") {
      continue;
    }
    expectFailure([&] { codec.reader(StreamReaderSharedMemory::make(lengthRegion))->readString(); },
                  "Tavik.StreamReaderSharedMemory", 2, premature("read"));
  }
  ::shm_unlink(lengthName.c_str());
}

TEST(ByteSources, Files) {
  expectFailure([] { StreamReaderFile::make("/no/such/dir/file"); }, "Tavik.StreamReaderFile", 0,
                "fail to open a stream for /no/such/dir/file.");
  expectFailure([] { StreamWriterFile::make("/no/such/dir/file"); }, "Tavik.StreamWriterFile", 0,
                "fail to open a stream for /no/such/dir/file.");

  std::string path = tempPath("five");
  {
    auto sink = StreamWriterFile::make(path);
    const uint8_t five[] = {1, 2, 3, 4, 5};
    // No close() here: leaving the scope destroys the sink, and its destructor brings the buffered
    // bytes to the file before the source opens it.
    sink->write(five, 5);
  }
  auto source = StreamReaderFile::make(path);
  uint8_t buffer[8] = {};
  // Eight bytes are asked of five. What the file had is delivered before the failure, as buffer[4]
  // shows, so a failed read may change the destination.
  expectFailure([&] { source->read(buffer, 8); }, "Tavik.StreamReaderFile", 2, premature("read"));
  EXPECT_EQ(buffer[4], 5);
  expectFailure([&] { source->read(buffer, 1); }, "Tavik.StreamReaderFile", 2, premature("read"));
  source->read(buffer, 0);
  // The largest uint64 marks a source that has failed or is closed. The empty read just before
  // still succeeds, but it does not bring the offset back.
  EXPECT_EQ(source->offset(), std::numeric_limits<uint64_t>::max());
  source->close();
  source->close();

  // a false length in a file ends in the file's own error, not in an allocation
  {
    auto sink = StreamWriterFile::make(path);
    // The file holds nothing but these eight length bytes, which announce almost 2^63 more.
    // Reserving memory for the announced length before reading would fail in the allocator and
    // never reach the stream error expected below.
    StreamBinaryWriter::make(sink)->writeUInt64(std::numeric_limits<uint64_t>::max() / 2);
    sink->close();
  }
  for (const auto &codec : codecMedia()) {
    if (codec.name == "StreamTokenBinary") {
      continue;
    }
    expectFailure([&] { codec.reader(StreamReaderFile::make(path))->readBlob(); }, "Tavik.StreamReaderFile",
                  2, premature("read"));
  }

  {
    auto sink = StreamWriterFile::make(path); // truncates
    std::vector<uint8_t> hundred(100, 1);
    sink->write(hundred.data(), 100);
    EXPECT_EQ(sink->offset(), 100u);
    sink->close();
    sink->close();
    // A write after close() fails even though it would fit the buffer, and the repeated close()
    // before it is silent.
    expectFailure([&] { sink->write(hundred.data(), 1); }, "Tavik.StreamWriterFile", 3,
                  "Failed to write the stream [write].");
  }
  EXPECT_EQ(std::filesystem::file_size(path), 100u);
  std::filesystem::remove(path);
}

// Reads of every size about the source's buffer, from a file: each gives the
// file's next bytes and moves the offset by its count; bytes appended once
// the reads reached the end are read on; a FIFO's reader that asks for what
// its writer sent gets it at once, however little, with the writer still
// open (a reply waits on it).
TEST(ByteSources, FileReadsOfAnySizeAroundTheBuffer) {
  constexpr uint64_t B = StreamReaderFile::BufferBytes;
  // The counts steer the position around multiples of the buffer size: 1 and B-1 end exactly on
  // one, 2 steps across it, B and B+1 take a buffer or slightly more, and 3 * B + 5 spans several.
  // They add up to 9 * B + 109.
  const std::vector<uint64_t> reads = {1, B - 1, 2, B, B + 1, 100, 3 * B + 5, 0, 7, B - 7, 1, 2 * B};
  uint64_t total = 0;
  for (uint64_t count : reads) {
    total += count;
  }
  std::vector<uint8_t> data(total + 10);
  for (size_t i = 0; i < data.size(); ++i) {
    // i * 13 alone repeats every 256 bytes. The slower i / 509 term shifts the pattern, so that a
    // block delivered twice or from a wrong place does not pass unnoticed.
    data[i] = static_cast<uint8_t>(i * 13 + i / 509);
  }
  const std::string path = tempPath("around-the-buffer");
  {
    auto sink = StreamWriterFile::make(path);
    sink->write(data.data(), total);
  }
  auto source = StreamReaderFile::make(path);
  std::vector<uint8_t> got(data.size());
  uint64_t at = 0;
  for (uint64_t count : reads) {
    source->read(got.data() + at, count);
    at += count;
    EXPECT_EQ(source->offset(), at) << count;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(at), data.begin()))
        << count;
  }
  // The reads above stopped exactly at the end of the file without failing. A separate descriptor
  // now appends ten bytes, and the open source must go back to the file for them instead of
  // remembering an end.
  const int appender = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_EQ(::write(appender, data.data() + total, 10), 10);
  ::close(appender);
  source->read(got.data() + total, 10);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
  EXPECT_EQ(source->offset(), total + 10);
  expectFailure([&] { source->read(got.data(), 1); }, "Tavik.StreamReaderFile", 2, premature("read"));
  std::filesystem::remove(path);

  const std::string fifo = tempPath("request.fifo");
  // mkfifo fails on an existing path, so a leftover of an aborted run with the same process id is
  // removed first.
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing without blocking fails while nobody has it open for reading, so a
  // temporary read end comes first. With the writer in place the source can then open without
  // waiting, and the temporary end is closed.
  const int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  auto requests = StreamReaderFile::make(fifo);
  ::close(keep);
  at = 0;
  for (uint64_t count : {4u, 1u, 100u, 3u}) {
    ASSERT_EQ(::write(writer, data.data() + at, count), static_cast<ssize_t>(count));
    // What was sent is exactly what is asked for. A source that waited to fill its whole buffer
    // would hang here, since the open writer means no end of stream arrives.
    requests->read(got.data(), count);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(count), data.begin() + at))
        << count;
    at += count;
  }
  ::close(writer);
  std::filesystem::remove(fifo);
}

TEST(ByteSinks, FileFailuresAreReported) {
  // a flush that fails surfaces at close
  auto small = StreamWriterFile::make("/dev/full");
  const uint8_t three[] = {1, 2, 3};
  small->write(three, 3);
  expectFailure([&] { small->close(); }, "Tavik.StreamWriterFile", 3, "Failed to write the stream [close].");
  small->close(); // a second close stays silent
  EXPECT_EQ(small->offset(), std::numeric_limits<uint64_t>::max());

  // a write larger than the buffer fails at once, and so does every later one
  auto large = StreamWriterFile::make("/dev/full");
  std::vector<uint8_t> megabyte(1 << 20, 0);
  expectFailure([&] { large->write(megabyte.data(), megabyte.size()); }, "Tavik.StreamWriterFile", 3,
                "Failed to write the stream [write].");
  // Three bytes went through on the fresh sink above, but after a failed write the sink refuses
  // even those. Otherwise a later small write would leave a gap in the file and go unnoticed.
  expectFailure([&] { large->write(three, 1); }, "Tavik.StreamWriterFile", 3,
                "Failed to write the stream [write].");
  expectFailure([&] { StreamBinaryWriter::make(large)->writeString("abc"); }, "Tavik.StreamWriterFile", 3,
                "Failed to write the stream [write].");
  // the destructor of a failed sink stays silent
  {
    auto dropped = StreamWriterFile::make("/dev/full");
    dropped->write(three, 3);
  }
}

// What a file sink holds back: small writes wait in its buffer, a write of a
// kilobyte or more, or one that the buffer has no room for, reaches the file
// with everything before it when it returns, as a file stream's buffer does.
TEST(ByteSinks, FileWritesOfAKilobyteOrMoreReachTheFileAtOnce) {
  struct Case {
    std::vector<size_t> writes;
    uint64_t seen; // the file's size once they returned
  };
  // In the last case 81 writes of 100 fit the buffer. The 82nd does not, and it takes everything
  // before it along, 8200 bytes in all; the remaining 18 wait. The pair 1023 and 1024 marks the
  // threshold for a single write.
  const Case cases[] = {
      {{10}, 0},          {{1023}, 0},          {{1024}, 1024},
      {{2000}, 2000},     {{8000}, 8000},       {{20000}, 20000},
      {{10, 2000}, 2010}, {{7000, 2000}, 9000}, {std::vector<size_t>(100, 100), 8200},
  };
  const std::string path = tempPath("visible");
  for (const Case &c : cases) {
    auto sink = StreamWriterFile::make(path);
    std::vector<uint8_t> bytes(20000, 5);
    uint64_t written = 0;
    for (size_t count : c.writes) {
      sink->write(bytes.data(), count);
      written += count;
    }
    EXPECT_EQ(std::filesystem::file_size(path), c.seen) << c.writes.size() << " writes of " << c.writes[0];
    // The offset covers bytes still held back, so it may run ahead of the file's size until
    // close() evens them out.
    EXPECT_EQ(sink->offset(), written);
    sink->close();
    EXPECT_EQ(std::filesystem::file_size(path), written);
  }
  std::filesystem::remove(path);
}

// A file sink whose FIFO nobody drains, its writing thread signalled while it
// waits (a handler installed without SA_RESTART, as interpreters install
// theirs): the interruption check gives the wait up by throwing, or lets it go
// on by returning. What the FIFO took is what was written, in order, once.
struct FifoUnderSignals {
  std::string path = tempPath("signalled.fifo");
  int reader = -1;
  // The handler that was installed before, put back by the destructor.
  struct sigaction previous {};
  // Cleared by stop() and never set again, so a fixture can be started once; each scenario below
  // builds its own.
  std::atomic<bool> waiting{true};
  std::thread signaller;

  FifoUnderSignals() {
    std::filesystem::remove(path);
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // A non-blocking open for reading succeeds without a writer, and having this end open lets the
    // sink open the FIFO without waiting. It is also what makes drain() return on an empty pipe
    // instead of blocking.
    reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(::fcntl(reader, F_SETPIPE_SZ, 65536), 65536); // the sizes below fill it
    struct sigaction action {};
    // The handler does nothing. Its purpose is to exist, since the default action of SIGUSR1 would
    // end the process, and to make a blocked read or write return early.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGUSR1, &action, &previous);
  }
  ~FifoUnderSignals() {
    // The signalling thread has to be joined before the old handler returns; a signal arriving
    // after that could terminate the test process.
    stop();
    ::sigaction(SIGUSR1, &previous, nullptr);
    ::close(reader);
    std::filesystem::remove(path);
  }
  // Signals the calling thread every 20 ms until stop().
  void start() {
    // Taken here and not in the lambda, where it would name the signalling thread itself. start()
    // must therefore be called by the thread that is going to wait.
    pthread_t target = ::pthread_self();
    signaller = std::thread([this, target] {
      while (waiting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::pthread_kill(target, SIGUSR1);
      }
    });
  }
  void stop() {
    waiting = false;
    // The joinable test lets stop() be called by the test and again by the destructor. After the
    // join no further signal is sent.
    if (signaller.joinable()) {
      signaller.join();
    }
  }
  // Everything the FIFO holds now.
  std::vector<uint8_t> drain() {
    std::vector<uint8_t> got;
    uint8_t piece[65536];
    ssize_t n;
    // Ends at 0, when no writer is left, or at a negative result, when the pipe is empty but still
    // open for writing. With O_NONBLOCK cleared it instead runs until the writers have closed.
    while ((n = ::read(reader, piece, sizeof piece)) > 0) {
      got.insert(got.end(), piece, piece + n);
    }
    return got;
  }
};

TEST(ByteSinks, FileWaitsEndAtTheInterruptionCheck) {
  // the first write all but fills the FIFO, the second (small) waits in the
  // sink's buffer, the third goes to the FIFO at once and waits there
  constexpr size_t first = 65000, buffered = 1000, third = 70000;
  std::vector<uint8_t> data(first + buffered + third);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  }
  // close(): the wait ends at the first check, the file closed without the rest
  {
    FifoUnderSignals fifo;
    auto sink = StreamWriterFile::make(fifo.path);
    int checks = 0;
    sink->setInterruptionCheck([&checks] {
      ++checks;
      throw std::runtime_error("stop");
    });
    sink->write(data.data(), first);
    sink->write(data.data() + first, buffered);
    fifo.start();
    EXPECT_THROW(sink->close(), std::runtime_error);
    fifo.stop();
    // The first check throws, and close() does not ask again or retry while it unwinds. It still
    // releases the file, so the sink is closed although the call threw.
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(sink->closed());
    EXPECT_EQ(sink->offset(), std::numeric_limits<uint64_t>::max());
    sink->close(); // a second close does nothing
    std::vector<uint8_t> got = fifo.drain();
    // the buffered bytes are fewer than a pipe takes at once: all or none
    EXPECT_EQ(got.size(), first);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
  }
  // a write: the wait ends, the sink stays open and hands over what follows
  {
    FifoUnderSignals fifo;
    auto sink = StreamWriterFile::make(fifo.path);
    bool stop = true;
    sink->setInterruptionCheck([&stop] {
      if (stop) {
        throw std::runtime_error("stop");
      }
    });
    sink->write(data.data(), first);
    fifo.start();
    // The data skips the range meant for buffering, so nothing waits in the sink's buffer and the
    // bytes after the first 65000 must come from this write. Part of it fits the pipe before the
    // wait begins, hence the two bounds on what was taken.
    EXPECT_THROW(sink->write(data.data() + first + buffered, third), std::runtime_error);
    fifo.stop();
    EXPECT_FALSE(sink->closed());
    std::vector<uint8_t> got = fifo.drain();
    const size_t taken = got.size();
    EXPECT_GT(taken, first);
    EXPECT_LT(taken, first + third);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + first, data.begin()));
    EXPECT_TRUE(std::equal(got.begin() + first, got.end(), data.begin() + first + buffered));
    stop = false;
    const uint8_t tail[] = {1, 2, 3};
    sink->write(tail, 3);
    sink->close();
    got = fifo.drain();
    // Only the tail arrives: the rest of the write that was given up is dropped, not sent later.
    // The caller has to know that an interrupted write may have gone out in part.
    EXPECT_EQ(got, std::vector<uint8_t>(tail, tail + 3));
  }
  // a check that returns: the wait goes on until the FIFO is drained
  {
    FifoUnderSignals fifo;
    auto sink = StreamWriterFile::make(fifo.path);
    // Atomic because the check runs on the closing thread while the draining thread polls the
    // count. In the throwing cases above, one thread does both and a plain int is enough.
    std::atomic<int> checks{0};
    sink->setInterruptionCheck([&checks] { ++checks; });
    sink->write(data.data(), first);
    sink->write(data.data() + first, buffered);
    std::vector<uint8_t> got;
    fifo.start();
    std::thread drainer([&] {
      // Waiting for two checks proves that the sink went back to waiting after the first one
      // returned. Only then is the pipe emptied.
      while (checks < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      fifo.stop();
      // With the flag cleared, reads block until the sink closes its end, so drain() also gets the
      // 1000 bytes that enter the pipe after the first part has been taken. Left non-blocking, it
      // could stop in between.
      const int flags = ::fcntl(fifo.reader, F_GETFL);
      ::fcntl(fifo.reader, F_SETFL, flags & ~O_NONBLOCK);
      got = fifo.drain();
    });
    sink->close();
    drainer.join();
    EXPECT_GE(checks, 2);
    EXPECT_EQ(got, std::vector<uint8_t>(data.begin(), data.begin() + first + buffered));
  }
}

// A file source over a FIFO whose writer sends less than a read asks for,
// its reading thread signalled while it waits: a check that throws gives the
// read up without consuming anything, so the next reads get every byte in
// order; a check that returns lets the wait go on.
TEST(ByteSources, FileWaitsEndAtTheInterruptionCheckWithoutLosingAByte) {
  std::vector<uint8_t> data(40000);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  }
  struct Case {
    size_t sent;                 // bytes in the FIFO before the read
    size_t asked;                // the read given up
    std::vector<size_t> readsOn; // the reads after it, which take data from its start
  };
  // The cases cover an empty FIFO, reads after the interruption that are smaller or larger than
  // the one given up, and amounts of several thousand bytes. For 10000 sent and {3, 30000} the
  // later reads need 30003, so 20003 more are sent.
  const Case cases[] = {
      {3, 8, {8}},
      {3, 8, {2, 6}},
      {0, 5, {5}},
      {10000, 20000, {20000}},
      {10000, 20000, {3, 30000}},
      {100, 9000, {50, 50, 9000}},
  };
  for (const Case &c : cases) {
    FifoUnderSignals fifo;
    // The fixture's own read end is already open, so this non-blocking open finds a reader. The
    // fixture never reads in this test, which leaves all the bytes to the source.
    const int writer = ::open(fifo.path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    auto source = StreamReaderFile::make(fifo.path);
    bool stop = true;
    int checks = 0;
    source->setInterruptionCheck([&] {
      ++checks;
      if (stop) {
        throw std::runtime_error("stop");
      }
    });
    ASSERT_EQ(::write(writer, data.data(), c.sent), static_cast<ssize_t>(c.sent));
    std::vector<uint8_t> got(data.size());
    fifo.start();
    EXPECT_THROW(source->read(got.data(), c.asked), std::runtime_error) << c.asked;
    fifo.stop();
    EXPECT_EQ(checks, 1);
    // The bytes that had arrived are still counted as available after the read was given up,
    // whether the source had already fetched them or they were still in the pipe.
    EXPECT_EQ(source->available(), c.sent);
    stop = false;
    size_t total = 0;
    for (size_t count : c.readsOn) {
      total += count;
    }
    // Sends just what the later reads lack, before they start, so they find all their data and
    // need not wait. The total stays below the pipe's capacity, since this descriptor does not
    // block and a short write would fail the assertion.
    ASSERT_EQ(::write(writer, data.data() + c.sent, total - c.sent), static_cast<ssize_t>(total - c.sent));
    size_t at = 0;
    for (size_t count : c.readsOn) {
      source->read(got.data() + at, count);
      at += count;
    }
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(total), data.begin()))
        << c.sent << " then " << c.asked;
    EXPECT_EQ(source->available(), 0u);
    ::close(writer);
  }
  // a check that returns: the read waits on until the writer sends the rest
  {
    FifoUnderSignals fifo;
    const int writer = ::open(fifo.path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    auto source = StreamReaderFile::make(fifo.path);
    std::atomic<int> checks{0};
    source->setInterruptionCheck([&checks] { ++checks; });
    ASSERT_EQ(::write(writer, data.data(), 3), 3);
    fifo.start();
    // The read below blocks this thread, so the remaining bytes have to come from another one. It
    // holds them back until two checks have returned, which shows that the wait was resumed.
    std::thread sender([&] {
      while (checks < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      fifo.stop();
      EXPECT_EQ(::write(writer, data.data() + 3, 20000), 20000);
    });
    std::vector<uint8_t> got(20003);
    source->read(got.data(), got.size());
    sender.join();
    EXPECT_GE(checks, 2);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
    // the writer's end closed: a read beyond ends the stream as before
    ::close(writer);
    expectFailure([&] { source->read(got.data(), 1); }, "Tavik.StreamReaderFile", 2, premature("read"));
    EXPECT_EQ(source->offset(), std::numeric_limits<uint64_t>::max());
  }
}

// The descriptors of the file source and sink stay this process's own: a
// program it starts does not hold them open.
TEST(ByteSources, FileDescriptorsCloseOnExec) {
  const std::string path = tempPath("cloexec");
  auto sink = StreamWriterFile::make(path);
  auto source = StreamReaderFile::make(path);
  int found = 0;
  // Finds the two descriptors by what they point to, as the sink and source do not show their
  // numbers. The error code overload is used because the iterator's own descriptor is listed too,
  // and an entry may be gone by the time it is resolved.
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target == std::filesystem::path(path)) {
      const int descriptor = std::stoi(entry.path().filename().string());
      EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << descriptor;
      ++found;
    }
  }
  // Guards against the loop passing without having compared anything: both the sink and the source
  // must have been found.
  EXPECT_EQ(found, 2);
  sink->close();
  source->close();
  std::filesystem::remove(path);
}

// Bytes taken in place are the blob's own, up to its very end; a count beyond
// what remains fails as read(bytes, count) fails and moves nothing.
TEST(StreamDecoders, ReadInPlace) {
  const Blob blob{1, 2, 3, 4, 5, 6};
  for (const char *name : {"StreamBinary", "StreamRaw", "StreamTokenBinary"}) {
    auto codec = Codec::check(name);
    auto decoder = codec->createDecoder(blob);
    // Pointer equality shows that no copy is made. The result is valid only as long as the
    // caller's blob lives and keeps its storage.
    EXPECT_EQ(decoder->readInPlace(2), blob.data()) << name;
    EXPECT_EQ(decoder->offset(), 2u) << name;
    EXPECT_EQ(decoder->readInPlace(0), blob.data() + 2) << name;
    uint8_t copy[5];
    auto reader = codec->createDecoder(blob);
    reader->setOffset(2);
    // A second decoder at the same offset 2 gives the reference failure: five bytes are asked
    // where four remain. Comparing with it avoids listing the differing components and operation
    // names of the three codecs.
    const Failure expected = failureOf([&] { reader->read(copy, 5); });
    const Failure got = failureOf([&] { decoder->readInPlace(5); });
    EXPECT_FALSE(expected.message.empty()) << name;
    EXPECT_EQ(got.component, expected.component) << name;
    EXPECT_EQ(got.code, expected.code) << name;
    EXPECT_EQ(got.message, expected.message) << name;
    EXPECT_EQ(decoder->offset(), 2u) << name;
    // Four bytes from offset 2 end exactly at the size of 6, which is still allowed; one more byte
    // fails with the same message as before.
    EXPECT_EQ(decoder->readInPlace(4), blob.data() + 2) << name;
    EXPECT_EQ(decoder->offset(), 6u) << name;
    EXPECT_FALSE(decoder->hasMore()) << name;
    EXPECT_EQ(failureOf([&] { decoder->readInPlace(1); }).message, expected.message) << name;
  }
}

// Every stream tells the codec whose form it reads; the writers of
// "StreamBinary" and "StreamRaw" write that codec's encodings unchanged
// through writeUInt8s, and no other stream claims to (the token codec puts a
// header ahead of an array, a digest is no codec).
TEST(StreamCodecs, StreamsTellTheirCodec) {
  const Blob blob(8);
  for (const char *name : {"StreamBinary", "StreamRaw", "StreamTokenBinary"}) {
    auto codec = Codec::check(name);
    std::shared_ptr<StreamReading> reader;
    std::shared_ptr<StreamWriting> writer;
    auto source = StreamReaderBlob::make(blob);
    auto sink = StreamWriterBlob::make();
    if (std::string(name) == "StreamBinary") {
      reader = StreamBinaryReader::make(source);
      writer = StreamBinaryWriter::make(sink);
    } else if (std::string(name) == "StreamRaw") {
      reader = StreamRawReader::make(source);
      writer = StreamRawWriter::make(sink);
    } else {
      reader = StreamTokenBinaryReader::make(source);
      writer = StreamTokenBinaryWriter::make(sink);
    }
    EXPECT_EQ(codec->createDecoder(blob)->codec(), codec) << name;
    EXPECT_EQ(reader->codec(), codec) << name;
    const bool bare = std::string(name) != "StreamTokenBinary";
    for (const char *other : {"StreamBinary", "StreamRaw", "StreamTokenBinary"}) {
      const bool same = std::string(name) == other;
      // Expected true only when the two names agree and the form has no array header. A caller
      // that gets true may pass an existing encoding on as plain bytes; for the token form even
      // its own encodings would gain 11 bytes that way.
      EXPECT_EQ(codec->createEncoder()->writesEncodingsOf(*Codec::check(other)), bare && same)
          << name << other;
      EXPECT_EQ(writer->writesEncodingsOf(*Codec::check(other)), bare && same) << name << other;
    }
    EXPECT_FALSE(StreamHasher::make(HashSHA1::make())->writesEncodingsOf(*codec)) << name;
  }
}

// Arrays go to the sink and the digest in pieces larger than an element:
// the bytes and the digest are those of the elements written one by one.
TEST(Streams, ArraysAreWrittenAndHashedAsTheirElementsOneByOne) {
  // The count is odd, so the last piece is a partial one when arrays go out in blocks of an even
  // number of elements. As doubles the array comes to 80056 bytes.
  constexpr uint64_t Count = 10007; // past a block of every width
  std::vector<uint8_t> u8(Count);
  std::vector<int16_t> i16(Count);
  std::vector<float> f32(Count);
  std::vector<double> f64(Count);
  for (uint64_t i = 0; i < Count; ++i) {
    u8[i] = static_cast<uint8_t>(i * 7);
    // The products exceed 16 bits from early on and wrap in the cast, which spreads the values
    // over both signs and both bytes.
    i16[i] = static_cast<int16_t>(i * 31 - 5000);
    f32[i] = static_cast<float>(i) / 3.0f;
    f64[i] = -static_cast<double>(i) * 1.25;
  }
  struct Case {
    std::string name;
    std::function<void(StreamWriting &)> whole;
    std::function<void(StreamWriting &)> oneByOne;
  };
  const std::vector<Case> cases = {
      {"uint8", [&](StreamWriting &w) { w.writeUInt8s(u8.data(), Count); },
       [&](StreamWriting &w) {
         for (auto v : u8)
           w.writeUInt8(v);
       }},
      {"int16", [&](StreamWriting &w) { w.writeInt16s(i16.data(), Count); },
       [&](StreamWriting &w) {
         for (auto v : i16)
           w.writeInt16(v);
       }},
      {"float", [&](StreamWriting &w) { w.writeFloats(f32.data(), Count); },
       [&](StreamWriting &w) {
         for (auto v : f32)
           w.writeFloat(v);
       }},
      {"double", [&](StreamWriting &w) { w.writeDoubles(f64.data(), Count); },
       [&](StreamWriting &w) {
         for (auto v : f64)
           w.writeDouble(v);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto wholeSink = StreamWriterBlob::make();
    // The writer is a temporary that is gone after this statement, yet the sink holds all the
    // bytes, so the binary writer keeps nothing back.
    c.whole(*StreamBinaryWriter::make(wholeSink));
    auto singleSink = StreamWriterBlob::make();
    c.oneByOne(*StreamBinaryWriter::make(singleSink));
    EXPECT_EQ(wholeSink->blob(), singleSink->blob());
    auto hashing = HashSHA1::make();
    c.whole(*StreamHasher::make(hashing));
    auto reference = HashSHA1::make();
    // The reference digest is taken over the bytes written element by element. A match means the
    // hasher feeds the digest the binary form, without any header or count for the array.
    reference->update(singleSink->blob().data(), singleSink->blob().size());
    EXPECT_EQ(hashing->hexDigest(), reference->hexDigest());
  }
}

} // namespace test_streams
