#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <map>
#include <memory>
#include <string>

namespace Tavik {

class Attachment;
class Definitions;
class Type;
class Value;

// Carries types, values and attachments of one registry (the source) onto
// another (the target), pairing user types by representation and attachments
// by identifier, not by runtime id: the same declarations under namespaces of
// other ids map onto each other. Paired types are not compared in shape;
// values map faithfully only when paired types have the same members in the
// same order.
//
// Pairing failures are std::logic_error; an unpaired user type, key concept or
// attachment is std::out_of_range "map::at:  key not found". Nothing changes
// after make: calls may run on several threads while the registries stay as
// they are.
class DefinitionsMapper {
  struct Token {
    explicit Token() = default;
  };

public:
  DefinitionsMapper(Token, std::shared_ptr<Definitions const> source,
                    std::shared_ptr<Definitions const> target);
  static std::shared_ptr<DefinitionsMapper> make(std::shared_ptr<Definitions const> source,
                                                 std::shared_ptr<Definitions const> target);

  // Pairs every source concept, club, enumeration, structure and attachment.
  void check();
  std::shared_ptr<Type> type(const std::shared_ptr<Type> &type);
  // A new value of type(value->type()), read against the target.
  std::shared_ptr<Value> value(const std::shared_ptr<Value const> &value);
  std::shared_ptr<Attachment> attachment(const std::shared_ptr<Attachment> &attachment) const;

  const std::shared_ptr<Definitions const> &source() const { return _source; }
  const std::shared_ptr<Definitions const> &target() const { return _target; }

private:
  std::shared_ptr<Definitions const> _source;
  std::shared_ptr<Definitions const> _target;
  std::map<UUId, UUId> _typeIds;
  std::map<UUId, UUId> _attachmentIds;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
