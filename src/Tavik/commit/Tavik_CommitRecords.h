#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_CommitId.h"
#include "Tavik_CommitType.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavik {

class StreamCodecInstancing;
class ValueProgram;

// Everything about a commit but its changes. Immutable.
class CommitHeader {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitHeader(Token, const CommitId &commitId, const CommitId &parentCommitId, double timestamp,
               std::string label, CommitType commitType, const CommitId &targetCommitId)
      : _commitId(commitId), _parentCommitId(parentCommitId), _timestamp(timestamp), _label(std::move(label)),
        _commitType(commitType), _targetCommitId(targetCommitId) {}

  // Note the order: the time stamp comes before the label.
  static std::shared_ptr<CommitHeader> make(const CommitId &commitId, const CommitId &parentCommitId,
                                            double timestamp, std::string label, CommitType commitType,
                                            const CommitId &targetCommitId) {
    return std::make_shared<CommitHeader>(Token{}, commitId, parentCommitId, timestamp, std::move(label),
                                          commitType, targetCommitId);
  }

  // The newest of the commits: among those with the greatest time stamp, one
  // that no other of them names as parent or merge target, the first in id
  // order when several remain. Commits made within one tick of the clock
  // share their time stamp, and the line they form still ends at its head.
  // Null for none.
  static std::shared_ptr<CommitHeader> newest(const std::vector<std::shared_ptr<CommitHeader>> &headers);

  const CommitId &commitId() const { return _commitId; }
  // Invalid for a commit made on the empty state.
  const CommitId &parentCommitId() const { return _parentCommitId; }
  // Seconds since the Unix epoch, millisecond resolution.
  double timestamp() const { return _timestamp; }
  const std::string &label() const { return _label; }
  CommitType commitType() const { return _commitType; }
  // The commit a Disable, Enable or Merge commit acts on; invalid for Mutations.
  const CommitId &targetCommitId() const { return _targetCommitId; }

private:
  CommitId _commitId;
  CommitId _parentCommitId;
  double _timestamp;
  std::string _label;
  CommitType _commitType;
  CommitId _targetCommitId;
};

// A commit as it is stored, copied and sent: its header and its encoded value
// opcodes (empty for Disable, Enable and Merge commits). Immutable.
class CommitData {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitData(Token, std::shared_ptr<CommitHeader> header, Blob data)
      : _header(std::move(header)), _data(std::move(data)) {}

  static std::shared_ptr<CommitData> make(std::shared_ptr<CommitHeader> header, Blob data) {
    return std::make_shared<CommitData>(Token{}, std::move(header), std::move(data));
  }

  const std::shared_ptr<CommitHeader> &header() const { return _header; }
  const Blob &data() const { return _data; }

  // The id that Commit::commitId computed of this record with codec, kept
  // since the record never changes: a commit checked on its way (by a sync,
  // then by the backend that stores it) is encoded and digested once. Empty
  // when it was not computed yet, or with another codec.
  std::optional<CommitId> computedId(const StreamCodecInstancing *codec) const {
    if (_computed.load(std::memory_order_acquire) != ComputedReady || _computedCodec.get() != codec) {
      return std::nullopt;
    }
    return _computedId;
  }
  // Keeps id as computed with codec; the first caller keeps it, any other
  // call (another thread at the same time) leaves it as it is.
  void keepComputedId(const std::shared_ptr<StreamCodecInstancing> &codec, const CommitId &id) const {
    int expected = ComputedNone;
    if (!_computed.compare_exchange_strong(expected, ComputedWriting, std::memory_order_acq_rel)) {
      return;
    }
    _computedCodec = codec; // held, so that its address names it while kept
    _computedId = id;
    _computed.store(ComputedReady, std::memory_order_release);
  }

private:
  static constexpr int ComputedNone = 0;
  static constexpr int ComputedWriting = 1;
  static constexpr int ComputedReady = 2;

  std::shared_ptr<CommitHeader> _header;
  Blob _data;
  mutable std::atomic<int> _computed{ComputedNone};
  mutable std::shared_ptr<StreamCodecInstancing> _computedCodec;
  mutable CommitId _computedId;
};

// One Mutations commit as the evaluation of a state sees it. Immutable.
class CommitEvalAction {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitEvalAction(Token, bool enabled, std::shared_ptr<CommitHeader> header,
                   std::shared_ptr<ValueProgram const> program)
      : _enabled(enabled), _header(std::move(header)), _program(std::move(program)) {}

  static std::shared_ptr<CommitEvalAction> make(bool enabled, std::shared_ptr<CommitHeader> header,
                                                std::shared_ptr<ValueProgram const> program) {
    return std::make_shared<CommitEvalAction>(Token{}, enabled, std::move(header), std::move(program));
  }

  // Whether the commit counts in the state.
  bool enabled() const { return _enabled; }
  const std::shared_ptr<CommitHeader> &header() const { return _header; }
  const std::shared_ptr<ValueProgram const> &program() const { return _program; }

private:
  bool _enabled;
  std::shared_ptr<CommitHeader> _header;
  std::shared_ptr<ValueProgram const> _program;
};

// A batch of commits handed over for synchronisation, with the codec name and
// the definitions digest of the database that produced it. Immutable.
class CommitSyncData {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitSyncData(Token, std::string codecName, std::string definitionsHexDigest,
                 std::vector<std::shared_ptr<CommitData>> commitDatas)
      : _codecName(std::move(codecName)), _definitionsHexDigest(std::move(definitionsHexDigest)),
        _commitDatas(std::move(commitDatas)) {}

  static std::shared_ptr<CommitSyncData> make(std::string codecName, std::string definitionsHexDigest,
                                              std::vector<std::shared_ptr<CommitData>> commitDatas) {
    return std::make_shared<CommitSyncData>(Token{}, std::move(codecName), std::move(definitionsHexDigest),
                                            std::move(commitDatas));
  }

  const std::string &codecName() const { return _codecName; }
  const std::string &definitionsHexDigest() const { return _definitionsHexDigest; }
  const std::vector<std::shared_ptr<CommitData>> &commitDatas() const { return _commitDatas; }

private:
  std::string _codecName;
  std::string _definitionsHexDigest;
  std::vector<std::shared_ptr<CommitData>> _commitDatas;
};

} // namespace Tavik
