// Connects to a remote service as ServiceRemote::connect does, with an empty
// registry, so that the Python tests can play the service with plain sockets
// and check every byte the client sends.
//
//   service_client_tool connect tcp HOST PORT | connect unix PATH
//       prints "connected F A" (the counts of function and attachment-function
//       pools) and "closed" when the connection is closed afterwards, or
//       "error:" + the error's whole text and "closed" or "open".
#include "tavik_tool.h"

#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_ServiceRemote.h"

#include <iostream>
#include <string>

namespace service_client_tool {

using namespace Tavik;

int run(int argc, char **argv) {
  if (argc < 4 || std::string(argv[1]) != "connect" || (std::string(argv[2]) == "tcp" && argc < 5)) {
    std::cerr << "usage: service_client_tool connect tcp HOST PORT | connect unix PATH\n";
    return 2;
  }
  try {
    auto definitions = Definitions::make();
    auto service = std::string(argv[2]) == "tcp"
                       ? ServiceRemote::connect(argv[3], argv[4], definitions)
                       : ServiceRemote::connect(std::filesystem::path(argv[3]), definitions);
    std::cout << "connected " << service->functionPools().size() << " "
              << service->attachmentFunctionPools().size() << std::endl;
    service->close();
    std::cout << (service->isClosed() ? "closed" : "open") << std::endl;
    return 0;
  } catch (const Error &error) {
    std::cout << "error:" << error.what() << std::endl;
    return 1;
  }
}

} // namespace service_client_tool

TAVIK_TOOL(service_client_tool)
