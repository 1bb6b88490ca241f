#include "Tavik_CommitSynchronizer.h"

#include "Tavik_BackendAnswerHelper.h"
#include "Tavik_BlobIdCollector.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_Codec.h"
#include "Tavik_Commit.h"
#include "Tavik_CommitDatabaseRemote.h"
#include "Tavik_CommitDatabaseRemoteRPCSideClient.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_CommitDatabasing.h"
#include "Tavik_CommitErrors.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitSynchronizerErrors.h"
#include "Tavik_Graph.h"
#include "Tavik_Logging.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteTableBlob.h"
#include "Tavik_StringHelper.h"
#include "Tavik_ValueOpcodeDecoder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace Tavik {

const std::string CommitSynchronizer::Component = "Tavik.CommitSynchronizer";

CommitSynchronizer::CommitSynchronizer(Token, std::shared_ptr<CommitDatabasing> source,
                                       std::shared_ptr<CommitDatabasing> target, Mode mode,
                                       uint64_t sizeOfPackedBlobs)
    : _source(std::move(source)), _target(std::move(target)), _mode(mode),
      _sizeOfPackedBlobs(sizeOfPackedBlobs) {}

std::shared_ptr<CommitSynchronizer> CommitSynchronizer::make(std::shared_ptr<CommitDatabasing> source,
                                                             std::shared_ptr<CommitDatabasing> target,
                                                             Mode mode, uint64_t sizeOfPackedBlobs) {
  // 0 leaves no room to copy a lone blob through; above a row, a pack would
  // need the huge-blob road.
  if (sizeOfPackedBlobs == 0 || sizeOfPackedBlobs > SQLiteTableBlob::MaxRowSize) {
    throw CommitSynchronizerErrors::invalidSizeOfPackedBlobs(Component, sizeOfPackedBlobs,
                                                             SQLiteTableBlob::MaxRowSize);
  }
  return std::make_shared<CommitSynchronizer>(Token{}, std::move(source), std::move(target), mode,
                                              sizeOfPackedBlobs);
}

namespace {

std::set<CommitId> commitSyncMissing(const std::set<CommitId> &from, const std::set<CommitId> &in) {
  std::set<CommitId> missing;
  std::set_difference(from.begin(), from.end(), in.begin(), in.end(), std::inserter(missing, missing.end()));
  return missing;
}

void commitSyncInfo(const std::shared_ptr<Logging> &logging, const std::string &message) {
  if (logging) {
    logging->info(message);
  }
}

// An answer that does not hold what the copy needs, from the backend named by
// its path. What a remote backend answers was checked record by record by its
// client already; here only the count the copy relies on is.
[[noreturn]] void commitSyncRefuse(const std::shared_ptr<CommitDatabasing> &backend, const char *operation,
                                   const std::string &what) {
  std::string peer;
  try {
    peer = backend->path().string();
  } catch (const std::exception &) {
    peer = "the other database";
  }
  BackendAnswerHelper::refuse({CommitSynchronizer::Component, operation, peer}, what);
}

// Removes what a copy that failed left of a blob on the receiving side:
// freezing rows that are not the blob's refuses them and deletes them, and
// only them (unfrozen rows); a blob that another writer froze under that id
// meanwhile is answered as stored and stays as it is. A
// receiver that cannot be reached keeps them, unfrozen and unlisted, for the
// next sync to write again.
void commitSyncDropUnfrozen(const std::shared_ptr<CommitDatabasing> &to, const BlobId &id) {
  try {
    to->freezeBlob(id);
  } catch (const std::exception &) {
  }
}

} // namespace

