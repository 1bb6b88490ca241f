// Drives the stream codecs, the stream hasher, blob ids and blob streams from
// the command line so that the Python tests can hold their bytes against
// Python's struct and hashlib.
//
//   stream_tool encode <codec> <encoder|writer>   ops on stdin, prints the bytes as hex;
//                                                  "reserve <n>" reserves room in an
//                                                  encoder (a writer skips it)
//   stream_tool decode <codec> <decoder|reader>   hex bytes on the first line, then read
//                                                  ops ("uint16", "uint16s 3", ...); prints
//                                                  one value per line in the ops' notation
//   stream_tool hash <md5|sha1>                   ops on stdin, prints the hexadecimal digest
//   stream_tool blobid <layout> <hex>             prints the content id
//   stream_tool blobstream <layout> <hex> <n>...  appends pieces of n bytes, prints the id
//
// An op is a kind and its value: integers in decimal, float and double as
// the hexadecimal digits of their IEEE bits, string, blob and ids as hex of
// their bytes; arrays ("uint16s", "floats", ...) list their elements. A
// failure of the system prints "error <domain> <code> <component> <message>".
#include "tavik_tool.h"

#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobStream.h"
#include "Tavik_Codec.h"
#include "Tavik_Error.h"
#include "Tavik_HashMD5.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_StreamBinaryReader.h"
#include "Tavik_StreamBinaryWriter.h"
#include "Tavik_StreamHasher.h"
#include "Tavik_StreamRawReader.h"
#include "Tavik_StreamRawWriter.h"
#include "Tavik_StreamReaderBlob.h"
#include "Tavik_StreamTokenBinaryReader.h"
#include "Tavik_StreamTokenBinaryWriter.h"
#include "Tavik_StreamWriterBlob.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace stream_tool {

namespace {

using namespace Tavik;

// Gives two lowercase digits for each byte, high half first: 0xAF becomes "af", from 0xAF >> 4 =
// 10 and 0xAF & 15 = 15. With size 0 the pointer is not read and the result is empty.
std::string toHex(const uint8_t *data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// Inverse of toHex: "0aff" gives the bytes 0x0A and 0xFF. The test i + 1 < size, rather than i <
// size - 1, keeps the unsigned arithmetic from wrapping on empty text. A last digit without a
// partner adds no byte, and a pair that does not start as a number makes std::stoul throw.
Blob fromHex(const std::string &hex) {
  Blob out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Rebuilds a float or double from its bit pattern, so that values such as NaN payloads and
// negative zero can be given exactly. For float, "3f800000" gives 1.0. The static_assert limits T
// to the two sizes that the branches below can fill.
template <class T> T fromBits(const std::string &hex) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8);
  uint64_t bits = std::stoull(hex, nullptr, 16);
  T value;
  if constexpr (sizeof(T) == 4) {
    // Narrowing by value first picks the low 32 bits on any byte order; copying four bytes
    // straight out of bits would pick them only on a little-endian machine.
    uint32_t narrow = static_cast<uint32_t>(bits);
    std::memcpy(&value, &narrow, 4);
  } else {
    std::memcpy(&value, &bits, 8);
  }
  return value;
}

// Inverse of fromBits, with leading zeros kept, so a float always has 8 digits and a double 16. On
// a little-endian machine 1.0f lies in memory as 00 00 80 3f, and walking it backwards yields
// "3f800000"; the reversal relies on that byte order.
template <class T> std::string bitsOf(T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  std::string out;
  // The test comes before the decrement, so the body sees sizeof(T) - 1 down to 0 and the unsigned
  // index never serves as a negative value.
  for (size_t i = sizeof(T); i-- > 0;) { // most significant digit first
    out += toHex(&bytes[i], 1);
  }
  return out;
}

// Splits at any run of whitespace, so a blank line gives an empty vector, which callers use to
// recognise lines without an op.
std::vector<std::string> words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string word;
  while (in >> word) {
    out.push_back(word);
  }
  return out;
}

// Parses at 64 bits and then narrows to T, so a value outside the range of T wraps instead of
// failing: "300" as uint8_t gives 44. Text that does not start with a number throws
// std::invalid_argument.
template <class T> T parseNumber(const std::string &text) {
  if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    return fromBits<T>(text);
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<T>(std::stoll(text));
  } else {
    return static_cast<T>(std::stoull(text));
  }
}

