// Binary forms of opcode lists, for comparison with Python's struct.
//
//   opcode_tool encode CODEC [OPCODE...]   hex of the list's encoding
//   opcode_tool decode CODEC HEX           one line per opcode:
//                                          "<kind> <attachment> <instance> <concept> <payload>"
//                                          or "error <component> <domain> <code> <message>"
//
// OPCODE: set:N, a Document_Set of the uint64 N; update:FIELD:N, a
// Document_Update of the uint64 N at .FIELD; remove:UUID, an XArray_Remove at
// the root. Every key is the nil key.
#include "tavik_tool.h"

#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_Path.h"
#include "Tavik_Value.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOpcodeDecoder.h"
#include "Tavik_ValueOpcodeEncoder.h"
#include "Tavik_ValueOpcodeType.h"
#include "Tavik_ValueScalar.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace opcode_tool {

using namespace Tavik;

namespace {

// Turns opcodes written as command-line words into the hex of their encoded list, or decodes such
// hex and prints each opcode as a line of text. run checks the codec name first, then either feeds
// each argument to parse and the whole list to the encoder, or passes the bytes from fromHex to
// the decoder and lets payload write the part that depends on the kind. An Error raised while
// decoding is a result and goes to stdout with status 0; a malformed argument goes to stderr with
// status 1.
Blob fromHex(const std::string &hex) {
  Blob bytes;
  // Two digits make one byte, so 00ff gives 0x00 and 0xff; the bound i + 1 leaves out a last digit
  // without a partner.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string toHex(const Blob &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

std::shared_ptr<ValueOpcode> parse(const std::string &text) {
  const ValueOpcodeKey nil{UUId(), UUId(), UUId()};
  const auto colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  // The test for npos matters: npos + 1 wraps to 0, and rest would be the whole text instead of
  // empty. For a bare set, the empty rest makes std::stoull throw.
  const std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
  if (kind == "set") {
    return ValueOpcodeDocumentSet::make(nil, ValueUInt64::make(std::stoull(rest)));
  }
  if (kind == "update") {
    // The text update:x:5 leaves x:5 as rest, with the second colon at 1, so the field is x and
    // the value 5.
    const auto second = rest.find(':');
    return ValueOpcodeDocumentUpdate::make(nil, Path::makeField(rest.substr(0, second)),
                                           ValueUInt64::make(std::stoull(rest.substr(second + 1))));
  }
  if (kind == "remove") {
    return ValueOpcodeXArrayRemove::make(nil, Path::make(), UUId::parse(rest));
  }
  throw std::runtime_error("unknown opcode " + text);
}

std::string payload(const ValueOpcode &opcode) {
  // Each static_cast relies on its case label having settled the class; a kind without a case of
  // its own prints as a dash.
  switch (opcode.type()) {
  case ValueOpcodeType::Document_Set:
    return static_cast<const ValueOpcodeDocumentSet &>(opcode).value()->description();
  case ValueOpcodeType::Document_Update: {
    const auto &update = static_cast<const ValueOpcodeDocumentUpdate &>(opcode);
    return update.path()->representation() + " " + update.value()->description();
  }
  case ValueOpcodeType::XArray_Remove: {
    const auto &remove = static_cast<const ValueOpcodeXArrayRemove &>(opcode);
    return remove.path()->representation() + " " + remove.position().uuidString();
  }
  default: return "-";
  }
}

} // namespace

int run(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: opcode_tool encode|decode CODEC ...\n");
    return 2;
  }
  const std::string command = argv[1];
  try {
    auto codec = Codec::check(argv[2]);
    if (command == "encode") {
      ValueOpcodes opcodes;
      for (int i = 3; i < argc; ++i) {
        opcodes.push_back(parse(argv[i]));
      }
      std::printf("%s\n", toHex(ValueOpcodeEncoder::encode(opcodes, codec)).c_str());
      return 0;
    }
    if (command == "decode" && argc == 4) {
      try {
        // The list is decoded completely before the first line is printed, so an Error from the
        // decoder leaves no partial output.
        for (const auto &opcode : ValueOpcodeDecoder::decode(fromHex(argv[3]), codec, Definitions::make())) {
          const ValueOpcodeKey &key = opcode->key();
          std::printf("%s %s %s %s %s\n", StringHelper::str(opcode->type()).c_str(),
                      key.attachmentRuntimeId().uuidString().c_str(), key.instanceId().uuidString().c_str(),
                      key.conceptRuntimeId().uuidString().c_str(), payload(*opcode).c_str());
        }
      } catch (const Error &error) {
        std::printf("error %s %s %lld %s\n", error.component.c_str(), error.domain.c_str(),
                    static_cast<long long>(error.code), error.message.c_str());
      }
      return 0;
    }
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "unknown command %s\n", command.c_str());
  return 2;
}

} // namespace opcode_tool

TAVIK_TOOL(opcode_tool)
