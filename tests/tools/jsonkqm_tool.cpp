// The JSON and BSON forms of sample KQM models (tests/cpp/kqm_json_samples.h),
// for comparison with Python's json and struct.
//
//   jsonkqm_tool encode NAME [INDENT]  the JSON text of sample NAME
//   jsonkqm_tool bson NAME             hex of its BSON
//   jsonkqm_tool decode                reads JSON text from stdin
//   jsonkqm_tool bson_decode           reads BSON bytes from stdin
//
// The two readers answer "ok <the model written back as compact JSON>",
// "error <component> <domain> <code> <message>" or "library <what()>".
#include "tavik_tool.h"

#include "../cpp/kqm_json_samples.h"

#include "Tavik_Error.h"
#include "Tavik_JsonKQMDefinitionsDecoder.h"
#include "Tavik_JsonKQMDefinitionsEncoder.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace jsonkqm_tool {

using namespace Tavik;

namespace {

int usage() {
  std::fprintf(stderr, "usage: jsonkqm_tool encode NAME [INDENT] | bson NAME | decode | bson_decode\n");
  return 2;
}

template <typename Read> void answer(Read read) {
  try {
    std::printf("ok %s\n", JsonKQMDefinitionsEncoder::json_encode(read()).c_str());
  } catch (const Error &error) {
    std::printf("error %s %s %lld %s\n", error.component.c_str(), error.domain.c_str(),
                static_cast<long long>(error.code), error.message.c_str());
  } catch (const std::exception &error) {
    std::printf("library %s\n", error.what());
  }
}

} // namespace

int run(int argc, char **argv) {
  if (argc < 2) {
    return usage();
  }
  const std::string command = argv[1];
  if ((command == "encode" || command == "bson") && argc >= 3) {
    auto samples = KQMJsonSamples::all();
    auto found = samples.find(argv[2]);
    if (found == samples.end()) {
      return usage();
    }
    auto model = found->second();
    if (command == "encode") {
      std::printf("%s\n",
                  JsonKQMDefinitionsEncoder::json_encode(model, argc > 3 ? std::stoi(argv[3]) : -1).c_str());
    } else {
      for (uint8_t byte : JsonKQMDefinitionsEncoder::bson_encode(model)) {
        std::printf("%02x", byte);
      }
      std::printf("\n");
    }
    return 0;
  }
  if (command == "decode" || command == "bson_decode") {
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (command == "decode") {
      answer([&] { return JsonKQMDefinitionsDecoder::json_decode(input); });
    } else {
      Blob blob;
      blob.assign(input.begin(), input.end());
      answer([&] { return JsonKQMDefinitionsDecoder::bson_decode(blob); });
    }
    return 0;
  }
  return usage();
}

} // namespace jsonkqm_tool

TAVIK_TOOL(jsonkqm_tool)
