#include "Tavik_StreamWriterFile.h"

#include "Tavik_StreamErrors.h"

#include <limits>

namespace Tavik {

const std::string StreamWriterFile::Component = "Tavik.StreamWriterFile";

StreamWriterFile::StreamWriterFile(Token, std::ofstream stream) : _stream(std::move(stream)) {}

std::shared_ptr<StreamWriterFile> StreamWriterFile::make(const std::string &path) {
  std::ofstream stream(path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!stream.is_open()) {
    throw StreamErrors::isNotOpened(Component, path);
  }
  return std::make_shared<StreamWriterFile>(Token{}, std::move(stream));
}

void StreamWriterFile::write(const uint8_t *bytes, uint64_t count) {
  if (!_stream.is_open() || !_stream.good()) {
    _stream.setstate(std::ios::failbit);
    throw StreamErrors::writeFailed(Component, "write");
  }
  constexpr uint64_t most = static_cast<uint64_t>(std::numeric_limits<std::streamsize>::max());
  while (count > 0) {
    uint64_t piece = count < most ? count : most;
    _stream.write(reinterpret_cast<const char *>(bytes), static_cast<std::streamsize>(piece));
    if (!_stream) {
      throw StreamErrors::writeFailed(Component, "write");
    }
    bytes += piece;
    count -= piece;
  }
}

uint64_t StreamWriterFile::offset() { return static_cast<uint64_t>(std::streamoff(_stream.tellp())); }

void StreamWriterFile::close() {
  if (_closed) {
    return;
  }
  _closed = true;
  bool failed = !_stream.is_open() || !_stream.good();
  if (_stream.is_open()) {
    _stream.close(); // flushes; sets failbit when the flush or the close fails
  }
  failed = failed || _stream.fail();
  _stream.setstate(std::ios::failbit);
  if (failed) {
    throw StreamErrors::writeFailed(Component, "close");
  }
}

} // namespace Tavik