CommitSynchronizer::Info CommitSynchronizer::sync(const std::shared_ptr<Logging> &logging) {
  Info info;
  const int64_t lastSource = _lastSourceDataVersion;
  const int64_t lastTarget = _lastTargetDataVersion;
  const int64_t sourceVersion = _source->dataVersion();
  const int64_t targetVersion = _target->dataVersion();
  if (sourceVersion == lastSource && targetVersion == lastTarget) {
    return info;
  }
  info.needTransmit = true;
  _lastSourceDataVersion = sourceVersion;
  _lastTargetDataVersion = targetVersion;
  try {
    commitSyncInfo(logging, "sync started.");
    std::set<CommitId> targetIds = _target->commitIds();
    std::vector<std::shared_ptr<CommitData>> all = _target->commitDatas();
    std::set<CommitId> sourceIds = _source->commitIds();

    const std::set<CommitId> missingInTarget = commitSyncMissing(sourceIds, targetIds);
    // Both sets as read now, so that commits fetched below are never pushed
    // back; the sets themselves are let go before anything is copied.
    const std::set<CommitId> missingInSource =
        _mode == Mode::Fetch ? std::set<CommitId>() : commitSyncMissing(targetIds, sourceIds);
    targetIds.clear();
    sourceIds.clear();
    const auto syncData = _source->syncData(missingInTarget);
    const auto codec = Codec::check(syncData->codecName());
    // Commits travel unchanged: both sides must verify them with one codec.
    const std::string receivingCodec = _target->codecName();
    if (receivingCodec != syncData->codecName()) {
      throw CommitSynchronizerErrors::codecMismatch(Component, syncData->codecName(), receivingCodec);
    }
    all.insert(all.end(), syncData->commitDatas().begin(), syncData->commitDatas().end());
    const auto ordered = CommitSynchronizerHelper::sort(all);

    if (_mode == Mode::Fetch || _mode == Mode::Sync) {
      if (_source->definitionsHexDigest() != _target->definitionsHexDigest()) {
        info.fetch.extendInfo = _target->extendDefinitions(_source->definitions());
        commitSyncInfo(logging,
                       "fetch:add " + std::to_string(info.fetch.extendInfo.count()) + " definitions.");
      }
      const auto definitions = _target->definitions();
      if (!missingInTarget.empty()) {
        CommitSynchronizerHelper::copyCommits("fetch:", ordered, missingInTarget, definitions, _source,
                                              _target, codec, _sizeOfPackedBlobs, logging, info.fetch);
      }
    }
    if (_mode == Mode::Push || _mode == Mode::Sync) {
      if (_source->definitionsHexDigest() != _target->definitionsHexDigest()) {
        info.push.extendInfo = _source->extendDefinitions(_target->definitions());
        commitSyncInfo(logging, "push:add " + std::to_string(info.push.extendInfo.count()) + " definitions.");
      }
      const auto definitions = _target->definitions();
      if (!missingInSource.empty()) {
        CommitSynchronizerHelper::copyCommits("push:", ordered, missingInSource, definitions, _target,
                                              _source, codec, _sizeOfPackedBlobs, logging, info.push);
      }
    }
    // The versions stay those read before anything was copied: a version
    // read now would also cover what another connection wrote meanwhile,
    // which this sync has not seen. The next sync therefore runs once more
    // after a sync that wrote, and finds nothing to copy.
    commitSyncInfo(logging, "sync ended.");
  } catch (...) {
    // What was copied stays; the next sync looks again instead of finding
    // nothing new.
    _lastSourceDataVersion = lastSource;
    _lastTargetDataVersion = lastTarget;
    throw;
  }
  return info;
}

std::vector<std::shared_ptr<CommitData>>
CommitSynchronizerHelper::sort(const std::vector<std::shared_ptr<CommitData>> &commitDatas) {
  // Node 0 is the invalid id, then each commit in list order; a repeated id
  // keeps its first entry.
  DigestIdHelper::Table nodes(commitDatas.size() + 1);
  std::vector<std::shared_ptr<CommitData>> byNode{nullptr};
  byNode.reserve(commitDatas.size() + 1);
  nodes.insert(CommitId::Invalid().bytes(), 0);
  // The ids with their nodes, side by side, to be put in ascending id order.
  std::vector<std::pair<CommitId::Bytes, uint64_t>> ascending;
  ascending.reserve(commitDatas.size());
  for (const auto &commitData : commitDatas) {
    const CommitId::Bytes bytes = commitData->header()->commitId().bytes();
    if (nodes.insert(bytes, byNode.size())) {
      ascending.emplace_back(bytes, byNode.size());
      byNode.push_back(commitData);
    }
  }
  const auto node = [&](const CommitId &id) {
    const uint64_t found = nodes.find(id.bytes());
    if (found == DigestIdHelper::Table::None) {
      throw CommitErrors::missingCommit(CommitSynchronizer::Component, id);
    }
    return found;
  };
  // Edges are added in ascending commit id order: the order the graph's sort
  // depends on. Ids are unique here, so the node never breaks a tie.
  std::sort(ascending.begin(), ascending.end(), [](const auto &a, const auto &b) {
    return std::memcmp(a.first.data(), b.first.data(), a.first.size()) < 0;
  });
  Graph graph(byNode.size());
  for (const auto &[bytes, self] : ascending) {
    const auto &header = byNode[self]->header();
    graph.addEdge(node(header->parentCommitId()), self);
    if (header->commitType() != CommitType::Mutations) {
      graph.addEdge(node(header->targetCommitId()), self);
    }
  }
  std::vector<std::shared_ptr<CommitData>> ordered;
  ordered.reserve(byNode.size() - 1);
  for (uint64_t index : graph.sort()) {
    if (index != 0) {
      ordered.push_back(std::move(byNode[index]));
    }
  }
  return ordered;
}

