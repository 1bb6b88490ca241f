/*
 * Gathers the blob ids found in a value, a path, a list of opcodes or a program into one set. Each
 * public collect makes its own walk object, or passes on to an overload that does, so no state is
 * shared between calls. The walk takes values off a stack, records blob ids and pushes the parts
 * of containers, using static types to skip branches that cannot hold an id. The invalid id is
 * removed once at the end, when the result is taken.
 */
#include "Tavik_BlobIdCollector.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Path.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueProgram.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueXArray.h"

#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"

namespace Tavik {

// Worked out once per type object: a structure whose fields share a type is
// reached along many paths (2^d for d levels of two fields each), and every
// value walked asks again of each of its parts.
bool BlobIdCollector::useBlobId(const std::shared_ptr<Type> &type) {
  // A null type counts as holding no blob id.
  return type && TypeFactsHelper::holdsBlobId(*type);
}

} // namespace Tavik

namespace Tavik {

const std::string BlobIdCollector::Component = "Tavik.BlobIdCollector";

namespace {

// Walks values into one set of ids with an explicit stack.
class BlobIdCollectorWalk {
public:
  // The stack replaces recursion, so deeply nested values do not use up the call stack. It is
  // empty again on return, while _ids keeps growing across calls; that lets paths and opcodes feed
  // many values into one result.
  void collectValue(const std::shared_ptr<Value const> &value) {
    if (!value) {
      return;
    }
    _stack.push_back(value);
    while (!_stack.empty()) {
      // Moved out before the pop so that the value stays alive during visit, whose pushes may also
      // reallocate the stack.
      std::shared_ptr<Value const> next = std::move(_stack.back());
      _stack.pop_back();
      visit(next);
    }
  }

  // A component may have no value, and then adds nothing. Those whose type cannot hold a blob id
  // are passed over without a walk.
  void collectPath(const std::shared_ptr<Path const> &path) {
    if (!path) {
      return;
    }
    for (const auto &component : path->components()) {
      if (component && component->value && BlobIdCollector::useBlobId(component->value->type())) {
        collectValue(component->value);
      }
    }
  }

  // Covers the range from first up to but not including last, and skips null entries. The type tag
  // picks the concrete class for the cast, so each case must name the class that belongs to its
  // tag.
  void collectOpcodes(ValueOpcodes::const_iterator first, ValueOpcodes::const_iterator last) {
    for (; first != last; ++first) {
      const ValueOpcode *opcode = first->get();
      if (opcode == nullptr) {
        continue;
      }
      switch (opcode->type()) {
      case ValueOpcodeType::Document_Set:
        // Only the value is looked at for this opcode; the cases through collectPathAndValue also
        // search the path, where a component's value may itself hold ids.
        collectValue(static_cast<const ValueOpcodeDocumentSet *>(opcode)->value());
        break;
      case ValueOpcodeType::Document_Update: collectPathAndValue<ValueOpcodeDocumentUpdate>(*opcode); break;
      case ValueOpcodeType::Set_Union: collectPathAndValue<ValueOpcodeSetUnion>(*opcode); break;
      case ValueOpcodeType::Set_Subtract: collectPathAndValue<ValueOpcodeSetSubtract>(*opcode); break;
      case ValueOpcodeType::Map_Union: collectPathAndValue<ValueOpcodeMapUnion>(*opcode); break;
      case ValueOpcodeType::Map_Subtract: collectPathAndValue<ValueOpcodeMapSubtract>(*opcode); break;
      case ValueOpcodeType::Map_Update: collectPathAndValue<ValueOpcodeMapUpdate>(*opcode); break;
      case ValueOpcodeType::XArray_Insert:
        collectPath(static_cast<const ValueOpcodeXArrayInsert *>(opcode)->path());
        break;
      case ValueOpcodeType::XArray_Update: collectPathAndValue<ValueOpcodeXArrayUpdate>(*opcode); break;
      case ValueOpcodeType::XArray_Remove:
        collectPath(static_cast<const ValueOpcodeXArrayRemove *>(opcode)->path());
        break;
      }
    }
  }

  // An opcode that carries a path and a value.
  template <class O> void collectPathAndValue(const ValueOpcode &opcode) {
    const auto &typed = static_cast<const O &>(opcode);
    collectPath(typed.path());
    collectValue(typed.value());
  }

  std::set<BlobId> result() {
    // Erasing here spares visit a test on every id, and does nothing if the invalid id was never
    // met.
    _ids.erase(BlobId::Invalid());
    return _ids;
  }

private:
  // Drops null parts, so visit can dereference what it is given without a check.
  void push(const std::shared_ptr<Value const> &value) {
    if (value) {
      _stack.push_back(value);
    }
  }

