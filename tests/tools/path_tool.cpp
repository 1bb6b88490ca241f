// Binary forms of paths, for comparison with Python's struct.
//
//   path_tool encode CODEC [STEP...]   hex of the path's encoding
//   path_tool decode CODEC HEX         "ok <hex written back> <text>"
//                                      or "error <domain> <code> <message>"
//
// STEP: unwrap, index:N, key:TEXT, ukey:N (a uint64 key), position:UUID,
// field:NAME, entry:TEXT, element:N.
#include "tavik_tool.h"

#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_Path.h"
#include "Tavik_PathDecoder.h"
#include "Tavik_PathEncoder.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace path_tool {

using namespace Tavik;

namespace {

// Builds a path from command-line steps and prints its encoding as hex, or decodes hex and prints
// the path twice, as hex and as text. run applies step to one shared path, argument by argument,
// so their order is the order in the path. An Error from decoding is printed to stdout with status
// 0, while an unknown step or a malformed number goes to stderr with status 1.
Blob fromHex(const std::string &hex) {
  Blob bytes;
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

void step(const std::shared_ptr<Path> &path, const std::string &text) {
  const auto colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  // The split is at the first colon, so key:a:b has the argument a:b; a step without a colon gets
  // an empty one.
  const std::string arg = colon == std::string::npos ? "" : text.substr(colon + 1);
  if (kind == "unwrap") {
    path->unwrap();
  } else if (kind == "index") {
    path->index(std::stoull(arg));
  } else if (kind == "key") {
    // The text is passed as a string here, while ukey wraps its number in a ValueUInt64, so key:5
    // and ukey:5 are different keys.
    path->key(arg);
  } else if (kind == "ukey") {
    path->key(ValueUInt64::make(std::stoull(arg)));
  } else if (kind == "position") {
    path->position(UUId::parse(arg));
  } else if (kind == "field") {
    path->field(arg);
  } else if (kind == "entry") {
    path->entry(ValueString::make(arg));
  } else if (kind == "element") {
    path->element(std::stoull(arg));
  } else {
    throw std::runtime_error("unknown step " + text);
  }
}

} // namespace

int run(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: path_tool encode|decode CODEC ...\n");
    return 2;
  }
  const std::string command = argv[1];
  try {
    auto codec = Codec::check(argv[2]);
    if (command == "encode") {
      auto path = Path::make();
      for (int i = 3; i < argc; ++i) {
        step(path, argv[i]);
      }
      std::printf("%s\n", toHex(PathEncoder::encode(path, codec)).c_str());
      return 0;
    }
    if (command == "decode" && argc == 4) {
      try {
        auto path = PathDecoder::decode(fromHex(argv[3]), codec, Definitions::make());
        // Encoding the decoded path again with the same codec lets the caller compare this hex
        // with its input. Both texts are made before printf runs, so an Error here gives an error
        // line and no half-written ok.
        std::printf("ok %s %s\n", toHex(PathEncoder::encode(path, codec)).c_str(),
                    path->representation().c_str());
      } catch (const Error &error) {
        std::printf("error %s %lld %s\n", error.domain.c_str(), static_cast<long long>(error.code),
                    error.message.c_str());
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

} // namespace path_tool

TAVIK_TOOL(path_tool)