namespace {

// A sync writes its commits in transactions of the receiving side, each held
// at most this long and for at most this many bytes of commits: a writer of
// another connection (another process, another client of a server) that
// waits for the file gets its turn between two, and the rollback journal or
// the write-ahead log holds one transaction at a time.
constexpr auto CommitSyncTransactionTime = std::chrono::milliseconds(200);
constexpr uint64_t CommitSyncTransactionBytes = uint64_t(32) << 20;
// The lock is let go this long between two transactions of one sync; the
// busy handler of a waiting connection retries every millisecond.
constexpr auto CommitSyncTurn = std::chrono::milliseconds(5);
// The commits whose blobs are looked up, and copied, together before any of
// them is written: blobs travel outside the sync's transactions, since a
// backend stores a pack in a transaction of its own.
constexpr size_t CommitSyncLookAhead = 1024;
constexpr uint64_t CommitSyncLookAheadBytes = uint64_t(16) << 20;

// The commits sent to a server in one run of calls ahead of their answers.
constexpr size_t CommitSyncRemoteRun = 1024;

// The transactions in which one copy writes its commits: none of its own when
// the receiving side has one open already (the caller's). Inside its own, a
// server is sent runs of commits ahead of their answers: what the calls after
// a failed one did is rolled back with the transaction.
class CommitSyncWriter {
public:
  CommitSyncWriter(const std::shared_ptr<CommitDatabasing> &to, const std::shared_ptr<Logging> &logging)
      : _to(to), _logging(logging), _own(!to->inTransaction()) {
    if (_own) {
      _remote = dynamic_cast<CommitDatabaseRemote *>(to.get());
      _client = dynamic_cast<CommitDatabaseRemoteRPCSideClient *>(to.get());
      _sqlite = dynamic_cast<CommitDatabaseSQLite *>(to.get());
    }
  }

  // How many commits write takes at once.
  size_t run() const { return _remote != nullptr || _client != nullptr ? CommitSyncRemoteRun : 1; }

  std::vector<bool> write(const std::vector<std::shared_ptr<CommitData>> &commitDatas) {
    if (_own && !_open) {
      _begin();
    }
    std::vector<bool> added;
    if (_remote != nullptr) {
      added = _remote->createCommitDatas(commitDatas);
    } else if (_client != nullptr) {
      added = _client->createCommitDatas(commitDatas);
    } else {
      for (const auto &commitData : commitDatas) {
        added.push_back(_to->createCommitData(commitData));
      }
    }
    for (const auto &commitData : commitDatas) {
      _bytes += commitData->data().size();
    }
    if (_open && (_bytes >= CommitSyncTransactionBytes ||
                  std::chrono::steady_clock::now() - _began >= CommitSyncTransactionTime)) {
      end();
      _turn = true;
    }
    return added;
  }

  // Logs line now, or once the open transaction has ended: a logger may call
  // back into the caller's language, whose lock a fork in another of its
  // threads holds while it waits for the transaction's end.
  void say(uint8_t level, std::string line) {
    if (!_logging) {
      return;
    }
    if (!_open) {
      _logging->log(level, line);
      return;
    }
    _said.emplace_back(level, std::move(line));
  }

  // Commits what was written; a commit that fails leaves it for abort.
  void end() {
    if (_open) {
      _to->commit();
      _open = false;
    }
    for (const auto &[level, line] : _said) {
      _logging->log(level, line);
    }
    _said.clear();
  }

  // Rolls back what the open transaction holds: the commits that stay are
  // those of transactions already ended, each after its parent and target.
  void abort() noexcept {
    _said.clear(); // of commits rolled back
    if (_open) {
      _open = false;
      try {
        _to->rollback();
      } catch (const std::exception &) {
        // a server that cannot be reached rolls back as the connection ends
      }
    }
  }

private:
  void _begin() {
    if (_turn) {
      std::this_thread::sleep_for(CommitSyncTurn);
      _turn = false;
    }
    // Immediate: the write lock is waited for here, before any row is read.
    // A file of this process is held as a call is, until the transaction
    // ends: a fork meanwhile waits for that end, so that the child finds the
    // file free to open, and the connection's other threads wait instead of
    // writing into a transaction that may yet be rolled back.
    if (_sqlite != nullptr) {
      _sqlite->sqlite()->beginTransactionWithinCall(DatabaseTransactionMode::Immediate);
    } else {
      _to->beginTransaction(DatabaseTransactionMode::Immediate);
    }
    _open = true;
    _began = std::chrono::steady_clock::now();
    _bytes = 0;
  }

