// Makes commit database files through the SQLite commit backend so that the
// Python tests can read them with the sqlite3 command-line tool and recompute
// their ids with hashlib, each in its own process. Errors of the system are
// printed as "error:" + code + ":" + message.
//
//   commitdb_tool blob PATH LAYOUT HEX   a new file holding one blob; prints its id
//   commitdb_tool graph PATH             a new file holding a line, a merge and a disable
#include "tavik_tool.h"

#include "Tavik_Commit.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_Error.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_ValueProgram.h"

#include <iostream>
#include <string>

namespace commitdb_tool {

using namespace Tavik;

namespace {

int usage() {
  std::cerr << "usage: commitdb_tool blob PATH LAYOUT HEX | graph PATH\n";
  return 2;
}

Blob fromHex(const std::string &hex) {
  Blob blob;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    blob.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return blob;
}

CommitId store(const std::shared_ptr<CommitDatabaseSQLite> &db, const std::shared_ptr<Commit> &commit,
               const Blob &data) {
  db->createCommitData(CommitData::make(commit->header(), data));
  return commit->header()->commitId();
}

} // namespace

int run(int argc, char **argv) {
  if (argc < 3) {
    return usage();
  }
  const std::string mode = argv[1];
  try {
    if (mode == "blob" && argc == 5) {
      auto db = CommitDatabaseSQLite::create(argv[2], "");
      const BlobLayout layout = BlobLayout::parse(argv[3]);
      const Blob blob = fromHex(argv[4]);
      const BlobId id(layout, blob);
      db->createBlob(id, layout, blob);
      std::cout << id.hexString() << "\n";
      return 0;
    }
    if (mode == "graph" && argc == 3) {
      auto db = CommitDatabaseSQLite::create(argv[2], "");
      auto codec = StreamBinaryCodec::Instance();
      Blob opcodes;
      const CommitId a =
          store(db, Commit::makeMutations(CommitId::Invalid(), "first", ValueProgram::make(), codec, opcodes),
                opcodes);
      const CommitId b =
          store(db, Commit::makeMutations(a, "second", ValueProgram::make(), codec, opcodes), opcodes);
      const CommitId t =
          store(db, Commit::makeMutations(a, "side", ValueProgram::make(), codec, opcodes), opcodes);
      const CommitId m = store(db, Commit::makeMerge(b, "merge", t, codec), Blob());
      store(db, Commit::makeDisable(m, "undo side", t, codec), Blob());
      return 0;
    }
  } catch (const Error &error) {
    std::cout << "error:" << error.code << ":" << error.message << "\n";
    return 0;
  }
  return usage();
}

} // namespace commitdb_tool

TAVIK_TOOL(commitdb_tool)
