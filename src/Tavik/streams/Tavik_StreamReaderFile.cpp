#include "Tavik_StreamReaderFile.h"

#include "Tavik_StreamErrors.h"

#include <limits>

namespace Tavik {

const std::string StreamReaderFile::Component = "Tavik.StreamReaderFile";

namespace {}

StreamReaderFile::StreamReaderFile(Token, std::ifstream stream) : _stream(std::move(stream)) {}

std::shared_ptr<StreamReaderFile> StreamReaderFile::make(const std::string &path) {
  std::ifstream stream(path, std::ios::in | std::ios::binary);
  if (!stream.is_open()) {
    throw StreamErrors::isNotOpened(Component, path);
  }
  return std::make_shared<StreamReaderFile>(Token{}, std::move(stream));
}

void StreamReaderFile::read(uint8_t *bytes, uint64_t count) {
  if (count == 0) {
    return;
  }
  if (count > static_cast<uint64_t>(std::numeric_limits<std::streamsize>::max())) {
    _stream.setstate(std::ios::failbit);
    throw StreamErrors::prematureEndOfStream(Component, "read");
  }
  _stream.read(reinterpret_cast<char *>(bytes), static_cast<std::streamsize>(count));
  if (!_stream || static_cast<uint64_t>(_stream.gcount()) != count) {
    _stream.setstate(std::ios::failbit);
    throw StreamErrors::prematureEndOfStream(Component, "read");
  }
}

uint64_t StreamReaderFile::offset() { return static_cast<uint64_t>(std::streamoff(_stream.tellg())); }

uint64_t StreamReaderFile::available() {
  const std::streamsize ready = _stream.good() ? _stream.rdbuf()->in_avail() : 0;
  return ready > 0 ? static_cast<uint64_t>(ready) : 0;
}

void StreamReaderFile::close() {
  if (_stream.is_open()) {
    _stream.close();
  }
  _stream.setstate(std::ios::failbit);
}

} // namespace Tavik