// Prints in the notation parseNumber reads, so an output value can be fed back as an op's
// argument. Widening to 64 bits also makes the 8-bit types come out as numbers.
template <class T> std::string printNumber(T value) {
  if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    return bitsOf(value);
  } else if constexpr (std::is_signed_v<T>) {
    return std::to_string(static_cast<int64_t>(value));
  } else {
    return std::to_string(static_cast<uint64_t>(value));
  }
}

// Collects the words after the kind and passes them to op in one call, so the array method itself
// is exercised rather than a loop over single writes. A kind without elements still makes the
// call, with a count of 0.
template <class T>
void writeArray(const std::vector<std::string> &w, void (StreamWriting::*op)(const T *, uint64_t),
                StreamWriting &out) {
  std::vector<T> values;
  for (size_t i = 1; i < w.size(); ++i) {
    values.push_back(parseNumber<T>(w[i]));
  }
  (out.*op)(values.data(), values.size());
}

// Runs one op line against an encoder, a writer or a hasher alike, since all three are used
// through StreamWriting. Blank lines write nothing. An unknown kind throws std::invalid_argument,
// which the Tavik::Error handler in the outer run does not catch.
void writeOp(StreamWriting &out, const std::string &line) {
  auto w = words(line);
  if (w.empty()) {
    return;
  }
  const std::string &kind = w[0];
  // A missing value becomes empty text: "string" and "blob" then write empty content, while the
  // integer and floating-point kinds throw in parseNumber.
  const std::string arg = w.size() > 1 ? w[1] : "";
  if (kind == "bool")
    out.writeBool(arg == "1");
  else if (kind == "uint8")
    out.writeUInt8(parseNumber<uint8_t>(arg));
  else if (kind == "uint16")
    out.writeUInt16(parseNumber<uint16_t>(arg));
  else if (kind == "uint32")
    out.writeUInt32(parseNumber<uint32_t>(arg));
  else if (kind == "uint64")
    out.writeUInt64(parseNumber<uint64_t>(arg));
  else if (kind == "int8")
    out.writeInt8(parseNumber<int8_t>(arg));
  else if (kind == "int16")
    out.writeInt16(parseNumber<int16_t>(arg));
  else if (kind == "int32")
    out.writeInt32(parseNumber<int32_t>(arg));
  else if (kind == "int64")
    out.writeInt64(parseNumber<int64_t>(arg));
  else if (kind == "float")
    out.writeFloat(parseNumber<float>(arg));
  else if (kind == "double")
    out.writeDouble(parseNumber<double>(arg));
  else if (kind == "blobid")
    out.writeBlobId(BlobId::parse(arg));
  else if (kind == "commitid")
    out.writeCommitId(CommitId::parse(arg));
  else if (kind == "uuid") {
    Blob b = fromHex(arg);
    UUId::Bytes bytes{};
    std::memcpy(bytes.data(), b.data(), 16);
    out.writeUUId(UUId(bytes));
  } else if (kind == "string") {
    // Strings travel as hex because words() would split them at spaces; "6120620a" stands for "a
    // b" and a newline.
    Blob b = fromHex(arg);
    out.writeString(std::string(b.begin(), b.end()));
  } else if (kind == "blob")
    out.writeBlob(fromHex(arg));
  else if (kind == "uint8s")
    writeArray<uint8_t>(w, &StreamWriting::writeUInt8s, out);
  else if (kind == "uint16s")
    writeArray<uint16_t>(w, &StreamWriting::writeUInt16s, out);
  else if (kind == "uint32s")
    writeArray<uint32_t>(w, &StreamWriting::writeUInt32s, out);
  else if (kind == "uint64s")
    writeArray<uint64_t>(w, &StreamWriting::writeUInt64s, out);
  else if (kind == "int8s")
    writeArray<int8_t>(w, &StreamWriting::writeInt8s, out);
  else if (kind == "int16s")
    writeArray<int16_t>(w, &StreamWriting::writeInt16s, out);
  else if (kind == "int32s")
    writeArray<int32_t>(w, &StreamWriting::writeInt32s, out);
  else if (kind == "int64s")
    writeArray<int64_t>(w, &StreamWriting::writeInt64s, out);
  else if (kind == "floats")
    writeArray<float>(w, &StreamWriting::writeFloats, out);
  else if (kind == "doubles")
    writeArray<double>(w, &StreamWriting::writeDoubles, out);
  else
    throw std::invalid_argument("unknown op " + kind);
}

