/*
 * Vets answers decoded from a remote backend and throws through refuse at the first record that
 * breaks a rule, so a caller sees either a plain return or an exception. The public checks handle
 * null answers and counts, then pass single records to the file-local helpers for layout, header,
 * and membership with duplicates. List checks keep a set of ids seen so far, which lives for one
 * call only; nothing is shared between calls. Records are read and never changed, and ids that
 * were asked for but are missing from a list raise no error here.
 */
#include "Tavik_BackendAnswerHelper.h"

#include "Tavik_BlobLayout.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_Definitions.h"
#include "Tavik_RPCProtocolErrors.h"

namespace Tavik {

namespace {

// Shared by the single and the list blob checks. The id serves only for the error text, so callers
// compare it with the asked one first.
void answerCheckLayout(const BackendAnswerHelper::Call &call, const BlobId &blobId,
                       const BlobLayout &layout) {
  // Compared as a number, because an enum read from a stream can hold a value that matches none of
  // its enumerators. Both ends need testing since the type is signed: -1 would pass the upper
  // bound alone. A layout of 0 components is refused even when its data type is in range.
  const auto dataType = static_cast<int32_t>(layout.dataType());
  if (dataType < 0 || dataType > static_cast<int32_t>(BlobLayout::DataType::Double) ||
      layout.components() == 0) {
    BackendAnswerHelper::refuse(call, "the blob " + blobId.hexString() +
                                          " has an unknown layout (data type " + std::to_string(dataType) +
                                          ", " + std::to_string(layout.components()) + " components)");
  }
}

// One record of a list answer: asked for, and not answered before.
template <typename Id>
void answerCheckListed(const BackendAnswerHelper::Call &call, const Id &id, const std::set<Id> *asked,
                       std::set<Id> &seen, const char *kind) {
  // With a null asked set any id is accepted here, and only the test for repeats below still
  // applies.
  if (asked != nullptr && asked->count(id) == 0) {
    BackendAnswerHelper::refuse(call, std::string(kind) + " " + id.hexString() + " was not asked for");
  }
  // insert reports false when the id is already in the set, so one lookup both tests and records
  // it. For the ids A, B, A the third call refuses.
  if (!seen.insert(id).second) {
    BackendAnswerHelper::refuse(call, std::string(kind) + " " + id.hexString() + " comes twice");
  }
}

// Must run before other code reads through the header: a null one ends here with an exception, so
// callers can dereference it afterwards.
void answerCheckHeader(const BackendAnswerHelper::Call &call, const std::shared_ptr<CommitHeader> &header) {
  if (!header) {
    BackendAnswerHelper::refuse(call, "a commit without a header");
  }
  const auto type = static_cast<int32_t>(header->commitType());
  // The accepted types are the unbroken range from Mutations to Merge; a new type outside these
  // two ends needs this test changed too.
  if (type < static_cast<int32_t>(CommitType::Mutations) || type > static_cast<int32_t>(CommitType::Merge)) {
    BackendAnswerHelper::refuse(call, "the commit " + header->commitId().hexString() +
                                          " has the unknown commit type " + std::to_string(type));
  }
}

void answerCheckCommitList(const BackendAnswerHelper::Call &call,
                           const std::vector<std::shared_ptr<CommitData>> &answer,
                           const std::set<CommitId> *asked) {
  // Cuts an oversized list short before any record is looked at: 3 commits for 2 asked must hold a
  // repeat or a stranger anyway. A shorter list passes, and without an asked set there is no
  // limit.
  if (asked != nullptr && answer.size() > asked->size()) {
    BackendAnswerHelper::refuse(call, std::to_string(answer.size()) + " commits for " +
                                          std::to_string(asked->size()) + " asked");
  }
  std::set<CommitId> seen;
  for (const auto &commitData : answer) {
    if (!commitData) {
      BackendAnswerHelper::refuse(call, "a null commit");
    }
    // Has to come before the next line, which takes the commit id from the header.
    answerCheckHeader(call, commitData->header());
    answerCheckListed(call, commitData->header()->commitId(), asked, seen, "the commit");
  }
}

} // namespace

// Never returns, which is why the null tests in the callers need no else or return before they
// dereference.
void BackendAnswerHelper::refuse(const Call &call, const std::string &what) {
  throw RPCProtocolErrors::invalidAnswer(call.component, call.operation, call.peer, what);
}

void BackendAnswerHelper::checkDefinitions(const Call &call,
                                           const std::shared_ptr<Definitions const> &answer) {
  // Only presence is tested; the content of the definitions is not looked at.
  if (!answer) {
    refuse(call, "no definitions");
  }
}

void BackendAnswerHelper::checkBlobStatistics(const Call &call,
                                              const std::shared_ptr<BlobStatistics> &answer) {
  if (!answer) {
    refuse(call, "no statistics");
  }
}

void BackendAnswerHelper::checkBlobInfo(const Call &call, const std::shared_ptr<BlobInfo> &answer,
                                        const BlobId &asked) {
  if (!answer) {
    return;
  }
  // The id comes before the layout, so a layout error always names the blob that was asked for.
  if (answer->blobId() != asked) {
    refuse(call, "the blob " + answer->blobId().hexString() + " was not asked for");
  }
  answerCheckLayout(call, answer->blobId(), answer->blobLayout());
}

void BackendAnswerHelper::checkBlobInfos(const Call &call,
                                         const std::vector<std::shared_ptr<BlobInfo>> &answer,
                                         const std::set<BlobId> &asked) {
  if (answer.size() > asked.size()) {
    refuse(call, std::to_string(answer.size()) + " blobs for " + std::to_string(asked.size()) + " asked");
  }
  // Starts empty for each answer, so the same blob may come again in a later one.
  std::set<BlobId> seen;
  for (const auto &info : answer) {
    if (!info) {
      refuse(call, "a null blob info");
    }
    answerCheckListed(call, info->blobId(), &asked, seen, "the blob");
    answerCheckLayout(call, info->blobId(), info->blobLayout());
  }
}

void BackendAnswerHelper::checkBlobDatas(const Call &call,
                                         const std::vector<std::shared_ptr<BlobData>> &answer,
                                         const std::set<BlobId> &asked) {
  if (answer.size() > asked.size()) {
    refuse(call, std::to_string(answer.size()) + " blobs for " + std::to_string(asked.size()) + " asked");
  }
  std::set<BlobId> seen;
  for (const auto &data : answer) {
    if (!data) {
      refuse(call, "a null blob data");
    }
    // Same order as for blob infos: an unasked or repeated id is reported before a bad layout.
    answerCheckListed(call, data->blobId(), &asked, seen, "the blob");
    answerCheckLayout(call, data->blobId(), data->blobLayout());
  }
}

// A set cannot hold an id twice, so membership is the only test needed, and it also keeps the
// answer from outgrowing asked. An empty answer passes.
void BackendAnswerHelper::checkBlobIds(const Call &call, const std::set<BlobId> &answer,
                                       const std::set<BlobId> &asked) {
  for (const BlobId &id : answer) {
    if (asked.count(id) == 0) {
      refuse(call, "the blob " + id.hexString() + " was not asked for");
    }
  }
}

void BackendAnswerHelper::checkCommitHeader(const Call &call, const std::shared_ptr<CommitHeader> &answer,
                                            const CommitId &asked) {
  if (!answer) {
    return;
  }
  answerCheckHeader(call, answer);
  if (answer->commitId() != asked) {
    refuse(call, "the commit " + answer->commitId().hexString() + " was not asked for");
  }
}

void BackendAnswerHelper::checkCommitData(const Call &call, const std::shared_ptr<CommitData> &answer,
                                          const CommitId &asked) {
  if (answer) {
    // Needed although checkCommitHeader runs the same test: that method takes null for an absent
    // commit and returns, so commit data without a header would pass.
    answerCheckHeader(call, answer->header());
    checkCommitHeader(call, answer->header(), asked);
  }
}

void BackendAnswerHelper::checkCommitDatas(const Call &call,
                                           const std::vector<std::shared_ptr<CommitData>> &answer,
                                           const std::set<CommitId> *asked) {
  answerCheckCommitList(call, answer, asked);
}

void BackendAnswerHelper::checkSyncData(const Call &call, const std::shared_ptr<CommitSyncData> &answer,
                                        const std::set<CommitId> &asked) {
  if (!answer) {
    refuse(call, "no sync data");
  }
  // The address of a reference is never null, so the limit and membership tests always apply here;
  // with an empty asked set only an empty commit list passes.
  answerCheckCommitList(call, answer->commitDatas(), &asked);
}

} // namespace Tavik
