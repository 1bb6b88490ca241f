#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <string>

namespace Tavik {

class BlobId;

// Failures of the blob table "kq_blob". Every builder but blobIsMissing takes
// the raising component and the operation's name, which ends the message.
namespace SQLiteTableBlobErrors {

extern const std::string Domain; // "SQLiteBlobErrors"

// code 0; raised by no table operation.
Error blobIsMissing(const std::string &component, const BlobId &blobId);
// code 2: the all-zero id where a real one is needed.
Error blobIdIsInvalid(const std::string &component, const std::string &name);
// code 10: a remote read answered another byte count than asked.
Error blobSizeMismatch(const std::string &component, const std::string &name, const BlobId &blobId,
                       uint64_t required, uint64_t got);
// code 11: the library's MAX_LENGTH is below what a row needs.
Error blobMaxLength(const std::string &component, const std::string &name, uint64_t maxLength,
                    uint64_t required);
// code 12: the id handed in is not the id of the bytes and layout it names.
Error blobIdMismatch(const std::string &component, const std::string &name, const BlobId &givenId,
                     const BlobId &computedId);
// code 20: a blob of several rows reached by a whole-blob operation.
Error requireHugeBlob(const std::string &component, const std::string &name, const BlobId &blobId);
Error requireHugeBlob(const std::string &component, const std::string &name, int64_t rowId);
// code 20.
Error notFrozen(const std::string &component, const std::string &name, const BlobId &blobId);
// code 20; text names the blob.
Error frozen(const std::string &component, const std::string &name, const std::string &text);
// code 21: a stream closed, or a zero blob frozen, before all its bytes were
// written; what names it ("stream {...}", "blob <hex>").
Error incomplete(const std::string &component, const std::string &name, const std::string &what,
                 uint64_t held, uint64_t size);
// code 22: a server's peer names a stream that its connection did not open,
// or that it already closed or deleted; text names the stream ("{...}").
Error streamNotHeld(const std::string &component, const std::string &name, const std::string &text);
// code 31: no row holds the offset.
Error invalidOffset(const std::string &component, const std::string &name, const std::string &text,
                    uint64_t offset);
// code 31: the range runs past the blob's end.
Error invalidSizeAtOffset(const std::string &component, const std::string &name, const std::string &text,
                          uint64_t size, uint64_t offset, uint64_t blobSize);
// code 32: a write that starts past the bytes written so far (held, as an
// offset in the whole blob): bytes are written in order.
Error writeGap(const std::string &component, const std::string &name, const std::string &text,
               uint64_t offset, uint64_t held);
// code 40: value above maximum for what, about subject.
Error limit(const std::string &component, const std::string &name, const std::string &what,
            const std::string &subject, uint64_t value, uint64_t maximum);

// Raises blobIdIsInvalid for the all-zero id.
void checkBlobId(const std::string &component, const std::string &name, const BlobId &blobId);
// Raises limit(..., "int64", subject, value, 2^63 - 1) for a value of 2^63 or more.
void checkInt64Limit(const std::string &component, const std::string &name, const std::string &subject,
                     uint64_t value);

} // namespace SQLiteTableBlobErrors
} // namespace Tavik