  // Handles one level only: parts are pushed and visited later. For a structure with a BlobId
  // field and a vector of strings, only the first field is pushed, and its visit then records the
  // id. Order of visits does not matter, since the results land in a set.
  void visit(const std::shared_ptr<Value const> &value) {
    switch (value->typeCode()) {
    case TypeCode::BlobId: _ids.insert(static_cast<const ValueBlobId &>(*value).value); break;
    case TypeCode::Tuple:
      // The test is on the tuple as a whole, so members without ids may be pushed too; they add
      // nothing when visited.
      if (BlobIdCollector::useBlobId(value->type())) {
        for (const auto &member : static_cast<const ValueTuple &>(*value).members()) {
          push(member);
        }
      }
      break;
    case TypeCode::Optional: {
      auto &optional = static_cast<const ValueOptional &>(*value);
      // The nil test comes first because only an optional with a value has something to unwrap.
      if (!optional.isNil() && BlobIdCollector::useBlobId(optional.typeOptional()->elementType)) {
        push(optional.unwrap());
      }
      break;
    }
    case TypeCode::Vector: {
      auto &vector = static_cast<const ValueVector &>(*value);
      if (BlobIdCollector::useBlobId(std::static_pointer_cast<TypeVector>(vector.type())->elementType)) {
        for (uint64_t index = 0, size = vector.size(); index < size; ++index) {
          push(vector.at(index));
        }
      }
      break;
    }
    case TypeCode::Set: {
      auto &set = static_cast<const ValueSet &>(*value);
      if (BlobIdCollector::useBlobId(std::static_pointer_cast<TypeSet>(set.type())->elementType)) {
        // Walked in place, not by index: at() moves the set's cursor, and a
        // set left to a stored default is read by every thread that reads a
        // structure sharing it.
        for (const auto &element : set.elements()) {
          push(element);
        }
      }
      break;
    }
    case TypeCode::Map: {
      auto &map = static_cast<const ValueMap &>(*value);
      auto type = std::static_pointer_cast<TypeMap>(map.type());
      // Keys and elements are judged apart: a map from strings to blob ids pushes its elements and
      // leaves the keys alone.
      const bool keys = BlobIdCollector::useBlobId(type->keyType);
      const bool values = BlobIdCollector::useBlobId(type->elementType);
      if (keys || values) {
        for (const auto &entry : map.entries()) {
          if (keys) {
            push(entry.first);
          }
          if (values) {
            push(entry.second);
          }
        }
      }
      break;
    }
    case TypeCode::XArray: {
      auto &xarray = static_cast<const ValueXArray &>(*value);
      if (BlobIdCollector::useBlobId(std::static_pointer_cast<TypeXArray>(xarray.type())->elementType)) {
        // Goes through the vector that toVector returns, so the ids come from the elements it
        // yields.
        auto visible = xarray.toVector();
        for (uint64_t index = 0, size = visible->size(); index < size; ++index) {
          push(visible->at(index));
        }
      }
      break;
    }
    case TypeCode::Any: {
      auto &any = static_cast<const ValueAny &>(*value);
      // The static type says nothing about the content, so whatever is held gets pushed and is
      // judged by its own type code.
      if (!any.isNil()) {
        push(any.unwrap());
      }
      break;
    }
    case TypeCode::Variant: {
      auto &variant = static_cast<const ValueVariant &>(*value);
      // Tests the variant's whole type, not the alternative held now; an alternative without ids
      // is pushed and adds nothing.
      if (BlobIdCollector::useBlobId(variant.type())) {
        push(variant.unwrap());
      }
      break;
    }
    case TypeCode::Structure: {
      auto &structure = static_cast<const ValueStructure &>(*value);
      const auto &fields = structure.typeStructure()->fields();
      auto values = structure.values();
      // Fields and values are matched by index, and the loop stops at the shorter of the two
      // lists.
      for (size_t index = 0; index < fields.size() && index < values.size(); ++index) {
        if (BlobIdCollector::useBlobId(fields[index]->type())) {
          push(values[index]);
        }
      }
      break;
    }
    // Other kinds of value end the branch: nothing is recorded or pushed.
    default: break;
    }
  }

  std::vector<std::shared_ptr<Value const>> _stack;
  std::set<BlobId> _ids;
};

} // namespace

std::set<BlobId> BlobIdCollector::collect(const std::shared_ptr<Value const> &value) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Component, "collect");
  }
  BlobIdCollectorWalk walk;
  // Checked once at the top, so a value whose type rules out blob ids gives an empty set without
  // being walked.
  if (useBlobId(value->type())) {
    walk.collectValue(value);
  }
  return walk.result();
}

std::set<BlobId> BlobIdCollector::collect(const std::shared_ptr<Path const> &path) {
  if (!path) {
    throw ContainerErrors::unexpectedNullValue(Component, "collect");
  }
  BlobIdCollectorWalk walk;
  walk.collectPath(path);
  return walk.result();
}

// One walk serves the whole list, so an id used by several opcodes comes back once. An empty list
// gives an empty set.
std::set<BlobId> BlobIdCollector::collect(const ValueOpcodes &opcodes) {
  BlobIdCollectorWalk walk;
  walk.collectOpcodes(opcodes.cbegin(), opcodes.cend());
  return walk.result();
}

std::set<BlobId> BlobIdCollector::collect(const std::shared_ptr<ValueProgram const> &program) {
  if (!program) {
    throw ContainerErrors::unexpectedNullValue(Component, "collect");
  }
  return collect(program->allOpcodes());
}

} // namespace Tavik
