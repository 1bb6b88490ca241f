// The test server of "RemoteDatabasing" (tests/cpp/docdb_test_server.h) as a
// program of its own, for the Python tests.
//
//   docdb_server_tool tcp|unix SOCKET_PATH DIR [NAME...]
//     listens on 127.0.0.1 with an ephemeral port (tcp; SOCKET_PATH unused,
//     pass "-") or on SOCKET_PATH (unix); offers DIR/NAME.db for each NAME, in
//     the order given (a file that does not exist is created, documented
//     "served NAME"); prints "ready PORT-OR-PATH"; exits when its standard
//     input closes.
#include "tavik_tool.h"

#include "../cpp/docdb_test_server.h"
#include "Tavik_DatabaseSQLite.h"
#include "Tavik_Error.h"
#include "Tavik_Socket.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

namespace docdb_server_tool {

using namespace Tavik;

int run(int argc, char **argv) {
  if (argc < 4) {
    std::cerr << "usage: docdb_server_tool tcp|unix SOCKET_PATH DIR [NAME...]\n";
    return 2;
  }
  try {
    const std::string family = argv[1];
    Tavik::DocDBTestServer::Offer offer;
    offer.dir = argv[3];
    for (int i = 4; i < argc; ++i) {
      offer.names.push_back(argv[i]);
      const auto file = offer.dir / (std::string(argv[i]) + ".db");
      if (!std::filesystem::exists(file)) {
        DatabaseSQLite::create(file, std::string("served ") + argv[i]);
      }
    }
    auto listener =
        family == "tcp" ? Socket::makePassiveInet("127.0.0.1", "0") : Socket::makePassiveLocal(argv[2]);
    listener->listen(16);
    const std::string address = listener->sockname();
    std::cout << "ready " << (family == "tcp" ? address.substr(address.rfind(':') + 1) : address)
              << std::endl;
    // The test that started this process ends it by closing its input.
    std::thread([] {
      char c;
      while (::read(0, &c, 1) > 0) {
      }
      std::_Exit(0);
    }).detach();
    Tavik::DocDBTestServer::serve(listener, offer);
  } catch (const Error &error) {
    std::cout << "error:" << error.message << std::endl;
    return 1;
  }
  return 0;
}

} // namespace docdb_server_tool

TAVIK_TOOL(docdb_server_tool)
