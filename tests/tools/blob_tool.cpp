// Drives blob encoders, views and packs from the command line so that the
// Python tests can hold their bytes against Python's struct and hashlib.
//
//   blob_tool encode <layout> <element>...   an element is its components in
//                                             decimal, comma-separated; prints hex
//   blob_tool view <layout> <hex>            prints the count, the data count, then
//                                             one element representation per line
//   blob_tool pack <name>:<layout>:<count>... prints the pack's bytes as hex
//   blob_tool readpack <hex>                  one line per region: name, layout,
//                                             count, data count, offset, byte count
//
// A failure of the system prints "error <domain> <code> <component> <message>".
#include "tavik_tool.h"

#include "Tavik_BlobEncoder.h"
#include "Tavik_BlobEncoderLayout.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobPack.h"
#include "Tavik_BlobPackDescriptor.h"
#include "Tavik_BlobView.h"
#include "Tavik_Error.h"
#include "Tavik_TypeVec.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVec.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace blob_tool {

namespace {

using namespace Tavik;

// Writes the high half of each byte first, in lower case as Python's hex() does: 0xAF gives index
// 10, "a", then index 15, "f".
std::string toHex(const Blob &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Reads two digits per byte, so "0aff" becomes 10 and 255. The bound i + 1 < size keeps substr on
// whole pairs: a single digit left at the end is ignored, and an empty string gives an empty blob.
Blob fromHex(const std::string &hex) {
  Blob out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Makes the value whose kind matches the layout's element type. The narrow integers are parsed
// wide and then cast, so a number out of range wraps instead of failing: "300" as UInt8 becomes
// 300 - 256 = 44.
std::shared_ptr<Value> scalar(TypeCode code, const std::string &text) {
  switch (code) {
  case TypeCode::UInt8: return ValueUInt8::make(static_cast<uint8_t>(std::stoull(text)));
  case TypeCode::UInt16: return ValueUInt16::make(static_cast<uint16_t>(std::stoull(text)));
  case TypeCode::UInt32: return ValueUInt32::make(static_cast<uint32_t>(std::stoull(text)));
  case TypeCode::UInt64: return ValueUInt64::make(std::stoull(text));
  case TypeCode::Int8: return ValueInt8::make(static_cast<int8_t>(std::stoll(text)));
  case TypeCode::Int16: return ValueInt16::make(static_cast<int16_t>(std::stoll(text)));
  case TypeCode::Int32: return ValueInt32::make(static_cast<int32_t>(std::stoll(text)));
  case TypeCode::Int64: return ValueInt64::make(std::stoll(text));
  case TypeCode::Float: return ValueFloat::make(std::stof(text));
  case TypeCode::Double: return ValueDouble::make(std::stod(text));
  default: throw std::runtime_error("not a numeric kind");
  }
}

// An empty part is kept at the start or in the middle but not after a final separator: ",2" gives
// "" and "2", while "1,2," gives just "1" and "2". An empty text gives no parts.
std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) {
    parts.push_back(part);
  }
  return parts;
}

// Needs at least one argument, since args[0] is read at once; the run below checks that first.
int run(const std::vector<std::string> &args) {
  const std::string &command = args[0];
  if (command == "encode" && args.size() >= 2) {
    auto encoder = BlobEncoder::make(BlobLayout::parse(args[1]));
    auto layout = encoder->encoderLayout();
    const TypeCode code = layout->elementType()->typeCode;
    for (size_t i = 2; i < args.size(); ++i) {
      std::vector<std::string> parts = split(args[i], ',');
      // A single number for a one-component layout is written as a plain scalar; everything else
      // goes through a vec.
      if (layout->blobLayout().components() == 1 && parts.size() == 1) {
        encoder->write(scalar(code, parts[0]));
        continue;
      }
      // The vec is sized by the argument, not by the layout, so a wrong number of components
      // reaches the encoder as given. With a three-component layout, "1,2" is written as a vec of
      // two.
      auto vec = ValueVec::make(TypeVec::make(layout->elementType(), parts.size()));
      for (size_t j = 0; j < parts.size(); ++j) {
        vec->set(j, scalar(code, parts[j]));
      }
      encoder->write(vec);
    }
    std::cout << toHex(encoder->endEncoding()->value) << "\n";
    return 0;
  }
  if (command == "view" && args.size() == 3) {
    auto view = BlobView::make(BlobLayout::parse(args[1]), ValueBlob::make(fromHex(args[2])));
    std::cout << view->count() << "\n" << view->dataCount() << "\n";
    for (uint64_t i = 0; i < view->count(); ++i) {
      std::cout << view->at(i)->representation() << "\n";
    }
    return 0;
  }
  if (command == "pack") {
    auto descriptor = BlobPackDescriptor::make();
    // The layout and count of a region are read with at(), which throws when a part is missing
    // instead of reading past the vector.
    for (size_t i = 1; i < args.size(); ++i) {
      std::vector<std::string> parts = split(args[i], ':');
      descriptor->addRegion(parts.at(0), BlobLayout::parse(parts.at(1)), std::stoull(parts.at(2)));
    }
    // No region is filled in between, so the bytes printed are those of a pack fresh from its
    // descriptor.
    std::cout << toHex(BlobPack::make(descriptor)->blob()->value) << "\n";
    return 0;
  }
  if (command == "readpack" && args.size() <= 2) {
    // Without a hex argument the pack is read from zero bytes, which lets a test try empty input
    // without passing an empty argument.
    auto pack = BlobPack::make(ValueBlob::make(fromHex(args.size() == 2 ? args[1] : "")));
    for (const auto &region : pack->regions()) {
      std::cout << region->name() << " " << region->blobLayout().representation() << " " << region->count()
                << " " << region->dataCount() << " " << region->offset() << " " << region->byteCount()
                << "\n";
    }
    return 0;
  }
  // A known command with the wrong number of arguments ends here too, such as view without its
  // hex.
  std::cerr << "unknown command " << command << "\n";
  return 2;
}

} // namespace

// Drops the program name, so that args[0] is the command. The call with a vector picks the
// overload above.
int run(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << "usage: blob_tool encode|view|pack|readpack ...\n";
    return 2;
  }
  try {
    return run(args);
  } catch (const Tavik::Error &e) {
    // The error goes to standard output with status 0, so a test reads an expected failure like
    // any other result; status 2 is kept for wrong usage.
    std::cout << "error " << e.domain << " " << e.code << " " << e.component << " " << e.message << "\n";
    return 0;
  }
}

} // namespace blob_tool

TAVIK_TOOL(blob_tool)
