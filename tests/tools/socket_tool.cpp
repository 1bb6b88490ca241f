// The other end of the socket, framing and shared-memory tests, in its own
// process. Python's socket and struct modules check every byte it sends or
// echoes. Errors of the system are printed as "error:" + message (exit 1).
//
//   socket_tool echo tcp|unix [PATH]  listens (127.0.0.1, port 0, or PATH); prints
//                                     "ready ADDRESS"; accepts one client and echoes
//                                     each whole frame; at the end prints "frames N",
//                                     "end STATE", "step BOOL" and "held CAPACITY"
//   socket_tool send tcp PORT|unix PATH HEX...  connects and sends one frame per HEX body
//   socket_tool connect HOST SERVICE TIMEOUT    connects; prints "name NAME"
//   socket_tool shm NAME SIZE OFFSET HEX        creates a region, writes HEX at OFFSET
//   socket_tool sem-wait NAME                   creates, prints "waiting", waits, unlinks,
//                                               prints "done"
//   socket_tool sem-post NAME                   opens and posts once
#include "tavik_tool.h"

#include "Tavik_Error.h"
#include "Tavik_RPCMessageReader.h"
#include "Tavik_RPCMessageWriter.h"
#include "Tavik_Semaphore.h"
#include "Tavik_SharedMemory.h"
#include "Tavik_Socket.h"

#include <cstring>
#include <iostream>
#include <string>

namespace socket_tool {

using namespace Tavik;

namespace {

int usage() {
  std::cerr << "usage: socket_tool echo|send|connect|shm|sem-wait|sem-post ...\n";
  return 2;
}

Blob fromHex(const std::string &hex) {
  Blob blob;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    blob.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return blob;
}

const char *stateName(RPCMessageReader::State state) {
  switch (state) {
  case RPCMessageReader::State::Header: return "Header";
  case RPCMessageReader::State::Data: return "Data";
  case RPCMessageReader::State::Complete: return "Complete";
  case RPCMessageReader::State::Closed: return "Closed";
  }
  return "?";
}

int echo(int argc, char **argv) {
  const std::string family = argv[2];
  std::shared_ptr<Socket> listener;
  std::string address;
  if (family == "tcp") {
    listener = Socket::makePassiveInet("127.0.0.1", "0");
    address = listener->sockname();
  } else if (family == "unix" && argc == 4) {
    listener = Socket::makePassiveLocal(argv[3]);
    address = argv[3];
  } else {
    return usage();
  }
  listener->listen(1);
  std::cout << "ready " << address << std::endl;
  auto socket = listener->accept();
  auto reader = RPCMessageReader::make(socket);
  auto writer = RPCMessageWriter::make(socket);
  int frames = 0;
  try {
    for (;;) {
      while (reader->step()) {
      }
      if (reader->state() != RPCMessageReader::State::Complete) {
        break;
      }
      writer->send(reader->blob());
      ++frames;
    }
  } catch (const Error &error) {
    std::cout << "frames " << frames << "\n";
    std::cout << "error:" << error.message << std::endl;
    return 1;
  }
  std::cout << "frames " << frames << "\n";
  std::cout << "end " << stateName(reader->state()) << "\n";
  std::cout << "step " << (reader->step() ? "true" : "false") << "\n";
  std::cout << "held " << reader->blob().capacity() << std::endl;
  return 0;
}

int send(int argc, char **argv) {
  const std::string family = argv[2];
  auto socket =
      family == "tcp" ? Socket::makeActiveInet("127.0.0.1", argv[3], 2) : Socket::makeActiveLocal(argv[3]);
  socket->setNoSigPipe(true);
  auto writer = RPCMessageWriter::make(socket);
  for (int i = 4; i < argc; ++i) {
    writer->send(fromHex(argv[i]));
  }
  return 0;
}

} // namespace

int run(int argc, char **argv) {
  if (argc < 3) {
    return usage();
  }
  const std::string mode = argv[1];
  try {
    if (mode == "echo") {
      return echo(argc, argv);
    }
    if (mode == "send" && argc >= 4) {
      return send(argc, argv);
    }
    if (mode == "connect" && argc == 5) {
      auto socket = Socket::makeActiveInet(argv[2], argv[3], std::stoi(argv[4]));
      std::cout << "name " << socket->name() << std::endl;
      return 0;
    }
    if (mode == "shm" && argc == 6) {
      auto region = SharedMemory::create(argv[2], std::stoull(argv[3]));
      const Blob bytes = fromHex(argv[5]);
      std::memcpy(region->address() + std::stoull(argv[4]), bytes.data(), bytes.size());
      return 0;
    }
    if (mode == "sem-wait") {
      auto semaphore = Semaphore::create(argv[2]);
      std::cout << "waiting" << std::endl;
      semaphore->wait();
      Semaphore::unlink(argv[2]);
      std::cout << "done" << std::endl;
      return 0;
    }
    if (mode == "sem-post") {
      return Semaphore::open(argv[2])->post() ? 0 : 1;
    }
  } catch (const Error &error) {
    std::cout << "error:" << error.message << std::endl;
    return 1;
  }
  return usage();
}

} // namespace socket_tool

TAVIK_TOOL(socket_tool)
