// The remote document-database client driven from the Python tests, which
// play the server with exact frames. Errors of the system are printed as
// "error:" + the error's full text.
//
//   docdb_client_tool databases PORT       asks 127.0.0.1:PORT for its database
//                                          names; prints one a line, then "end"
//   docdb_client_tool connect PORT NAME    selects NAME; prints "connected",
//                                          the cached registry's digest and the
//                                          codec name the server gives now
#include "tavik_tool.h"

#include "Tavik_DatabaseRemote.h"
#include "Tavik_Error.h"

#include <iostream>
#include <string>

namespace docdb_client_tool {

using namespace Tavik;

int run(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: docdb_client_tool databases PORT | connect PORT NAME\n";
    return 2;
  }
  try {
    const std::string command = argv[1];
    if (command == "databases") {
      for (const auto &name : DatabaseRemote::databases("127.0.0.1", argv[2])) {
        std::cout << name << "\n";
      }
      std::cout << "end" << std::endl;
      return 0;
    }
    if (command == "connect" && argc > 3) {
      auto db = DatabaseRemote::connect(argv[3], "127.0.0.1", argv[2]);
      std::cout << "connected\n" << db->definitionsHexDigest() << "\n" << db->codecName() << std::endl;
      return 0;
    }
    std::cerr << "unknown command\n";
    return 2;
  } catch (const Error &error) {
    std::cout << "error:" << error.what() << std::endl;
    return 1;
  }
}

} // namespace docdb_client_tool

TAVIK_TOOL(docdb_client_tool)