// The element count comes from the op line ("uint16s 3"), not from the stream, and the vector is
// sized before the call because op fills memory owned by the caller. A missing count throws from
// at(), and a count of 0 gives an empty result.
template <class T>
std::string readArray(const std::vector<std::string> &w, void (StreamReading::*op)(T *, uint64_t),
                      StreamReading &in) {
  std::vector<T> values(std::stoull(w.at(1)));
  (in.*op)(values.data(), values.size());
  std::string out;
  for (T v : values) {
    // A space goes before each element but the first; out.empty() can tell them apart because
    // printNumber never returns empty text.
    out += (out.empty() ? "" : " ") + printNumber(v);
  }
  return out;
}

// Reads one value and returns it in the notation writeOp takes. The kind must match what lies next
// in the stream, as each call continues where the last one stopped. The line must hold at least
// one word, or at(0) throws; run skips blank lines for this reason.
std::string readOp(StreamReading &in, const std::string &line) {
  auto w = words(line);
  const std::string &kind = w.at(0);
  if (kind == "bool")
    return in.readBool() ? "1" : "0";
  if (kind == "uint8")
    return printNumber(in.readUInt8());
  if (kind == "uint16")
    return printNumber(in.readUInt16());
  if (kind == "uint32")
    return printNumber(in.readUInt32());
  if (kind == "uint64")
    return printNumber(in.readUInt64());
  if (kind == "int8")
    return printNumber(in.readInt8());
  if (kind == "int16")
    return printNumber(in.readInt16());
  if (kind == "int32")
    return printNumber(in.readInt32());
  if (kind == "int64")
    return printNumber(in.readInt64());
  if (kind == "float")
    return printNumber(in.readFloat());
  if (kind == "double")
    return printNumber(in.readDouble());
  if (kind == "blobid")
    return in.readBlobId().hexString();
  if (kind == "commitid")
    return in.readCommitId().hexString();
  if (kind == "uuid") {
    auto id = in.readUUId();
    return toHex(id.bytes().data(), 16);
  }
  if (kind == "string") {
    auto s = in.readString();
    return toHex(reinterpret_cast<const uint8_t *>(s.data()), s.size());
  }
  if (kind == "blob") {
    auto b = in.readBlob();
    return toHex(b.data(), b.size());
  }
  if (kind == "uint8s")
    return readArray<uint8_t>(w, &StreamReading::readUInt8s, in);
  if (kind == "uint16s")
    return readArray<uint16_t>(w, &StreamReading::readUInt16s, in);
  if (kind == "uint32s")
    return readArray<uint32_t>(w, &StreamReading::readUInt32s, in);
  if (kind == "uint64s")
    return readArray<uint64_t>(w, &StreamReading::readUInt64s, in);
  if (kind == "int8s")
    return readArray<int8_t>(w, &StreamReading::readInt8s, in);
  if (kind == "int16s")
    return readArray<int16_t>(w, &StreamReading::readInt16s, in);
  if (kind == "int32s")
    return readArray<int32_t>(w, &StreamReading::readInt32s, in);
  if (kind == "int64s")
    return readArray<int64_t>(w, &StreamReading::readInt64s, in);
  if (kind == "floats")
    return readArray<float>(w, &StreamReading::readFloats, in);
  if (kind == "doubles")
    return readArray<double>(w, &StreamReading::readDoubles, in);
  throw std::invalid_argument("unknown op " + kind);
}

// Reads to the end of the input before returning, so no op runs until the caller has closed its
// side of the pipe.
std::vector<std::string> stdinLines() {
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(std::cin, line)) {
    lines.push_back(line);
  }
  return lines;
}

// Any name other than the two tested gets the token binary writer, so run passes the name of the
// codec that Codec::check returned, not the raw argument.
std::shared_ptr<StreamWriting> writerOver(const std::string &codec, std::shared_ptr<StreamRawWriting> sink) {
  if (codec == "StreamBinary")
    return StreamBinaryWriter::make(sink);
  if (codec == "StreamRaw")
    return StreamRawWriter::make(sink);
  return StreamTokenBinaryWriter::make(sink);
}

