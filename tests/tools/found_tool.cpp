// Drives the foundation's codecs and formatters from the command line so that
// the Python tests can hold them against Python's own base64, uuid and float
// formatting. Errors of the system are printed as "error:" + message.
#include "tavik_tool.h"

#include "Tavik_Base64.h"
#include "Tavik_Error.h"
#include "Tavik_NumericParser.h"
#include "Tavik_StringHelper.h"
#include "Tavik_UUId.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace found_tool {

namespace {

std::string readAll() {
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

std::vector<std::string> readLines() {
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(std::cin, line)) {
    lines.push_back(line);
  }
  return lines;
}

std::string hex64(uint64_t value) {
  char buffer[17];
  std::snprintf(buffer, sizeof(buffer), "%016llx", static_cast<unsigned long long>(value));
  return buffer;
}

int usage() {
  std::cerr << "usage: found_tool b64enc|b64dec|uuid-create N|uuid-lines|reals [--locale]\n";
  return 2;
}

} // namespace

int run(int argc, char **argv) {
  if (argc < 2) {
    return usage();
  }
  std::string command = argv[1];
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--locale") == 0) {
      std::setlocale(LC_ALL, ""); // take the environment's locale, as a host program may
    }
  }
  try {
    if (command == "b64enc") {
      std::cout << Tavik::Base64::encode(Tavik::StringHelper::toBlob(readAll()));
    } else if (command == "b64dec") {
      std::cout << Tavik::StringHelper::fromBlob(Tavik::Base64::decode(readAll()));
    } else if (command == "uuid-create" && argc >= 3) {
      int count = std::atoi(argv[2]);
      for (int i = 0; i < count; ++i) {
        std::cout << Tavik::UUId::create().uuidString() << "\n";
      }
    } else if (command == "uuid-lines") {
      // Each valid line as "text hash" in UUId order; each malformed one as "invalid".
      std::vector<Tavik::UUId> valid;
      size_t invalid = 0;
      for (const auto &line : readLines()) {
        if (auto uuid = Tavik::UUId::tryParse(line)) {
          valid.push_back(*uuid);
        } else {
          ++invalid;
        }
      }
      std::sort(valid.begin(), valid.end());
      for (const auto &uuid : valid) {
        std::cout << uuid.uuidString() << " " << hex64(uuid.hash()) << "\n";
      }
      for (size_t i = 0; i < invalid; ++i) {
        std::cout << "invalid\n";
      }
    } else if (command == "reals") {
      // Per line: the bits of the parsed double, str, strDigits10, and for the
      // float kind str or "-" when out of range.
      for (const auto &line : readLines()) {
        auto value = Tavik::NumericParser::tryParseDouble(line);
        if (!value) {
          std::cout << "-\n";
          continue;
        }
        uint64_t bits;
        std::memcpy(&bits, &*value, sizeof(bits));
        auto single = Tavik::NumericParser::tryParseFloat(line);
        std::cout << hex64(bits) << "\t" << Tavik::StringHelper::str(*value) << "\t"
                  << Tavik::StringHelper::strDigits10(*value) << "\t"
                  << (single ? Tavik::StringHelper::str(*single) : std::string("-")) << "\n";
      }
    } else {
      return usage();
    }
  } catch (const Tavik::Error &e) {
    std::cout << "error:" << e.message;
  }
  return 0;
}

} // namespace found_tool

TAVIK_TOOL(found_tool)
