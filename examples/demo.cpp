// A first tour of the runtime: makes a UUID, hashes some bytes, builds a typed
// value, carries it through a codec and back, and builds, prints and parses
// an error.

#include "Tavik_Codec.h"
#include "Tavik_Error.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_HashMD5.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_HashSHA256.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeVector.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVector.h"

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

  auto type = TypeVector::make(TypeDouble::Instance());
  auto codec = Codec::check(Codec::StreamBinary);
  auto vector = ValueVector::make(type, true, codec);
  for (double x : {1.5, -0.0, 1e-07}) {
    vector->append(ValueDouble::make(x));
  }
  Blob bytes = ValueEncoder::encode(vector, codec);
  auto back = ValueDecoder::decode(bytes, codec, type, nullptr, true);
  std::cout << "type:      " << type->representation() << " id " << type->runtimeId.uuidString() << "\n";
  std::cout << "value:     " << vector->representation() << " -> " << bytes.size() << " bytes "
            << codec->name() << ", read back " << back->representation()
            << (back->equal(vector) ? " (equal)" : " (DIFFERENT)") << "\n";

  Error error = GeneralErrors::basic("Tavik.Demo", "nothing went wrong: this is a demo");
  std::cout << "error:     " << error.what() << "\n";
  std::cout << "explained: " << error.explained() << "\n";
  auto parsed = Error::parse(error.what());
  std::cout << "parsed:    " << (parsed ? parsed->what() : "(not an error text)") << "\n";

  try {
    UUId::parse("not-a-uuid");
  } catch (const Error &e) {
    std::cout << "refused:   " << e.what() << "\n";
  }
  return 0;
}
