// Computes commit ids so that the Python tests can hold them against hashlib
// and struct. Ids are given and printed as 40 hexadecimal digits, opcode data
// as hexadecimal bytes ("-" for none).
//
//   commit_tool id CODEC PARENT TIMESTAMP LABEL TYPE TARGET DATA
//       the id of that stored commit (TYPE is 0 to 3)
//   commit_tool new disable|enable|merge PARENT LABEL TARGET
//       a new commit: "id timestamp" with the time stamp printed exactly
#include "Tavik_Codec.h"
#include "Tavik_Commit.h"
#include "Tavik_Error.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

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

} // namespace

int main(int argc, char **argv) {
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
      char timestamp[64];
      std::snprintf(timestamp, sizeof(timestamp), "%.17g", commit->header()->timestamp());
      std::cout << commit->header()->commitId().hexString() << " " << timestamp << "\n";
      return 0;
    }
  } catch (const Error &error) {
    std::cout << "error:" << error.code << ":" << error.message << "\n";
    return 0;
  }
  return usage();
}
