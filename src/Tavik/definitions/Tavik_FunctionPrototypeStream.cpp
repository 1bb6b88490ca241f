/*
 * Carries a prototype to a stream and back. The two functions mirror each other field by field,
 * and neither writes or expects a marker between fields, so a change of order or width in one
 * needs the same change in the other. Reading ends in FunctionPrototype::make, which applies the
 * usual null checks to what was read.
 */
#include "Tavik_ContainerErrors.h"
#include "Tavik_DefinitionsHelper.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_FunctionPrototypeReader.h"
#include "Tavik_FunctionPrototypeWriter.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeWriter.h"

namespace Tavik {

const std::string FunctionPrototypeReader::Component = "Tavik.FunctionPrototypeReader";

const std::string FunctionPrototypeWriter::Component = "Tavik.FunctionPrototypeWriter";

void FunctionPrototypeWriter::write(const std::shared_ptr<FunctionPrototype> &prototype,
                                    const std::shared_ptr<StreamWriting> &stream) {
  // Tested before the first write, so a null argument leaves the stream untouched.
  if (!prototype || !stream) {
    throw ContainerErrors::unexpectedNullValue(FunctionPrototypeWriter::Component, "write");
  }
  stream->writeString(prototype->name);
  stream->writeUInt64(prototype->parameters.size());
  for (const auto &parameter : prototype->parameters) {
    stream->writeString(parameter.name);
    TypeWriter::write(parameter.type, stream);
  }
  TypeWriter::write(prototype->returnType, stream);
}

std::shared_ptr<FunctionPrototype>
FunctionPrototypeReader::read(const std::shared_ptr<StreamReading> &stream,
                              const std::shared_ptr<Definitions const> &definitions) {
  if (!stream || !definitions) {
    throw ContainerErrors::unexpectedNullValue(FunctionPrototypeReader::Component, "read");
  }
  auto name = DefinitionsHelper::readText(*stream, FunctionPrototypeReader::Component, "read");
  const uint64_t count = stream->readUInt64();
  // A parameter takes at least a string length and a type code.
  constexpr uint64_t MinParameterBytes = 2;
  // The count is taken from the stream as it stands, so it is checked before it sizes the
  // reservation or drives the loop. With 10 bytes left and at least 2 per parameter, no more than
  // 5 parameters can follow.
  StreamReadingHelper::checkCount(*stream, count, MinParameterBytes, FunctionPrototypeReader::Component,
                                  "read");
  std::vector<FunctionPrototype::Parameter> parameters;
  parameters.reserve(StreamReadingHelper::reservable(*stream, count, MinParameterBytes));
  // The name must be read before the type, as the writer emits them in that order.
  for (uint64_t i = 0; i < count; ++i) {
    FunctionPrototype::Parameter parameter;
    parameter.name = DefinitionsHelper::readText(*stream, FunctionPrototypeReader::Component, "read");
    parameter.type = TypeReader::read(stream, definitions);
    parameters.push_back(std::move(parameter));
  }
  auto returnType = TypeReader::read(stream, definitions);
  return FunctionPrototype::make(std::move(name), std::move(parameters), std::move(returnType));
}

} // namespace Tavik
