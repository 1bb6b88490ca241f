// The path binary form: writer, reader, encoder and decoder.
#include "Tavik_ContainerErrors.h"
#include "Tavik_Path.h"
#include "Tavik_PathDecoder.h"
#include "Tavik_PathEncoder.h"
#include "Tavik_PathReader.h"
#include "Tavik_PathWriter.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeWriter.h"
#include "Tavik_Value.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueWriter.h"

#include <vector>

namespace Tavik {

// Converts a path to bytes and back, as a flat list of boxes in which each component takes two:
// its kind number and its value. The writer and the reader work on an open stream and must agree
// on that order; the encoder and the decoder wrap them with a codec that turns the stream into a
// blob or a blob into a stream. Reading takes all boxes off the stream first and builds the path
// from them afterwards.
const std::string PathReader::Component = "Tavik.PathReader";

const std::string PathWriter::Component = "Tavik.PathWriter";

namespace {

// The value form of one present any box, written without building the box.
void writeBoxed(const std::shared_ptr<Type> &type, const std::shared_ptr<const Value> &value,
                const std::shared_ptr<StreamWriting> &stream) {
  // Presence flag, type, value: the reader takes these back as one any, so the order is part of
  // the format.
  stream->writeBool(true);
  TypeWriter::write(type, stream);
  ValueWriter::write(value, stream);
}

} // namespace

// Writes the box count, then the pairs in path order. A null path or stream is refused before the
// first byte.
void PathWriter::write(const std::shared_ptr<const Path> &path,
                       const std::shared_ptr<StreamWriting> &stream) {
  if (!path || !stream) {
    throw ContainerErrors::unexpectedNullValue(PathWriter::Component, "write");
  }
  // One write for every box, as they are read in one read.
  StreamWriteScope scope(*stream);
  const auto &components = path->components();
  // The count is of boxes, not components: a path of 3 components writes 6, and a root path writes
  // 0.
  stream->writeUInt64(2 * static_cast<uint64_t>(components.size()));
  for (const auto &component : components) {
    // The numeric value of the component kind goes into the bytes, so renumbering
    // PathComponentType would change the meaning of paths already written.
    writeBoxed(TypeUInt8::Instance(), ValueUInt8::make(static_cast<uint8_t>(component->type)), stream);
    writeBoxed(component->value->type(), component->value, stream);
  }
}

// Checks the count, reads that many boxes, then replays the pairs on a new path. An error in any
// step leaves by exception, before the path is handed out.
std::shared_ptr<Path> PathReader::read(const std::shared_ptr<StreamReading> &stream,
                                       const std::shared_ptr<const Definitions> &definitions,
                                       ValueReader::KeyReading keys) {
  if (!stream) {
    throw ContainerErrors::unexpectedNullValue(PathReader::Component, "read");
  }
  // One read for every box: they share its budget.
  StreamReadScope scope(*stream);
  const uint64_t count = stream->readUInt64();
  // Every box takes at least its presence flag.
  StreamReadingHelper::checkCount(*stream, count, 1, PathReader::Component, "read");
  std::vector<std::shared_ptr<Value>> elements;
  elements.reserve(StreamReadingHelper::reservable(*stream, count, 1));
  for (uint64_t i = 0; i < count; ++i) {
    elements.push_back(ValueReader::read(TypeAny::Instance(), stream, definitions, false, keys));
  }

  std::shared_ptr<Path> path = Path::make();
  for (uint64_t i = 0; i < count; i += 2) {
    // The kind comes back as a plain number and is matched against the component kinds below, so a
    // number outside them reaches the default case.
    const uint8_t kind = ValueUInt8::cast(ValueAny::cast(elements[i])->unwrap())->value;
    // An odd count leaves a kind without a value: with 3 boxes, i is 2 and 3 >= 3 raises the error
    // before the access.
    if (i + 1 >= count) {
      throw ContainerErrors::indexOutOfRange(PathReader::Component, "read", i + 1);
    }
    const std::shared_ptr<Value> &value = ValueAny::cast(elements[i + 1])->unwrap();
    switch (static_cast<PathComponentType>(kind)) {
    // An unwrap carries nothing, so its second box is read but not used.
    case PathComponentType::Unwrap: path->unwrap(); break;
    case PathComponentType::Index: path->index(ValueUInt64::cast(value)->value); break;
    case PathComponentType::Key: path->key(std::shared_ptr<const Value>(value)); break;
    case PathComponentType::Position: path->position(ValueUUId::cast(value)->value); break;
    case PathComponentType::Field: path->field(ValueString::cast(value)->value); break;
    case PathComponentType::Entry: path->entry(value); break;
    case PathComponentType::Element: path->element(ValueUInt64::cast(value)->value); break;
    default: break; // not a component kind: the pair is skipped
    }
  }
  return path;
}

// Only the codec is checked here; a null path is refused by PathWriter::write and named as its
// error.
Blob PathEncoder::encode(const std::shared_ptr<const Path> &path,
                         const std::shared_ptr<StreamCodecInstancing> &codec) {
  if (!codec) {
    throw ContainerErrors::unexpectedNullValue("Tavik.PathEncoder", "encode");
  }
  std::shared_ptr<StreamEncoding> encoder = codec->createEncoder();
  PathWriter::write(path, encoder);
  return encoder->endEncoding();
}

// Key values are read with the default of PathReader::read, which is KeyReading::Checked.
std::shared_ptr<Path> PathDecoder::decode(const Blob &blob,
                                          const std::shared_ptr<StreamCodecInstancing> &codec,
                                          const std::shared_ptr<const Definitions> &definitions) {
  if (!codec) {
    throw ContainerErrors::unexpectedNullValue("Tavik.PathDecoder", "decode");
  }
  std::shared_ptr<StreamDecoding> decoder = codec->createDecoder(blob);
  return PathReader::read(decoder, definitions);
}

} // namespace Tavik
