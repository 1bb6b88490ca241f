// Makes and reads database files through the SQLite layer so that the Python
// tests can inspect them with the sqlite3 command-line tool, in its own
// process. Errors of the system are printed as "error:" + code + ":" + message.
//
//   sqlite_tool metadata PATH [DOCUMENTATION]  a new file with the six metadata rows
//   sqlite_tool read PATH                      the rows decoded, one "name=value" a line
//   sqlite_tool options                        MAX_LENGTH and maxLength of the library
#include "tavik_tool.h"

#include "Tavik_Codec.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteHelper.h"
#include "Tavik_SQLiteTableMetadata.h"
#include "Tavik_StreamBinaryCodec.h"

#include <iostream>
#include <sstream>
#include <string>

namespace sqlite_tool {

using namespace Tavik;

namespace {

int usage() {
  std::cerr << "usage: sqlite_tool metadata PATH [DOCUMENTATION] | read PATH | options\n";
  return 2;
}

} // namespace

int run(int argc, char **argv) {
  if (argc < 2) {
    return usage();
  }
  const std::string mode = argv[1];
  try {
    if (mode == "metadata" && argc >= 3) {
      auto sqlite = SQLiteHelper::create("Tavik.SQLiteTool", argv[2]);
      sqlite->beginTransaction(DatabaseTransactionMode::Exclusive);
      SQLiteTableMetadata::createTable(sqlite);
      SQLiteHelper::createMetadata(sqlite, Definitions::make(), argc >= 4 ? argv[3] : "",
                                   StreamBinaryCodec::Instance());
      sqlite->commit();
      return 0;
    }
    if (mode == "read" && argc >= 3) {
      auto sqlite = SQLiteHelper::open(argv[2], true);
      SQLiteHelper::checkVersion(sqlite, "Tavik.SQLiteTool", "open");
      std::ostringstream out; // printed only when every row could be read
      out << "CodecName=" << SQLiteHelper::streamCodecInstancing(sqlite)->name() << "\n"
          << "DefinitionsHexDigest=" << SQLiteHelper::definitionsHexDigest(sqlite) << "\n"
          << "Definitions.hexDigest=" << SQLiteHelper::definitions(sqlite)->hexDigest() << "\n"
          << "Documentation=" << SQLiteHelper::documentation(sqlite) << "\n"
          << "UUID=" << SQLiteHelper::uuid(sqlite).uuidString() << "\n"
          << "Version=" << SQLiteHelper::version(sqlite) << "\n";
      std::cout << out.str();
      return 0;
    }
    if (mode == "options") {
      auto sqlite = SQLite::make("InMemory");
      sqlite->create(true);
      std::cout << "MAX_LENGTH=" << sqlite->getCompileOptions().at("MAX_LENGTH") << "\n"
                << "maxLength=" << sqlite->maxLength() << "\n";
      return 0;
    }
  } catch (const Error &error) {
    std::cout << "error:" << error.code << ":" << error.message << "\n";
    return 0;
  }
  return usage();
}

} // namespace sqlite_tool

TAVIK_TOOL(sqlite_tool)
