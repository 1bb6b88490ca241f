/*
 * Builds the errors of the blob table operations, so that their domain, codes and wording are
 * settled in one place. The builders return an Error and leave the throw to the caller; the two
 * check functions at the end test a value and throw what a builder gives them. Callers pass the
 * component and, for nearly all builders, the operation's name, which goes into the text. Nothing
 * is looked up or kept between calls, so the numbers in a message are just those the caller
 * passed.
 */
#include "Tavik_SQLiteTableBlobErrors.h"

#include "Tavik_BlobId.h"

#include <limits>

namespace Tavik::SQLiteTableBlobErrors {

// Every builder here passes this domain, so an error is told apart by domain and code together. A
// changed text or code changes what callers that match on it see.
const std::string Domain = "SQLiteBlobErrors";

// Takes no operation name, so this text, unlike the others, can't show which operation missed the
// blob.
Error blobIsMissing(const std::string &component, const BlobId &blobId) {
  return Error::make(component, Domain, 0, "Blob " + blobId.hexString() + " is missing.");
}

Error blobIdIsInvalid(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 2, name + " attempt to use a invalid blod_id.");
}

Error blobSizeMismatch(const std::string &component, const std::string &name, const BlobId &blobId,
                       uint64_t required, uint64_t got) {
  return Error::make(component, Domain, 10,
                     "Blob size mismatch for " + blobId.hexString() + " required " +
                         std::to_string(required) + ", got " + std::to_string(got) + " [" + name + "].");
}

// maxLength is the limit found and required the smallest one accepted: with 1000000000 found and
// SQLiteTableBlob::RequiredMaxLength needed, the text asks for a MAX_LENGTH >= 2000000128.
Error blobMaxLength(const std::string &component, const std::string &name, uint64_t maxLength,
                    uint64_t required) {
  return Error::make(component, Domain, 11,
                     "sqlite MAX_LENGTH=" + std::to_string(maxLength) + " is to small," +
                         " a MAX_LENGTH >= " + std::to_string(required) + " is required" + " [" + name + "]");
}

Error blobIdMismatch(const std::string &component, const std::string &name, const BlobId &givenId,
                     const BlobId &computedId) {
  return Error::make(component, Domain, 12,
                     "the blob id " + givenId.hexString() + " is not the id " + computedId.hexString() +
                         " of the stored bytes [" + name + "].");
}

Error requireHugeBlob(const std::string &component, const std::string &name, const BlobId &blobId) {
  return Error::make(component, Domain, 20,
                     "the blob " + blobId.hexString() +
                         " exceeded 2GB and require the BlobStream|BlobIO API" + " [" + name + "].");
}

// For callers that hold only a row id. It has the same code as the overload that takes a blob id.
Error requireHugeBlob(const std::string &component, const std::string &name, int64_t rowId) {
  return Error::make(component, Domain, 20,
                     "the blob at rowid " + std::to_string(rowId) +
                         " exceeded 2GB and require the BlobStream|BlobIO API" + " [" + name + "].");
}

// Code 20 is also that of both requireHugeBlob overloads and of frozen, so the code alone doesn't
// tell these cases apart; only the message does.
Error notFrozen(const std::string &component, const std::string &name, const BlobId &blobId) {
  return Error::make(component, Domain, 20,
                     "the blob " + blobId.hexString() + " is not frozen" + " [" + name + "].");
}

// Takes ready text instead of a BlobId, so the caller can name rows that have no blob id yet, such
// as a stream's.
Error frozen(const std::string &component, const std::string &name, const std::string &text) {
  return Error::make(component, Domain, 20, "the blob " + text + " is frozen" + " [" + name + "].");
}

Error invalidOffset(const std::string &component, const std::string &name, const std::string &text,
                    uint64_t offset) {
  return Error::make(component, Domain, 31,
                     "invalid offset " + std::to_string(offset) + " for blob " + text + " [" + name + "].");
}

// Shares code 31 with invalidOffset, but is for a range that runs past the end: size 10 at offset
// 95 of a 100-byte blob would end at 105. The sum isn't computed here, so huge values can't wrap
// in the message.
Error invalidSizeAtOffset(const std::string &component, const std::string &name, const std::string &text,
                          uint64_t size, uint64_t offset, uint64_t blobSize) {
  return Error::make(component, Domain, 31,
                     "invalid size " + std::to_string(size) + " at offset " + std::to_string(offset) +
                         " (offset + size) > " + std::to_string(blobSize) + ")" + "for blob " + text + " [" +
                         name + "].");
}

// The text puts "the " before what, so pass a bare noun: "stream" with 40 and 100 gives "the
// stream holds 40 of 100 bytes".
Error incomplete(const std::string &component, const std::string &name, const std::string &what,
                 uint64_t held, uint64_t size) {
  return Error::make(component, Domain, 21,
                     "the " + what + " holds " + std::to_string(held) + " of " + std::to_string(size) +
                         " bytes [" + name + "].");
}

Error streamNotHeld(const std::string &component, const std::string &name, const std::string &text) {
  return Error::make(component, Domain, 22,
                     "the stream " + text +
                         " is not open on this connection: a server's peer reaches only the streams that "
                         "its connection opened, and those go when the connection ends [" +
                         name + "].");
}

// held is the count of bytes present from offset 0 without a gap, and so also the offset where the
// next new byte belongs: with 40 held, a write at 50 would skip bytes 40 to 49.
Error writeGap(const std::string &component, const std::string &name, const std::string &text,
               uint64_t offset, uint64_t held) {
  return Error::make(component, Domain, 32,
                     "invalid offset " + std::to_string(offset) + " for blob " + text +
                         ": its bytes are written in order and it holds " + std::to_string(held) + " [" +
                         name + "].");
}

Error limit(const std::string &component, const std::string &name, const std::string &what,
            const std::string &subject, uint64_t value, uint64_t maximum) {
  return Error::make(component, Domain, 40,
                     std::to_string(value) + " is greater than " + std::to_string(maximum) + " for " + what +
                         " for " + subject + " [" + name + "].");
}

// Tests only the id's own validity; whether it matches the bytes is for
// SQLiteTableBlob::verifyBlob to prove.
void checkBlobId(const std::string &component, const std::string &name, const BlobId &blobId) {
  if (!blobId.isValid()) {
    throw blobIdIsInvalid(component, name);
  }
}

// SQLite integers are signed 64-bit, so a larger unsigned value would not keep its meaning when
// stored. The maximum itself, 9223372036854775807, passes; one more throws. The check has to come
// before the cast to int64_t.
void checkInt64Limit(const std::string &component, const std::string &name, const std::string &subject,
                     uint64_t value) {
  // Widened to unsigned so that both sides of the comparison have the same type and value is never
  // read as negative.
  constexpr uint64_t maximum = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (value > maximum) {
    throw limit(component, name, "int64", subject, value, maximum);
  }
}

} // namespace Tavik::SQLiteTableBlobErrors
