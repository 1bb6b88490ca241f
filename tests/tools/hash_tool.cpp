// Digests of stdin through the Hashing interface, for comparison with
// Python's hashlib and zlib.
//
//   hash_tool digest [split]  one line "name hex" per algorithm; with split,
//                             the input goes in as two updates cut there
//   hash_tool splits          "name k hex" for every cut k of the input into
//                             two updates, 0 to the input's length
//   hash_tool prefixes        "name n hex" after each of the input's bytes
//                             fed one at a time to one hasher (n = 0 first)
//   hash_tool time name reps  hashes the input reps times, each time a new
//                             message; prints the seconds taken and the hex
#include "tavik_tool.h"

#include "Tavik_HashCRC32.h"
#include "Tavik_HashMD5.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_HashSHA256.h"
#include "Tavik_HashSHA3.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace hash_tool {

namespace {

const char *const allNames[] = {"crc32",    "md5",      "sha1",     "sha256",
                                "sha3_224", "sha3_256", "sha3_384", "sha3_512"};

std::shared_ptr<Tavik::Hashing> makeHasher(const std::string &name) {
  if (name == "crc32")
    return Tavik::HashCRC32::make();
  if (name == "md5")
    return Tavik::HashMD5::make();
  if (name == "sha1")
    return Tavik::HashSHA1::make();
  if (name == "sha256")
    return Tavik::HashSHA256::make();
  if (name == "sha3_224")
    return Tavik::HashSHA3::make(Tavik::HashSHA3::Bits224);
  if (name == "sha3_256")
    return Tavik::HashSHA3::make(Tavik::HashSHA3::Bits256);
  if (name == "sha3_384")
    return Tavik::HashSHA3::make(Tavik::HashSHA3::Bits384);
  if (name == "sha3_512")
    return Tavik::HashSHA3::make(Tavik::HashSHA3::Bits512);
  return nullptr;
}

std::vector<uint8_t> readStdin() {
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), stdin)) > 0) {
    data.insert(data.end(), chunk, chunk + n);
  }
  return data;
}

int usage() {
  std::fprintf(stderr, "usage: hash_tool digest [split] | splits | prefixes | time name reps\n");
  return 2;
}

} // namespace

int run(int argc, char **argv) {
  if (argc < 2)
    return usage();
  const std::string mode = argv[1];
  const std::vector<uint8_t> data = readStdin();
  const uint8_t *bytes = data.data();
  const std::size_t size = data.size();

  if (mode == "digest") {
    const std::size_t split = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : size;
    if (split > size)
      return usage();
    for (const char *name : allNames) {
      auto h = makeHasher(name);
      h->update(bytes, split);
      h->update(bytes + split, size - split);
      std::printf("%s %s\n", name, h->hexDigest().c_str());
    }
    return 0;
  }
  if (mode == "splits") {
    for (const char *name : allNames) {
      auto h = makeHasher(name);
      for (std::size_t k = 0; k <= size; ++k) {
        h->reset();
        h->update(bytes, k);
        h->update(bytes + k, size - k);
        std::printf("%s %zu %s\n", name, k, h->hexDigest().c_str());
      }
    }
    return 0;
  }
  if (mode == "prefixes") {
    for (const char *name : allNames) {
      auto h = makeHasher(name);
      std::printf("%s 0 %s\n", name, h->hexDigest().c_str());
      for (std::size_t n = 0; n < size; ++n) {
        h->update(bytes + n, 1);
        std::printf("%s %zu %s\n", name, n + 1, h->hexDigest().c_str());
      }
    }
    return 0;
  }
  if (mode == "time" && argc == 4) {
    auto h = makeHasher(argv[2]);
    const long reps = std::strtol(argv[3], nullptr, 10);
    if (!h || reps < 1)
      return usage();
    std::string hex;
    const auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < reps; ++r) {
      h->reset();
      h->update(bytes, size);
      hex = h->hexDigest();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%.9f %s\n", elapsed.count(), hex.c_str());
    return 0;
  }
  return usage();
}

} // namespace hash_tool

TAVIK_TOOL(hash_tool)
