/*
 * Builds commits, derives their ids and picks the newest of several headers. New commits share one
 * path: take the time, encode the fields with commitBlob, make the id from that blob, then put the
 * same values in the header. commitId sends a stored record through the same encoding, which lets
 * CommitDatabase detect data that does not match its id. A change to the fields or their order in
 * commitBlob therefore makes existing commits fail that check.
 */
#include "Tavik_Commit.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_TimeHelper.h"
#include "Tavik_ValueOpcodeEncoder.h"
#include "Tavik_ValueProgram.h"

#include <unordered_set>

namespace Tavik {

const std::string Commit::Component = "Tavik.Commit";

// Keeps the headers with the greatest timestamp, drops those that another of them names as parent
// or merge target, and takes the lowest id of the rest. With times 5, 9 and 9, where the second 9
// is a child of the first, the child wins. The entries must not be null; an empty list gives null.
std::shared_ptr<CommitHeader>
CommitHeader::newest(const std::vector<std::shared_ptr<CommitHeader>> &headers) {
  std::vector<const CommitHeader *> latest;
  for (const auto &header : headers) {
    if (!latest.empty() && header->timestamp() < latest.front()->timestamp()) {
      continue;
    }
    if (!latest.empty() && header->timestamp() > latest.front()->timestamp()) {
      // A later time discards what was gathered: times 3, 7, 7, 5 leave the two 7s.
      latest.clear();
    }
    latest.push_back(header.get());
  }
  std::unordered_set<CommitId> referenced;
  for (const CommitHeader *header : latest) {
    referenced.insert(header->parentCommitId());
    // The target of a Disable or Enable does not count as referenced, so it can still be the
    // answer unless a parent id names it.
    if (header->commitType() == CommitType::Merge) {
      referenced.insert(header->targetCommitId());
    }
  }
  const CommitHeader *found = nullptr;
  const CommitHeader *first = nullptr;
  for (const CommitHeader *header : latest) {
    if (first == nullptr || header->commitId() < first->commitId()) {
      first = header;
    }
    if (referenced.count(header->commitId()) == 0 &&
        (found == nullptr || header->commitId() < found->commitId())) {
      found = header;
    }
  }
  // Commits that all name one another form a cycle, which only an edited file
  // holds: the first in id order stands for them.
  const CommitHeader *answer = found != nullptr ? found : first;
  // The candidates are raw pointers, so the list is searched again for the shared pointer that
  // owns the answer.
  for (const auto &header : headers) {
    if (header.get() == answer) {
      return header;
    }
  }
  return nullptr;
}

namespace {

// The one encoding of commits: its SHA-1 is the commit's id.
Blob commitBlob(const CommitId &parentCommitId, double timestamp, const std::string &label,
                CommitType commitType, const CommitId &targetCommitId, const Blob &opcodeBlob,
                const std::shared_ptr<StreamCodecInstancing> &codec) {
  auto encoder = codec->createEncoder();
  encoder->writeCommitId(parentCommitId);
  encoder->writeDouble(timestamp);
  encoder->writeString(label);
  encoder->writeUInt8(static_cast<uint8_t>(commitType));
  encoder->writeCommitId(targetCommitId);
  encoder->writeBlob(opcodeBlob);
  return encoder->endEncoding();
}

} // namespace

std::shared_ptr<Commit> Commit::make(std::shared_ptr<CommitHeader> header,
                                     std::shared_ptr<ValueProgram> program) {
  return std::make_shared<Commit>(Token{}, std::move(header), std::move(program));
}

std::shared_ptr<Commit> Commit::makeMutations(const CommitId &parentCommitId, const std::string &label,
                                              const std::shared_ptr<ValueProgram> &program,
                                              const std::shared_ptr<StreamCodecInstancing> &codec,
                                              Blob &opcodes) {
  if (!program) {
    throw ContainerErrors::unexpectedNullValue(Component, "makeMutations");
  }
  const double timestamp = TimeHelper::now();
  // The same encoded bytes go into the id and out to the caller; storing others would make
  // commitId compute a different id.
  Blob encoded = ValueOpcodeEncoder::encode(program->allOpcodes(), codec);
  // A Mutations commit still writes a target, the invalid id, so that all types encode the same
  // six fields.
  const CommitId id(commitBlob(parentCommitId, timestamp, label, CommitType::Mutations, CommitId::Invalid(),
                               encoded, codec));
  auto commit = make(
      CommitHeader::make(id, parentCommitId, timestamp, label, CommitType::Mutations, CommitId::Invalid()),
      program);
  // Only a commit that was made hands its opcodes out.
  opcodes = std::move(encoded);
  return commit;
}

std::shared_ptr<Commit> Commit::makeDecision(CommitType commitType, const CommitId &parentCommitId,
                                             const std::string &label, const CommitId &targetCommitId,
                                             const std::shared_ptr<StreamCodecInstancing> &codec) {
  const double timestamp = TimeHelper::now();
  // The empty blob matches the empty data that CommitDatabase stores with these commits, so
  // recomputing the id later gives the same result.
  const CommitId id(commitBlob(parentCommitId, timestamp, label, commitType, targetCommitId, Blob(), codec));
  return make(CommitHeader::make(id, parentCommitId, timestamp, label, commitType, targetCommitId), nullptr);
}

std::shared_ptr<Commit> Commit::makeDisable(const CommitId &parentCommitId, const std::string &label,
                                            const CommitId &targetCommitId,
                                            const std::shared_ptr<StreamCodecInstancing> &codec) {
  return makeDecision(CommitType::Disable, parentCommitId, label, targetCommitId, codec);
}

std::shared_ptr<Commit> Commit::makeEnable(const CommitId &parentCommitId, const std::string &label,
                                           const CommitId &targetCommitId,
                                           const std::shared_ptr<StreamCodecInstancing> &codec) {
  return makeDecision(CommitType::Enable, parentCommitId, label, targetCommitId, codec);
}

// The merged commit is recorded as the target, while the parent stays the line it is merged into;
// an ancestor search has to follow both.
std::shared_ptr<Commit> Commit::makeMerge(const CommitId &parentCommitId, const std::string &label,
                                          const CommitId &targetCommitId,
                                          const std::shared_ptr<StreamCodecInstancing> &codec) {
  return makeDecision(CommitType::Merge, parentCommitId, label, targetCommitId, codec);
}

// The record and its header must not be null; CommitDatabase::_fetchCommit checks both before it
// calls this.
CommitId Commit::commitId(const std::shared_ptr<CommitData> &commitData,
                          const std::shared_ptr<StreamCodecInstancing> &codec) {
  // The lookup names the codec because an id kept for one codec need not hold for another.
  if (auto known = commitData->computedId(codec.get())) {
    return *known;
  }
  const CommitHeader &header = *commitData->header();
  // The id that the header claims stays out, so the caller can compare the result with the id it
  // asked for.
  const CommitId id(commitBlob(header.parentCommitId(), header.timestamp(), header.label(),
                               header.commitType(), header.targetCommitId(), commitData->data(), codec));
  commitData->keepComputedId(codec, id);
  return id;
}

} // namespace Tavik
