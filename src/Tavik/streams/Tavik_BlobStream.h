#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_SHA1.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// The caller's side of copying a blob into a store in pieces. It keeps no
// bytes: it counts what has been appended and runs the SHA-1 of the blob id
// over the pieces, so that blobId() of the closed stream equals
// BlobId(layout, whole blob). Pieces must arrive in order; one thread at a time.
class BlobStream {
  struct Token {
    explicit Token() = default;
  };

public:
  BlobStream(Token, const UUId &streamId, const BlobLayout &blobLayout, uint64_t size);

  static std::shared_ptr<BlobStream> make(const UUId &streamId, const BlobLayout &blobLayout, uint64_t size);

  const UUId &streamId() const { return _streamId; }

  // Raises BlobStreamErrors::isClosed on a closed stream and tooManyBytes for
  // a piece beyond remaining(); a refused piece changes nothing.
  void append(const uint8_t *data, uint64_t size);
  // Raises BlobStreamErrors::missingBytes while bytes are missing (the stream
  // stays open); closing a closed stream succeeds again.
  void close();

  // Ends a stream whose bytes will never arrive: it stays closed, and close
  // and blobId raise as for a stream that is closed, respectively open.
  void abandon();

  bool isClosed() const { return _closed; }
  uint64_t remaining() const { return _remaining; }
  uint64_t offset() const { return _offset; }

  // Raises BlobStreamErrors::notClosed on an open stream.
  BlobId blobId() const;

private:
  UUId _streamId;
  BlobLayout _layout;
  uint64_t _size;
  uint64_t _remaining;
  uint64_t _offset = 0;
  bool _closed = false;
  bool _abandoned = false;
  SHA1 _hasher;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
