// The answering end of an RPC connection in its own process, over a test
// protocol of the return kinds and the error packet, so that the Python tests
// can build every call body with struct and uuid and parse every answer
// field by field. Errors of the system are printed as "error:" + message.
//
//   rpc_tool serve tcp|unix [PATH]  listens (127.0.0.1, port 0, or PATH); prints
//                                   "ready ADDRESS"; accepts one client and answers
//                                   its calls until it closes: ReturnPong by
//                                   ReturnVoid, ReturnBool by its negation,
//                                   ReturnString by an error (TestErrors 7, the
//                                   string as message), anything else (an unknown id's
//                                   error packet among them) by itself; prints each exchange's log line, then
//                                   "end"
#include "tavik_tool.h"

#include "../cpp/rpc_test_support.h"
#include "Tavik_Error.h"
#include "Tavik_RPCConnection.h"
#include "Tavik_RPCSideServerCall.h"
#include "Tavik_Socket.h"

#include <iostream>
#include <string>

namespace rpc_tool {

using namespace Tavik;

int run(int argc, char **argv) {
  if (argc < 3 || std::string(argv[1]) != "serve") {
    std::cerr << "usage: rpc_tool serve tcp|unix [PATH]\n";
    return 2;
  }
  try {
    const std::string family = argv[2];
    auto listener = family == "tcp" ? Socket::makePassiveInet("127.0.0.1", "0")
                                    : Socket::makePassiveLocal(argc > 3 ? argv[3] : "");
    listener->listen(1);
    std::cout << "ready " << (family == "tcp" ? listener->sockname() : std::string(argv[3])) << std::endl;
    auto connection =
        RPCConnection::make(listener->accept(), RPCTestSupport::returnProtocol("RPCToolServer"));
    while (connection->step()) {
      uint64_t size = 0;
      auto call = connection->receiveCall("Tavik.RPCToolServer", size);
      std::shared_ptr<RPCPacket> answer = call;
      if (call->packetId() == RPCPacketReturnPong::PacketId) {
        answer = RPCPacketReturnVoid::make();
      } else if (auto flag = std::dynamic_pointer_cast<RPCPacketReturnBool>(call)) {
        answer = RPCPacketReturnBool::make(!flag->value());
      } else if (auto text = std::dynamic_pointer_cast<RPCPacketReturnString>(call)) {
        answer = RPCSideServerCall::returnString([&]() -> std::string {
          throw Error::make("Tavik.RPCToolServer", "TestErrors", 7, text->value());
        });
      }
      const uint64_t sent = connection->sendReturn(answer);
      std::cout << connection->info(call, size, answer, sent) << std::endl;
    }
    std::cout << "end" << std::endl;
    return 0;
  } catch (const Error &error) {
    std::cout << "error:" << error.message << std::endl;
    return 1;
  }
}

} // namespace rpc_tool

TAVIK_TOOL(rpc_tool)