std::shared_ptr<StreamReading> readerOver(const std::string &codec,
                                          std::shared_ptr<StreamRawReading> source) {
  if (codec == "StreamBinary")
    return StreamBinaryReader::make(source);
  if (codec == "StreamRaw")
    return StreamRawReader::make(source);
  return StreamTokenBinaryReader::make(source);
}

// Arguments are fetched with at(), so a missing one throws std::out_of_range instead of reading
// past the vector.
int run(const std::vector<std::string> &args) {
  const std::string &mode = args.at(0);
  if (mode == "encode") {
    auto codec = Codec::check(args.at(1));
    Blob bytes;
    if (args.at(2) == "encoder") {
      auto encoder = codec->createEncoder();
      for (const auto &line : stdinLines()) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test; substr(8) then skips the eight characters of "reserve ".
        if (line.rfind("reserve ", 0) == 0) {
          encoder->reserve(std::stoull(line.substr(8)));
        } else {
          writeOp(*encoder, line);
        }
      }
      bytes = encoder->endEncoding();
    } else {
      auto sink = StreamWriterBlob::make();
      auto writer = writerOver(codec->name(), sink);
      for (const auto &line : stdinLines()) {
        // "reserve" is no kind that writeOp knows and would throw there, so it is passed over; the
        // same input can thus drive both the encoder and the writer.
        if (line.rfind("reserve ", 0) != 0) {
          writeOp(*writer, line);
        }
      }
      // The writer shares this sink, so the bytes are collected from the sink once all ops have
      // run.
      bytes = sink->blob();
    }
    std::cout << toHex(bytes.data(), bytes.size()) << "\n";
    return 0;
  }
  if (mode == "decode") {
    auto codec = Codec::check(args.at(1));
    auto lines = stdinLines();
    Blob bytes = fromHex(lines.empty() ? "" : lines[0]);
    std::shared_ptr<StreamReading> reader;
    if (args.at(2) == "decoder") {
      reader = codec->createDecoder(bytes);
    } else {
      reader = readerOver(codec->name(), StreamReaderBlob::make(bytes));
    }
    for (size_t i = 1; i < lines.size(); ++i) {
      if (!words(lines[i]).empty()) {
        // Flushing after each value puts the results so far in the output before the next read,
        // which may fail and end the process.
        std::cout << readOp(*reader, lines[i]) << "\n" << std::flush;
      }
    }
    return 0;
  }
  if (mode == "hash") {
    std::shared_ptr<Hashing> hashing;
    if (args.at(1) == "md5") {
      hashing = HashMD5::make();
    } else {
      hashing = HashSHA1::make();
    }
    // The hasher feeds the ops into the shared hashing object, and the digest is taken from that
    // object afterwards.
    auto hasher = StreamHasher::make(hashing);
    for (const auto &line : stdinLines()) {
      writeOp(*hasher, line);
    }
    std::cout << hashing->hexDigest() << "\n";
    return 0;
  }
  if (mode == "blobid") {
    std::cout << BlobId(BlobLayout::parse(args.at(1)), fromHex(args.size() > 2 ? args[2] : "")).hexString()
              << "\n";
    return 0;
  }
  if (mode == "blobstream") {
    Blob bytes = fromHex(args.at(2));
    // The stream is told the total size up front, before the first piece arrives.
    auto stream = BlobStream::make(UUId::create(), BlobLayout::parse(args.at(1)), bytes.size());
    uint64_t at = 0;
    // Each number is the length of the next piece and at is its offset: for five bytes, "2 3"
    // appends bytes 0-1 and then bytes 2-4.
    for (size_t i = 3; i < args.size(); ++i) {
      uint64_t n = std::stoull(args[i]);
      stream->append(bytes.data() + at, n);
      at += n;
    }
    stream->close();
    std::cout << stream->blobId().hexString() << "\n";
    return 0;
  }
  std::cerr << "unknown mode " << mode << "\n";
  return 2;
}

} // namespace

int run(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << "usage: stream_tool encode|decode|hash|blobid|blobstream ...\n";
    return 2;
  }
  try {
    return run(args);
  } catch (const Tavik::Error &e) {
    // A Tavik::Error counts as a result here: it goes to standard output with exit code 0, after
    // any values already printed, so callers must look at the text and not at the exit code.
    std::cout << "error " << e.domain << " " << e.code << " " << e.component << " " << e.message << "\n";
    return 0;
  }
}

} // namespace stream_tool

TAVIK_TOOL(stream_tool)
