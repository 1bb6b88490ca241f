#include "Tavik_StreamWriterFile.h"

#include "Tavik_StreamErrors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace Tavik {

const std::string StreamWriterFile::Component = "Tavik.StreamWriterFile";

StreamWriterFile::StreamWriterFile(Token, int descriptor) : _descriptor(descriptor) {
  _buffer.reserve(BufferBytes);
}

StreamWriterFile::~StreamWriterFile() {
  // No interruption check here: a destructor may not throw, so it waits.
  if (!_closed && !_failed) {
    flushBuffer(false);
  }
  closeDescriptor();
}

std::shared_ptr<StreamWriterFile> StreamWriterFile::make(const std::string &path) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    throw StreamErrors::isNotOpened(Component, path);
  }
  return std::make_shared<StreamWriterFile>(Token{}, descriptor);
}

bool StreamWriterFile::handOver(const uint8_t *bytes, uint64_t count, uint64_t &sent, bool interruptible) {
  constexpr uint64_t most = static_cast<uint64_t>(std::numeric_limits<ssize_t>::max());
  while (sent < count) {
    const uint64_t piece = count - sent < most ? count - sent : most;
    const ssize_t took = ::write(_descriptor, bytes + sent, static_cast<size_t>(piece));
    if (took < 0 && errno != EINTR) {
      return false;
    }
    if (took == 0) {
      return false;
    }
    if (took > 0) {
      sent += static_cast<uint64_t>(took);
    }
    // A wait that a signal interrupted ends in EINTR, or in a short count
    // when the file took some bytes first: the check runs before the next wait.
    if (static_cast<uint64_t>(took) != piece && interruptible && _interruption) {
      _interruption();
    }
  }
  return true;
}

bool StreamWriterFile::flushBuffer(bool interruptible) {
  uint64_t sent = 0;
  // What the file took leaves the buffer, also when the check gives up the wait.
  struct Consume {
    std::vector<uint8_t> &buffer;
    uint64_t &sent;
    ~Consume() { buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(sent)); }
  } consume{_buffer, sent};
  return handOver(_buffer.data(), _buffer.size(), sent, interruptible);
}

void StreamWriterFile::write(const uint8_t *bytes, uint64_t count) {
  if (_closed || _failed) {
    _failed = true;
    throw StreamErrors::writeFailed(Component, "write");
  }
  // Only a small write that the buffer has room for waits in it; any other
  // goes to the file at once behind what the buffer held (in one hand-over
  // when it fits in the buffer), so that another process (a FIFO's reader,
  // one that reads the file) sees it when the write returns.
  const uint64_t room = BufferBytes - _buffer.size();
  if (count < room) {
    _buffer.insert(_buffer.end(), bytes, bytes + count);
    if (count >= DirectBytes && !flushBuffer(true)) {
      _failed = true;
      throw StreamErrors::writeFailed(Component, "write");
    }
    return;
  }
  if (!flushBuffer(true)) {
    _failed = true;
    throw StreamErrors::writeFailed(Component, "write");
  }
  uint64_t sent = 0;
  if (!handOver(bytes, count, sent, true)) {
    _failed = true;
    throw StreamErrors::writeFailed(Component, "write");
  }
}

uint64_t StreamWriterFile::offset() {
  if (_closed || _failed) {
    return std::numeric_limits<uint64_t>::max();
  }
  const off_t position = ::lseek(_descriptor, 0, SEEK_CUR);
  if (position < 0) {
    return std::numeric_limits<uint64_t>::max();
  }
  return static_cast<uint64_t>(position) + _buffer.size();
}

void StreamWriterFile::close() {
  if (_closed) {
    return;
  }
  bool failed = _failed;
  if (!failed) {
    try {
      failed = !flushBuffer(true);
    } catch (...) {
      // the interruption check gave up the wait: closed without the rest
      abandon();
      throw;
    }
  }
  _closed = true;
  _buffer.clear();
  if (::close(_descriptor) != 0 && errno != EINTR) {
    failed = true;
  }
  _descriptor = -1;
  _failed = true;
  if (failed) {
    throw StreamErrors::writeFailed(Component, "close");
  }
}

void StreamWriterFile::abandon() {
  _closed = true;
  _failed = true;
  _buffer.clear();
  closeDescriptor();
}

void StreamWriterFile::closeDescriptor() {
  if (_descriptor >= 0) {
    ::close(_descriptor);
    _descriptor = -1;
  }
}

} // namespace Tavik
