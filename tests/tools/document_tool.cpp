// Node ids of document trees, for comparison with Python's hashlib.
//
//   document_tool nodeid [STEP...]   the path's "StreamBinary" form in hex, then
//                                     the node id of that path
//
// STEP: unwrap, index:N, field:NAME, element:N.
#include "tavik_tool.h"

#include "Tavik_DocumentNode.h"
#include "Tavik_Error.h"
#include "Tavik_Path.h"
#include "Tavik_PathEncoder.h"
#include "Tavik_StreamBinaryCodec.h"

#include <iostream>
#include <string>
#include <vector>

namespace document_tool {

using namespace Tavik;

// Builds one path from the steps in the order given, then prints two lines derived from that same
// path, so a caller can hold one against the other. With no steps the path stays as Path::make()
// returns it.
int run(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] != "nodeid") {
    std::cerr << "usage: document_tool nodeid [STEP...]\n";
    return 2;
  }
  try {
    std::shared_ptr<Path> path = Path::make();
    // Starts at 1 because args[0] is the mode word.
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string &step = args[i];
      // Only the first colon separates: "field:a:b" gives the kind "field" and the operand "a:b".
      // Without a colon, find returns npos and substr takes the whole step, as "unwrap" needs.
      const std::string kind = step.substr(0, step.find(':'));
      const std::string operand = step.find(':') == std::string::npos ? "" : step.substr(step.find(':') + 1);
      if (kind == "unwrap") {
        path->unwrap();
      } else if (kind == "index") {
        path->index(std::stoull(operand));
      } else if (kind == "field") {
        path->field(operand);
      } else if (kind == "element") {
        path->element(std::stoull(operand));
      } else {
        std::cerr << "unknown step " << step << "\n";
        // Leaves before anything is written to stdout.
        return 2;
      }
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : PathEncoder::encode(path, StreamBinaryCodec::Instance())) {
      hex += digits[b >> 4];
      hex += digits[b & 15];
    }
    std::cout << hex << "\n" << DocumentNode::uuidOf(path).uuidString() << "\n";
  } catch (const Tavik::Error &e) {
    // The error goes to stdout and the exit code stays 0, so a test reads it as an ordinary
    // result.
    std::cout << "error " << e.domain << " " << e.code << " " << e.component << " " << e.message << "\n";
  }
  return 0;
}

} // namespace document_tool

TAVIK_TOOL(document_tool)
