// A commit database server in its own process, for the Python tests that play
// raw peers and for clients in other processes.
//
//   commitdb_server_tool create FILE            creates a commit database file
//   commitdb_server_tool serve FILE tcp [LEVEL]  serves FILE on 127.0.0.1, port 0
//   commitdb_server_tool serve FILE unix PATH [LEVEL]
//                                               serves FILE on a Unix socket at PATH
//
// serve logs "Waiting at ...", prints "ready ADDRESS", then every log line of LEVEL (default 0) or
// above as "TAG:message" (LoggerConsole), steps until it is sent SIGTERM or
// SIGINT, finishes and prints "end". Errors of the system are printed as
// "error:" + their text, with exit status 1.
#include "tavik_tool.h"

#include "Tavik_Cancelation.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseServer.h"
#include "Tavik_Error.h"
#include "Tavik_Logging.h"
#include "Tavik_Socket.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>

namespace commitdb_server_tool {

using namespace Tavik;

namespace {

std::atomic<bool> commitdbServerToolStop{false};

void commitdbServerToolOnSignal(int) { commitdbServerToolStop = true; }

} // namespace

int run(int argc, char **argv) {
  const std::string usage =
      "usage: commitdb_server_tool create FILE | serve FILE tcp [LEVEL] | serve FILE unix "
      "PATH [LEVEL]\n";
  if (argc < 3) {
    std::cerr << usage;
    return 2;
  }
  const std::string command = argv[1];
  try {
    if (command == "create" && argc == 3) {
      CommitDatabase::create(argv[2], "served by commitdb_server_tool");
      std::cout << "created" << std::endl;
      return 0;
    }
    if (command != "serve" || argc < 4) {
      std::cerr << usage;
      return 2;
    }
    const std::string family = argv[3];
    const bool local = family == "unix";
    if (local && argc < 5) {
      std::cerr << usage;
      return 2;
    }
    const int levelArgument = local ? 5 : 4;
    const int level = argc > levelArgument ? std::stoi(argv[levelArgument]) : 0;
    auto listener = local ? Socket::makePassiveLocal(argv[4]) : Socket::makePassiveInet("127.0.0.1", "0");
    auto cancelation = Cancelation::make();
    auto server = CommitDatabaseServer::make(argv[2], listener,
                                             LoggerConsole::make(static_cast<uint8_t>(level)), cancelation);
    std::signal(SIGTERM, commitdbServerToolOnSignal);
    std::signal(SIGINT, commitdbServerToolOnSignal);
    server->start();
    std::cout << "ready " << (local ? std::string(argv[4]) : listener->sockname()) << std::endl;
    while (!commitdbServerToolStop) {
      server->step(1);
    }
    cancelation->cancel();
    server->finish();
    std::cout << "end" << std::endl;
    return 0;
  } catch (const Error &error) {
    std::cout << "error:" << error.what() << std::endl;
    return 1;
  }
}

} // namespace commitdb_server_tool

TAVIK_TOOL(commitdb_server_tool)
