#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_Definitions.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tavik {

class BlobInfo;
class CommitData;
class CommitDatabasing;
class Logging;
class StreamCodecInstancing;

// Brings two commit backends to the same commits: each sync copies what one
// side lacks from the other, blobs first, every commit after its parent and
// its target. Only adds; never deletes. One thread at a time.
class CommitSynchronizer {
  struct Token {
    explicit Token() = default;
  };

public:
  enum class Mode : uint8_t { Fetch = 0, Push = 1, Sync = 2 };

  struct Info {
    struct Transmit {
      Definitions::ExtendInfo extendInfo;
      uint64_t commits = 0;
      uint64_t commitBytes = 0;
      uint64_t blobs = 0;
      uint64_t blobBytes = 0;
    };
    // Whether either side changed since the previous sync.
    bool needTransmit = false;
    Transmit fetch; // source to target
    Transmit push;  // target to source
  };

  static const std::string Component; // "Tavik.CommitSynchronizer"

  CommitSynchronizer(Token, std::shared_ptr<CommitDatabasing> source,
                     std::shared_ptr<CommitDatabasing> target, Mode mode, uint64_t sizeOfPackedBlobs);

  // sizeOfPackedBlobs, the pack limit and the copy buffer of a lone blob, is
  // 1 to SQLiteTableBlob::MaxRowSize bytes.
  static std::shared_ptr<CommitSynchronizer> make(std::shared_ptr<CommitDatabasing> source,
                                                  std::shared_ptr<CommitDatabasing> target, Mode mode,
                                                  uint64_t sizeOfPackedBlobs);

  const std::shared_ptr<CommitDatabasing> &source() const { return _source; }
  const std::shared_ptr<CommitDatabasing> &target() const { return _target; }
  Mode mode() const { return _mode; }
  uint64_t sizeOfPackedBlobs() const { return _sizeOfPackedBlobs; }

  // Logs through logging when it is not null. Returns at once, doing nothing,
  // when neither side's data version moved since the previous sync; after a
  // failure the next sync tries again.
  Info sync(const std::shared_ptr<Logging> &logging);

private:
  std::shared_ptr<CommitDatabasing> _source;
  std::shared_ptr<CommitDatabasing> _target;
  Mode _mode;
  uint64_t _sizeOfPackedBlobs;
  int64_t _lastSourceDataVersion = 0;
  int64_t _lastTargetDataVersion = 0;
};

// The steps of a sync.
class CommitSynchronizerHelper {
public:
  // The same commits, each after its parent and, for Disable, Enable and
  // Merge, after its target. A parent or target absent from the list (and not
  // the invalid id) raises CommitErrors::missingCommit.
  static std::vector<std::shared_ptr<CommitData>>
  sort(const std::vector<std::shared_ptr<CommitData>> &commitDatas);

  // Copies, in list order, the commits of commitDatas whose id is in
  // commitIds, each after the blobs its opcodes name. Each id is recomputed
  // with codec first; a mismatch raises CommitErrors::corruptedCommitData.
  static void
  copyCommits(const std::string &prefix, const std::vector<std::shared_ptr<CommitData>> &commitDatas,
              const std::set<CommitId> &commitIds, const std::shared_ptr<Definitions const> &definitions,
              const std::shared_ptr<CommitDatabasing> &from, const std::shared_ptr<CommitDatabasing> &to,
              const std::shared_ptr<StreamCodecInstancing> &codec, uint64_t sizeOfPackedBlobs,
              const std::shared_ptr<Logging> &logging, CommitSynchronizer::Info::Transmit &transmit);

  // Copies the blobs of blobIds that to lacks: small ones in packs, the
  // others alone through one buffer of sizeOfPackedBlobs bytes. A sender that
  // cannot give every blob asked raises RPCProtocolErrors::invalidAnswer. A
  // lone blob's first piece and last byte are read before the receiver makes
  // room for it, and what a lone copy that failed left is removed.
  static void copyBlobs(const std::string &prefix, const std::set<BlobId> &blobIds,
                        const std::shared_ptr<CommitDatabasing> &from,
                        const std::shared_ptr<CommitDatabasing> &to, uint64_t sizeOfPackedBlobs,
                        const std::shared_ptr<Logging> &logging,
                        CommitSynchronizer::Info::Transmit &transmit);

  // Packs of blobs (infos in ascending size) each totalling below limit; a
  // blob of limit bytes or more is a pack of its own.
  static std::vector<std::set<BlobId>> groupBlobIds(const std::vector<std::shared_ptr<BlobInfo>> &blobInfos,
                                                    uint64_t limit);
};

namespace StringHelper {

// "Fetch", "Push", "Sync", or "???" outside the enumeration.
std::string str(CommitSynchronizer::Mode value);

} // namespace StringHelper

} // namespace Tavik