  const std::shared_ptr<CommitDatabasing> &_to;
  const std::shared_ptr<Logging> &_logging;
  const bool _own;
  CommitDatabaseRemote *_remote = nullptr;
  CommitDatabaseRemoteRPCSideClient *_client = nullptr;
  CommitDatabaseSQLite *_sqlite = nullptr;
  bool _open = false;
  bool _turn = false;
  std::chrono::steady_clock::time_point _began;
  uint64_t _bytes = 0;
  std::vector<std::pair<uint8_t, std::string>> _said;
};

} // namespace

void CommitSynchronizerHelper::copyCommits(
    const std::string &prefix, const std::vector<std::shared_ptr<CommitData>> &commitDatas,
    const std::set<CommitId> &commitIds, const std::shared_ptr<Definitions const> &definitions,
    const std::shared_ptr<CommitDatabasing> &from, const std::shared_ptr<CommitDatabasing> &to,
    const std::shared_ptr<StreamCodecInstancing> &codec, uint64_t sizeOfPackedBlobs,
    const std::shared_ptr<Logging> &logging, CommitSynchronizer::Info::Transmit &transmit) {
  if (commitDatas.empty() || commitIds.empty()) {
    return;
  }
  DigestIdHelper::Table wanted(commitIds.size());
  for (const CommitId &id : commitIds) {
    wanted.insert(id.bytes(), 0);
  }
  std::vector<const std::shared_ptr<CommitData> *> copied;
  copied.reserve(commitIds.size());
  for (const auto &commitData : commitDatas) {
    if (wanted.find(commitData->header()->commitId().bytes()) != DigestIdHelper::Table::None) {
      copied.push_back(&commitData);
    }
  }
  CommitSyncWriter writer(to, logging);
  try {
    for (size_t first = 0; first < copied.size();) {
      // The next commits: each proved and looked into once, before anything
      // of them moves.
      size_t last = first;
      uint64_t bytes = 0;
      std::set<BlobId> blobIds;
      while (last < copied.size() && last - first < CommitSyncLookAhead &&
             (last == first || bytes < CommitSyncLookAheadBytes)) {
        const auto &commitData = *copied[last];
        const auto &header = commitData->header();
        // The peer's name for the commit is proved before anything of it moves.
        const CommitId computed = Commit::commitId(commitData, codec);
        if (computed != header->commitId()) {
          throw CommitErrors::corruptedCommitData(CommitSynchronizer::Component, computed,
                                                  header->commitId());
        }
        if (header->commitType() == CommitType::Mutations) {
          blobIds.merge(
              BlobIdCollector::collect(ValueOpcodeDecoder::decode(commitData->data(), codec, definitions)));
        }
        bytes += commitData->data().size();
        ++last;
      }
      if (!blobIds.empty() && !to->unknownBlobIds(blobIds).empty()) {
        writer.end();
        copyBlobs(prefix, blobIds, from, to, sizeOfPackedBlobs, logging, transmit);
      }
      while (first < last) {
        std::vector<std::shared_ptr<CommitData>> run;
        for (; first < last && run.size() < writer.run(); ++first) {
          const auto &commitData = *copied[first];
          const auto &header = commitData->header();
          transmit.commits += 1;
          transmit.commitBytes += commitData->data().size();
          writer.say(20, prefix + "commit " + header->commitId().hexString() + header->label() + ".");
          run.push_back(commitData);
        }
        const std::vector<bool> added = writer.write(run);
        for (size_t i = 0; i < run.size() && logging; ++i) {
          if (!added[i]) {
            writer.say(30, prefix + "commit " + run[i]->header()->commitId().hexString() +
                               " is already present.");
          }
        }
      }
    }
    writer.end();
  } catch (...) {
    writer.abort();
    throw;
  }
}

