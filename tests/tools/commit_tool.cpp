// Computes commit ids so that the Python tests can hold them against hashlib
// and struct. Ids are given and printed as 40 hexadecimal digits, opcode data
// as hexadecimal bytes ("-" for none).
//
//   commit_tool id CODEC PARENT TIMESTAMP LABEL TYPE TARGET DATA
//       the id of that stored commit (TYPE is 0 to 3)
//   commit_tool new disable|enable|merge PARENT LABEL TARGET
//       a new commit: "id timestamp" with the time stamp printed exactly
//   commit_tool mutations PARENT LABEL
//       a new Mutations commit of two fixed opcodes: "id timestamp opcodes"
#include "tavik_tool.h"

#include "Tavik_Codec.h"
#include "Tavik_Commit.h"
#include "Tavik_Error.h"
#include "Tavik_Path.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueProgram.h"
#include "Tavik_ValueScalar.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace commit_tool {

using namespace Tavik;

namespace {

int usage() {
  std::cerr << "usage: commit_tool id CODEC PARENT TIMESTAMP LABEL TYPE TARGET DATA"
               " | new disable|enable|merge PARENT LABEL TARGET\n";
  return 2;
}

Blob fromHex(const std::string &text) {
  Blob blob;
  if (text == "-") {
    return blob;
  }
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    blob.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return blob;
}

std::string toHex(const Blob &blob) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : blob) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text.empty() ? "-" : text;
}

std::string exact(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

} // namespace

int run(int argc, char **argv) {
  if (argc < 2) {
    return usage();
  }
  const std::string mode = argv[1];
  try {
    if (mode == "id" && argc == 9) {
      auto codec = Codec::check(argv[2]);
      auto header =
          CommitHeader::make(CommitId::Invalid(), CommitId::parse(argv[3]), std::strtod(argv[4], nullptr),
                             argv[5], static_cast<CommitType>(std::atoi(argv[6])), CommitId::parse(argv[7]));
      std::cout << Commit::commitId(CommitData::make(header, fromHex(argv[8])), codec).hexString() << "\n";
      return 0;
    }
    if (mode == "new" && argc == 6) {
      const std::string kind = argv[2];
      auto codec = Codec::check("StreamBinary");
      auto factory = kind == "disable"  ? Commit::makeDisable
                     : kind == "enable" ? Commit::makeEnable
                     : kind == "merge"  ? Commit::makeMerge
                                        : nullptr;
      if (factory == nullptr) {
        return usage();
      }
      auto commit = factory(CommitId::parse(argv[3]), argv[4], CommitId::parse(argv[5]), codec);
      std::cout << commit->header()->commitId().hexString() << " " << exact(commit->header()->timestamp())
                << "\n";
      return 0;
    }
    if (mode == "mutations" && argc == 4) {
      const ValueOpcodeKey key(UUId::parse("11111111-1111-4111-8111-111111111111"),
                               UUId::parse("22222222-2222-4222-8222-222222222222"),
                               UUId::parse("33333333-3333-4333-8333-333333333333"));
      auto program = ValueProgram::make(
          {ValueOpcodeDocumentUpdate::make(key, Path::makeField("f"), ValueInt32::make(4)),
           ValueOpcodeXArrayRemove::make(key, Path::makeField("xa"),
                                         UUId::parse("44444444-4444-4444-8444-444444444444"))});
      Blob opcodes;
      auto commit = Commit::makeMutations(CommitId::parse(argv[2]), argv[3], program,
                                          Codec::check("StreamBinary"), opcodes);
      std::cout << commit->header()->commitId().hexString() << " " << exact(commit->header()->timestamp())
                << " " << toHex(opcodes) << "\n";
      return 0;
    }
  } catch (const Error &error) {
    std::cout << "error:" << error.code << ":" << error.message << "\n";
    return 0;
  }
  return usage();
}

} // namespace commit_tool

TAVIK_TOOL(commit_tool)
