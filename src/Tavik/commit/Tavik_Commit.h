#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitId.h"
#include "Tavik_CommitRecords.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamCodecInstancing;
class ValueProgram;

// A commit in its decoded form: its header and, for a Mutations commit, the
// program of its value opcodes (null for Disable, Enable and Merge commits).
// Immutable.
//
// A commit's id is the SHA-1 of its commit blob: the parent id, the time
// stamp, the label (up to its first NUL byte), the type as one byte, the
// target id and the opcode blob, written in that order with the database's
// codec. The id itself is not part of the blob, so an id depends on the codec
// it was computed with.
class Commit {
  struct Token {
    explicit Token() = default;
  };

public:
  Commit(Token, std::shared_ptr<CommitHeader> header, std::shared_ptr<ValueProgram> program)
      : _header(std::move(header)), _program(std::move(program)) {}

  // A commit from parts already known.
  static std::shared_ptr<Commit> make(std::shared_ptr<CommitHeader> header,
                                      std::shared_ptr<ValueProgram> program);

  // New commits stamped with TimeHelper::now() (read once, used in the blob
  // and the header). They check nothing about the parent or the target.
  //
  // A Mutations commit of the program's opcodes in append order; opcodes
  // receives their encoded list, which the caller stores as the commit's data.
  // A null program raises ContainerErrors::unexpectedNullValue.
  static std::shared_ptr<Commit> makeMutations(const CommitId &parentCommitId, const std::string &label,
                                               const std::shared_ptr<ValueProgram> &program,
                                               const std::shared_ptr<StreamCodecInstancing> &codec,
                                               Blob &opcodes);
  static std::shared_ptr<Commit> makeDisable(const CommitId &parentCommitId, const std::string &label,
                                             const CommitId &targetCommitId,
                                             const std::shared_ptr<StreamCodecInstancing> &codec);
  static std::shared_ptr<Commit> makeEnable(const CommitId &parentCommitId, const std::string &label,
                                            const CommitId &targetCommitId,
                                            const std::shared_ptr<StreamCodecInstancing> &codec);
  static std::shared_ptr<Commit> makeMerge(const CommitId &parentCommitId, const std::string &label,
                                           const CommitId &targetCommitId,
                                           const std::shared_ptr<StreamCodecInstancing> &codec);

  // The id the stored data really has, from its header's fields (not its
  // commitId) and its data, encoded with codec.
  static CommitId commitId(const std::shared_ptr<CommitData> &commitData,
                           const std::shared_ptr<StreamCodecInstancing> &codec);

  const std::shared_ptr<CommitHeader> &header() const { return _header; }
  const std::shared_ptr<ValueProgram> &program() const { return _program; }

private:
  static std::shared_ptr<Commit> makeDecision(CommitType commitType, const CommitId &parentCommitId,
                                              const std::string &label, const CommitId &targetCommitId,
                                              const std::shared_ptr<StreamCodecInstancing> &codec);

  std::shared_ptr<CommitHeader> _header;
  std::shared_ptr<ValueProgram> _program;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
