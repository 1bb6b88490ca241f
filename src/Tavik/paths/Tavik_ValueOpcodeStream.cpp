// The opcode list binary form: writer, reader, encoder and decoder.
#include "Tavik_ContainerErrors.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_ValueOpcodeDecoder.h"
#include "Tavik_ValueOpcodeEncoder.h"
#include "Tavik_ValueOpcodeReader.h"
#include "Tavik_ValueOpcodeWriter.h"

namespace Tavik {

const std::string ValueOpcodeReader::Component = "Tavik.ValueOpcodeReader";

namespace {

// Every opcode holds at least its type byte and the three ids of its key.
constexpr uint64_t MinOpcodeBytes = 1 + 3 * 16;

std::shared_ptr<ValueOpcode> readOpcode(const std::shared_ptr<StreamReading> &stream,
                                        const std::shared_ptr<const Definitions> &definitions) {
  const uint8_t type = stream->readUInt8();
  switch (static_cast<ValueOpcodeType>(type)) {
  case ValueOpcodeType::Document_Set: return ValueOpcodeDocumentSet::read(stream, definitions);
  case ValueOpcodeType::Document_Update: return ValueOpcodeDocumentUpdate::read(stream, definitions);
  case ValueOpcodeType::Set_Union: return ValueOpcodeSetUnion::read(stream, definitions);
  case ValueOpcodeType::Set_Subtract: return ValueOpcodeSetSubtract::read(stream, definitions);
  case ValueOpcodeType::Map_Union: return ValueOpcodeMapUnion::read(stream, definitions);
  case ValueOpcodeType::Map_Subtract: return ValueOpcodeMapSubtract::read(stream, definitions);
  case ValueOpcodeType::Map_Update: return ValueOpcodeMapUpdate::read(stream, definitions);
  case ValueOpcodeType::XArray_Insert: return ValueOpcodeXArrayInsert::read(stream, definitions);
  case ValueOpcodeType::XArray_Update: return ValueOpcodeXArrayUpdate::read(stream, definitions);
  case ValueOpcodeType::XArray_Remove: return ValueOpcodeXArrayRemove::read(stream, definitions);
  }
  throw PanicErrors::unhandledOpcodeType(ValueOpcodeReader::Component, "readOpcode", type);
}

} // namespace

void ValueOpcodeWriter::write(const ValueOpcodes &opcodes, const std::shared_ptr<StreamWriting> &stream) {
  if (!stream) {
    throw ContainerErrors::unexpectedNullValue("Tavik.ValueOpcodeWriter", "write");
  }
  for (const auto &opcode : opcodes) {
    if (!opcode) {
      throw ContainerErrors::unexpectedNullValue("Tavik.ValueOpcodeWriter", "write");
    }
  }
  // One write for every opcode, its path and its value, as they are read.
  StreamWriteScope scope(*stream);
  stream->writeUInt64(opcodes.size());
  for (const auto &opcode : opcodes) {
    stream->writeUInt8(static_cast<uint8_t>(opcode->type()));
    opcode->write(stream);
  }
}

ValueOpcodes ValueOpcodeReader::read(const std::shared_ptr<StreamReading> &stream,
                                     const std::shared_ptr<const Definitions> &definitions) {
  if (!stream) {
    throw ContainerErrors::unexpectedNullValue(ValueOpcodeReader::Component, "read");
  }
  // One read for every opcode, its path and its value: they share its budget.
  StreamReadScope scope(*stream);
  const uint64_t count = stream->readUInt64();
  // Each opcode takes its type byte at least; a count beyond what is left
  // ends here, and the reserve is bounded by the least size of a whole opcode.
  StreamReadingHelper::checkCount(*stream, count, 1, ValueOpcodeReader::Component, "read");
  ValueOpcodes opcodes;
  opcodes.reserve(StreamReadingHelper::reservable(*stream, count, MinOpcodeBytes));
  for (uint64_t i = 0; i < count; ++i) {
    opcodes.push_back(readOpcode(stream, definitions));
  }
  return opcodes;
}

Blob ValueOpcodeEncoder::encode(const ValueOpcodes &opcodes,
                                const std::shared_ptr<StreamCodecInstancing> &codec) {
  if (!codec) {
    throw ContainerErrors::unexpectedNullValue("Tavik.ValueOpcodeEncoder", "encode");
  }
  std::shared_ptr<StreamEncoding> encoder = codec->createEncoder();
  ValueOpcodeWriter::write(opcodes, encoder);
  return encoder->endEncoding();
}

ValueOpcodes ValueOpcodeDecoder::decode(const Blob &blob, const std::shared_ptr<StreamCodecInstancing> &codec,
                                        const std::shared_ptr<const Definitions> &definitions) {
  if (!codec) {
    throw ContainerErrors::unexpectedNullValue("Tavik.ValueOpcodeDecoder", "decode");
  }
  std::shared_ptr<StreamDecoding> decoder = codec->createDecoder(blob);
  return ValueOpcodeReader::read(decoder, definitions);
}

} // namespace Tavik
