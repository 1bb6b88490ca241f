// A first tour of the runtime: makes a UUID, hashes some bytes, and builds,
// prints and parses an error.

#include "Tavik_Error.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_HashMD5.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_HashSHA256.h"
#include "Tavik_UUId.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

int main() {
  using namespace Tavik;
  Error::setProcessName("demo");

  UUId id = UUId::create();
  std::cout << "uuid:      " << id.uuidString() << "  " << id.curlyBracedGuidString() << "\n";

  const std::string text = "kqtavik";
  std::vector<std::shared_ptr<Hashing>> hashers = {HashMD5::make(), HashSHA1::make(), HashSHA256::make()};
  for (auto &hasher : hashers) {
    hasher->update(text.data(), text.size());
    std::cout << hasher->name() << "('" << text << "') = " << hasher->hexDigest() << "\n";
  }

  Error error = GeneralErrors::basic("Tavik.Demo", "nothing went wrong: this is a demo");
  std::cout << "error:     " << error.what() << "\n";
  std::cout << "explained: " << error.explained() << "\n";
  auto back = Error::parse(error.what());
  std::cout << "parsed:    " << (back ? back->what() : "(not an error text)") << "\n";

  try {
    UUId::parse("not-a-uuid");
  } catch (const Error &e) {
    std::cout << "refused:   " << e.what() << "\n";
  }
  return 0;
}