void CommitSynchronizerHelper::copyBlobs(const std::string &prefix, const std::set<BlobId> &blobIds,
                                         const std::shared_ptr<CommitDatabasing> &from,
                                         const std::shared_ptr<CommitDatabasing> &to,
                                         uint64_t sizeOfPackedBlobs, const std::shared_ptr<Logging> &logging,
                                         CommitSynchronizer::Info::Transmit &transmit) {
  const std::set<BlobId> unknown = to->unknownBlobIds(blobIds);
  if (unknown.empty()) {
    return;
  }
  auto infos = from->blobInfos(unknown);
  std::stable_sort(infos.begin(), infos.end(),
                   [](const auto &a, const auto &b) { return a->size() < b->size(); });
  std::map<BlobId, std::shared_ptr<BlobInfo>> byId;
  for (const auto &info : infos) {
    byId.emplace(info->blobId(), info);
  }
  // A commit's blobs travel before it: one the sender cannot give would leave
  // the commit naming a blob the receiver never gets.
  if (byId.size() != unknown.size()) {
    commitSyncRefuse(from, "blobInfos",
                     std::to_string(byId.size()) + " blobs for " + std::to_string(unknown.size()) + " asked");
  }
  for (const auto &group : groupBlobIds(infos, sizeOfPackedBlobs)) {
    if (group.size() == 1) {
      const auto &info = byId.at(*group.begin());
      const BlobId &id = info->blobId();
      const uint64_t size = info->size();
      std::vector<uint8_t> buffer(
          static_cast<size_t>(std::min(sizeOfPackedBlobs, std::max<uint64_t>(size, 1))));
      // The sender shows the first piece and the last byte of the size it
      // announced before the receiver reserves room for it.
      const uint64_t first = std::min<uint64_t>(buffer.size(), size);
      if (first > 0) {
        from->readBlob(id, buffer.data(), first, 0);
      }
      if (size > first) {
        uint8_t last = 0;
        from->readBlob(id, &last, 1, size - 1);
      }
      // A false answer is a blob already there, or the unfrozen leftover of
      // an interrupted sync, which is written again.
      if (to->createZeroBlob(id, info->blobLayout(), size) || !to->blobInfo(id)) {
        const std::string hex = id.hexString();
        commitSyncInfo(logging, prefix + "create blob " + hex + " (size=" + std::to_string(size) + ").");
        try {
          for (uint64_t offset = 0; offset < size;) {
            const uint64_t n = std::min<uint64_t>(buffer.size(), size - offset);
            if (offset != 0) {
              from->readBlob(id, buffer.data(), n, offset);
            }
            to->writeBlob(id, buffer.data(), n, offset);
            commitSyncInfo(logging, prefix + "write  blob " + hex + " (size=" + std::to_string(n) +
                                        ", offset=" + std::to_string(offset) + ").");
            offset += n;
          }
          to->freezeBlob(id);
        } catch (...) {
          commitSyncDropUnfrozen(to, id);
          throw;
        }
        commitSyncInfo(logging, prefix + "freeze blob " + hex + ".");
      }
      transmit.blobs += 1;
      transmit.blobBytes += size;
      continue;
    }
    const auto datas = from->blobDatas(group);
    if (datas.size() != group.size()) {
      commitSyncRefuse(from, "blobDatas",
                       std::to_string(datas.size()) + " blobs for " + std::to_string(group.size()) +
                           " asked");
    }
    uint64_t total = 0;
    for (const auto &data : datas) {
      transmit.blobs += 1;
      transmit.blobBytes += data->size();
      total += data->size();
    }
    commitSyncInfo(logging, prefix + "create data for a group of " + std::to_string(group.size()) +
                                " blob(s)" + " (size=" + std::to_string(total) + ").");
    const std::set<BlobId> created = to->createBlobs(datas);
    commitSyncInfo(logging, prefix + "create blobs (transmitted=" + std::to_string(datas.size()) +
                                ", created=" + std::to_string(created.size()) + ")");
    if (created.size() != datas.size() && logging) {
      for (const auto &data : datas) {
        if (created.count(data->blobId()) == 0) {
          logging->debug(prefix + " blob " + data->blobId().hexString() + "not created.");
        }
      }
    }
  }
}

std::vector<std::set<BlobId>>
CommitSynchronizerHelper::groupBlobIds(const std::vector<std::shared_ptr<BlobInfo>> &blobInfos,
                                       uint64_t limit) {
  std::vector<std::set<BlobId>> groups;
  std::set<BlobId> open;
  uint64_t total = 0;
  for (const auto &info : blobInfos) {
    const uint64_t size = info->size();
    if (size >= limit) {
      groups.push_back({info->blobId()});
    } else if (total + size < limit) {
      open.insert(info->blobId());
      total += size;
    } else {
      groups.push_back(std::move(open));
      open = {info->blobId()};
      total = size;
    }
  }
  if (!open.empty()) {
    groups.push_back(std::move(open));
  }
  return groups;
}

} // namespace Tavik

namespace Tavik::StringHelper {

std::string str(CommitSynchronizer::Mode value) {
  static const char *const names[] = {"Fetch", "Push", "Sync"};
  return nameOf(names, static_cast<uint8_t>(value));
}

} // namespace Tavik::StringHelper
