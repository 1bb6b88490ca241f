/*
 * Reads a file descriptor through a buffer whose unread bytes lie from _begin up to _end. read
 * serves a request from there if it can; otherwise readOn uses up the remainder and calls receive
 * for more, past the buffer for large requests. Running out of bytes ends in fail, which sets
 * _failed for good, whereas an exception from the interruption check puts the bytes back and
 * leaves the stream usable.
 */
#include "Tavik_StreamReaderFile.h"

#include "Tavik_StreamErrors.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace Tavik {

const std::string StreamReaderFile::Component = "Tavik.StreamReaderFile";

StreamReaderFile::StreamReaderFile(Token, int descriptor) : _descriptor(descriptor), _buffer(BufferBytes) {}

StreamReaderFile::~StreamReaderFile() {
  if (_descriptor >= 0) {
    ::close(_descriptor);
  }
}

std::shared_ptr<StreamReaderFile> StreamReaderFile::make(const std::string &path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    throw StreamErrors::isNotOpened(Component, path);
  }
  return std::make_shared<StreamReaderFile>(Token{}, descriptor);
}

void StreamReaderFile::read(uint8_t *bytes, uint64_t count) {
  if (count != 0 && count <= _end - _begin) {
    std::memcpy(bytes, _buffer.data() + _begin, static_cast<size_t>(count));
    _begin += count;
    return;
  }
  if (count != 0) {
    readOn(bytes, count);
  }
}

void StreamReaderFile::readOn(uint8_t *bytes, uint64_t count) {
  if (_failed) {
    throw StreamErrors::prematureEndOfStream(Component, "read");
  }
  uint64_t got = _end - _begin;
  if (got != 0) {
    std::memcpy(bytes, _buffer.data() + _begin, static_cast<size_t>(got));
  }
  // What was unread now sits in the caller's bytes, so the buffer counts as empty and may be
  // resized or refilled.
  _begin = _end = 0;
  if (_buffer.size() > BufferBytes) {
    // what an interrupted large read left has been taken again
    _buffer.resize(BufferBytes);
    _buffer.shrink_to_fit();
  }
  try {
    while (got < count) {
      const uint64_t left = count - got;
      if (left >= BufferBytes) {
        const uint64_t took = receive(bytes + got, left);
        if (took == 0) {
          fail();
        }
        got += took;
        continue;
      }
      const uint64_t took = receive(_buffer.data(), BufferBytes);
      if (took == 0) {
        fail();
      }
      // With 100 bytes left and 4096 received, 100 go to the caller and the range from 100 to 4096
      // stays for later reads.
      const uint64_t used = took < left ? took : left;
      std::memcpy(bytes + got, _buffer.data(), static_cast<size_t>(used));
      got += used;
      _begin = used;
      _end = took;
    }
  } catch (...) {
    // fail sets the flag before it throws, so a failed stream gets nothing back.
    if (!_failed) {
      // The interruption check gave up the wait, which only an empty buffer
      // meets: what this read received goes back to the buffer.
      if (_buffer.size() < got) {
        _buffer.resize(static_cast<size_t>(got));
      }
      if (got != 0) {
        std::memcpy(_buffer.data(), bytes, static_cast<size_t>(got));
      }
      _begin = 0;
      _end = got;
    }
    throw;
  }
}

uint64_t StreamReaderFile::receive(uint8_t *bytes, uint64_t count) {
  constexpr uint64_t most = static_cast<uint64_t>(std::numeric_limits<ssize_t>::max());
  // POSIX leaves a larger count than this to the implementation; the loop in readOn asks again for
  // the rest.
  const size_t piece = static_cast<size_t>(count < most ? count : most);
  while (true) {
    const ssize_t took = ::read(_descriptor, bytes, piece);
    if (took >= 0) {
      return static_cast<uint64_t>(took);
    }
    if (errno != EINTR) {
      // An error looks like the end of the file to readOn, so both become the same failure.
      return 0;
    }
    // A wait that a signal interrupted: the check runs before the next wait.
    if (_interruption) {
      _interruption();
    }
  }
}

void StreamReaderFile::fail() {
  _failed = true;
  _begin = _end = 0;
  throw StreamErrors::prematureEndOfStream(Component, "read");
}

uint64_t StreamReaderFile::offset() {
  if (_failed) {
    return std::numeric_limits<uint64_t>::max();
  }
  const off_t position = ::lseek(_descriptor, 0, SEEK_CUR);
  if (position < 0) {
    return std::numeric_limits<uint64_t>::max();
  }
  // The descriptor stands after everything buffered, so the unread part is subtracted: at 8192
  // with 8092 unread the offset is 100.
  return static_cast<uint64_t>(position) - (_end - _begin);
}

uint64_t StreamReaderFile::available() {
  if (_failed) {
    return 0;
  }
  int ready = 0;
  if (::ioctl(_descriptor, FIONREAD, &ready) != 0 || ready < 0) {
    ready = 0;
  }
  return (_end - _begin) + static_cast<uint64_t>(ready);
}

void StreamReaderFile::close() {
  if (_descriptor >= 0) {
    ::close(_descriptor);
    // The -1 keeps the destructor from closing a number that the system may since have given to
    // another file.
    _descriptor = -1;
  }
  // Later reads then throw in readOn before they touch the closed descriptor or the emptied
  // buffer.
  _failed = true;
  _begin = _end = 0;
  _buffer.clear();
  _buffer.shrink_to_fit();
}

} // namespace Tavik
