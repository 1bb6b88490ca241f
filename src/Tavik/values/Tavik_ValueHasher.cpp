/*
 * Feeds a value's type id and then its written form into the caller's hashing, which holds the
 * result.
 */
#include "Tavik_ValueHasher.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Hashing.h"
#include "Tavik_StreamHasher.h"
#include "Tavik_Type.h"
#include "Tavik_Value.h"
#include "Tavik_ValueWriter.h"

namespace Tavik {

void ValueHasher::hash(const std::shared_ptr<const Value> &value, const std::shared_ptr<Hashing> &hashing) {
  if (!value || !hashing) {
    throw ContainerErrors::unexpectedNullValue("Tavik.ValueHasher", "hash");
  }
  std::shared_ptr<StreamWriting> stream = StreamHasher::make(hashing);
  hashing->reset();
  // Without the type id, values of different types with the same written form would feed identical
  // input.
  hashing->update(value->type()->runtimeId.bytes().data(), 16);
  ValueWriter::write(value, stream);
}

} // namespace Tavik
