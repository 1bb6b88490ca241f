#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Attachment;
class AttachmentFunctionPool;
class Definitions;
class FunctionPool;
class FunctionPrototype;
class KQMAttachment;
class KQMAttachmentFunctionPool;
class KQMClub;
class KQMConcept;
class KQMDefinitions;
class KQMEnumeration;
class KQMFunctionPool;
class KQMFunctionPrototype;
class KQMLiteral;
class KQMStructure;
class KQMType;
struct Service;
class ServiceRemote;
class ServiceRemoteAttachmentFunctionPool;
class ServiceRemoteFunctionPool;
class Type;
class TypeClub;
class TypeConcept;
class TypeEnumeration;
class TypeStructure;
class Value;

// Runtime objects rebuilt as a KQM model, so that a registry that exists only
// at run time (read from a database, received from a peer) can be shown as
// KQM text, saved in the model's binary form or exported. Every runtime id and
// documentation text is carried over; the lists follow the registry's order.
// Inputs are only read; each call makes a new model. Errors name the component
// "Tavik.DefinitionsToKQMDefinitionsConverter".
namespace DefinitionsToKQMDefinitions {

// The component that its errors name.
extern const std::string Component;

// Every concept, club, enumeration, structure and attachment of the
// registry; no function pool.
std::shared_ptr<KQMDefinitions> convert(const std::shared_ptr<const Definitions> &definitions);

// Only the types the pool's functions use (with their parents, members and
// field types), and the one pool. A type missing from the registry raises
// TypeErrors::unregisteredRuntimeId.
std::shared_ptr<KQMDefinitions> convert(const std::shared_ptr<const FunctionPool> &functionPool,
                                        const std::shared_ptr<const Definitions> &definitions);
std::shared_ptr<KQMDefinitions>
convert(const std::shared_ptr<const AttachmentFunctionPool> &attachmentFunctionPool,
        const std::shared_ptr<const Definitions> &definitions);

// The service's own registry, then its function pools and its attachment
// function pools, each in the service's order. A null registry or pool raises
// ContainerErrors::unexpectedNullValue.
std::shared_ptr<KQMDefinitions> convert(const std::shared_ptr<const Service> &service);
std::shared_ptr<KQMDefinitions> convert(const std::shared_ptr<const ServiceRemote> &service);

} // namespace DefinitionsToKQMDefinitions

// The conversions of single runtime objects into model elements.
class DefinitionsToKQMDefinitionsConverter {
public:
  DefinitionsToKQMDefinitionsConverter() = delete;

  static std::shared_ptr<KQMConcept> convert(const std::shared_ptr<TypeConcept> &concept_);
  static std::shared_ptr<KQMClub> convert(const std::shared_ptr<TypeClub> &club);
  static std::shared_ptr<KQMEnumeration> convert(const std::shared_ptr<TypeEnumeration> &enumeration);
  static std::shared_ptr<KQMStructure> convert(const std::shared_ptr<TypeStructure> &structure);
  static std::shared_ptr<KQMAttachment> convert(const std::shared_ptr<Attachment> &attachment);
  // Functions sorted by name, so that one pool always gives one model.
  static std::shared_ptr<KQMFunctionPool> convert(const std::shared_ptr<const FunctionPool> &pool);
  // Functions in the pool's list order.
  static std::shared_ptr<KQMAttachmentFunctionPool>
  convert(const std::shared_ptr<const AttachmentFunctionPool> &pool);

  // The pools of a remote service, functions in the service's order.
  static std::shared_ptr<KQMFunctionPool>
  convert(const std::shared_ptr<const ServiceRemoteFunctionPool> &pool);
  static std::shared_ptr<KQMAttachmentFunctionPool>
  convert(const std::shared_ptr<const ServiceRemoteAttachmentFunctionPool> &pool);

  static std::vector<std::shared_ptr<KQMConcept>>
  convert(const std::vector<std::shared_ptr<TypeConcept>> &concepts);
  static std::vector<std::shared_ptr<KQMClub>> convert(const std::vector<std::shared_ptr<TypeClub>> &clubs);
  static std::vector<std::shared_ptr<KQMEnumeration>>
  convert(const std::vector<std::shared_ptr<TypeEnumeration>> &enumerations);
  static std::vector<std::shared_ptr<KQMStructure>>
  convert(const std::vector<std::shared_ptr<TypeStructure>> &structures);
  static std::vector<std::shared_ptr<KQMAttachment>>
  convert(const std::vector<std::shared_ptr<Attachment>> &attachments);

private:
  static std::shared_ptr<KQMType> convertType(const std::shared_ptr<Type> &type);
  // The literal of the shape the model-to-registry conversion reads for the
  // value's type; None for no value and for kinds a literal cannot hold.
  static std::shared_ptr<KQMLiteral> convertDefaultValue(const std::shared_ptr<const Value> &value);
  static std::shared_ptr<KQMLiteral> convertVectorDefaultValue(const std::shared_ptr<const Value> &vector);
  static std::shared_ptr<KQMFunctionPrototype>
  convertFunctionPrototype(const std::shared_ptr<FunctionPrototype> &p);
};

} // namespace Tavik
