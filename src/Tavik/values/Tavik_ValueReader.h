#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class StreamReading;
class Type;
class Value;

// Reads a value of a given type in the binary value form (see ValueWriter).
// The bytes come from outside and are bounded by StreamReadingHelper: every
// count is checked against what the stream still holds before room is
// reserved, values that take no byte are paid for before they are made out of
// the budget of the outer read (StreamReadScope: a reader that calls this one
// on the same stream, for a path, an opcode list or a registry, shares it),
// vec and mat elements are read in bounded pieces over streams that cannot
// tell what they hold, and nesting deeper than StreamReadingHelper::MaxDepth
// values raises StreamErrors::nestingTooDeep. A position list of an xarray
// that would not write back as read (a position twice, the nil end marker
// missing or not last) is refused with ContainerErrors. A failure releases
// everything read so far; the stream stays where the failing read left it.
namespace ValueReader {

// The component that its errors name.
extern const std::string Component;

// How keys are read. Checked (values from outside): a key that its key type
// does not admit (ValueKey::admits) is refused with KeyErrors::notAKeyOfType.
// AsStored: keys are taken as written, for what a store's own files hold
// (documents, commits, registries), which earlier builds wrote unchecked and
// which must read as they were stored.
enum class KeyReading : uint8_t { Checked, AsStored };

// User types inside any boxes and the concepts of keys are resolved in
// definitions. packSized only chooses how vectors are held once read.
std::shared_ptr<Value> read(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamReading> &stream,
                            const std::shared_ptr<const Definitions> &definitions, bool packSized,
                            KeyReading keys = KeyReading::Checked);

} // namespace ValueReader
} // namespace Tavik
