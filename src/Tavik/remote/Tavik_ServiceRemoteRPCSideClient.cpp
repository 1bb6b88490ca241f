/*
 * Runs the caller's end of a connection to a remote service. requestService has to succeed first:
 * it stores the service's registry, by which answers and callbacks are decoded, and the pools,
 * which it indexes by name and uuid. A plain call is one request and one reply. An attachment call
 * is a loop in which _serve answers the service's callbacks against the caller's store until a
 * packet arrives that is no callback. In both cases _result turns the last packet into a value or
 * a thrown error.
 */
#include "Tavik_ServiceRemoteRPCSideClient.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentMutating.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_Key.h"
#include "Tavik_Path.h"
#include "Tavik_PathDecoder.h"
#include "Tavik_RPCConnection.h"
#include "Tavik_RPCMessageErrors.h"
#include "Tavik_RPCPacketCallAttachmentFunction.h"
#include "Tavik_RPCPacketCallAttachmentGettingGet.h"
#include "Tavik_RPCPacketCallAttachmentGettingHas.h"
#include "Tavik_RPCPacketCallAttachmentGettingKeys.h"
#include "Tavik_RPCPacketCallAttachmentMutatingDiff.h"
#include "Tavik_RPCPacketCallAttachmentMutatingInsertInXArray.h"
#include "Tavik_RPCPacketCallAttachmentMutatingRemoveInXArray.h"
#include "Tavik_RPCPacketCallAttachmentMutatingSet.h"
#include "Tavik_RPCPacketCallAttachmentMutatingSubtractInMap.h"
#include "Tavik_RPCPacketCallAttachmentMutatingSubtractInSet.h"
#include "Tavik_RPCPacketCallAttachmentMutatingUnionInMap.h"
#include "Tavik_RPCPacketCallAttachmentMutatingUnionInSet.h"
#include "Tavik_RPCPacketCallAttachmentMutatingUpdate.h"
#include "Tavik_RPCPacketCallAttachmentMutatingUpdateInMap.h"
#include "Tavik_RPCPacketCallAttachmentMutatingUpdateInXArray.h"
#include "Tavik_RPCPacketCallFunction.h"
#include "Tavik_RPCPacketCallService.h"
#include "Tavik_RPCPacketReturnBool.h"
#include "Tavik_RPCPacketReturnService.h"
#include "Tavik_RPCPacketReturnValue.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocolErrors.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_RPCSideServerCall.h"
#include "Tavik_ServiceErrors.h"
#include "Tavik_ServiceRemoteAttachmentFunctionPool.h"
#include "Tavik_ServiceRemoteFunctionPool.h"
#include "Tavik_Socket.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_Type.h"
#include "Tavik_TypeDecoder.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueVector.h"

namespace Tavik {

const std::string ServiceRemoteRPCSideClient::Component = "Tavik.ServiceRemoteRPCSideClient";

namespace {

// Names the two packets that _result accepts, so it has to stay in step with the branches there.
const std::string ServiceRemoteExpectedAnswer = "RPCPacketReturnValue|RPCPacketThrowError";

// emplace leaves an existing entry alone, so the first pool with a given name or uuid wins. The
// maps are filled independently: of two pools named "math" with different uuids, byName finds the
// first and byUUId finds both. Clearing first drops the pools of an earlier request.
template <class Pool, class Index>
void indexServiceRemotePools(const std::vector<std::shared_ptr<Pool>> &pools, Index &index) {
  index.byName.clear();
  index.byUUId.clear();
  for (const auto &pool : pools) {
    index.byName.emplace(pool->name(), pool);
    index.byUUId.emplace(pool->uuid(), pool);
  }
}

// A missing key gives a null pointer. find, unlike operator[], adds no entry and works on a const
// map.
template <class Map, class K> typename Map::mapped_type findServiceRemotePool(const Map &map, const K &key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second;
}

// Resolves the payload of one callback against the service's registry.
class ServiceRemoteCallbackResolver {
public:
  ServiceRemoteCallbackResolver(const std::shared_ptr<Definitions const> &definitions,
                                const std::shared_ptr<StreamCodecInstancing> &codec)
      : _definitions(definitions), _codec(codec) {}

  std::shared_ptr<Attachment> attachment(const UUId &runtimeId) const {
    return _definitions->checkAttachment(runtimeId);
  }
  // The key's type comes from the attachment, so the attachment has to be resolved first.
  std::shared_ptr<ValueKey> key(const std::shared_ptr<Attachment> &attachment, const Key &key) const {
    return key.toKey(attachment->typeKey, _definitions);
  }
  std::shared_ptr<Path> path(const Blob &blob) const {
    return PathDecoder::decode(blob, _codec, _definitions);
  }
  // The type is decoded first because the value's bytes can only be read by it.
  std::shared_ptr<Value> value(const Blob &typeBlob, const Blob &valueBlob) const {
    auto type = TypeDecoder::decode(typeBlob, _codec, _definitions);
    return ValueDecoder::decode(valueBlob, _codec, type, _definitions, false);
  }
  std::shared_ptr<ValueSet const> set(const Blob &typeBlob, const Blob &valueBlob) const {
    return ValueSet::cast(value(typeBlob, valueBlob));
  }
  std::shared_ptr<ValueMap const> map(const Blob &typeBlob, const Blob &valueBlob) const {
    return ValueMap::cast(value(typeBlob, valueBlob));
  }
  Blob encode(const std::shared_ptr<Value const> &value) const { return ValueEncoder::encode(value, _codec); }

private:
  // References, not copies: a resolver must not outlive the client members it was built from.
  // _serve keeps it on its stack for one packet.
  const std::shared_ptr<Definitions const> &_definitions;
  const std::shared_ptr<StreamCodecInstancing> &_codec;
};

// Keys, has and get: an Error is answered as it is, another standard
// exception as GeneralErrors 0 of the client; other exceptions pass out.
std::shared_ptr<RPCPacket>
answerServiceRemoteGetting(const std::function<std::shared_ptr<RPCPacket>()> &body) {
  // The error becomes the reply to the callback instead of leaving call, so the service learns of
  // it, the exchange goes on and the connection stays open.
  try {
    return body();
  } catch (const Error &error) {
    return RPCPacketThrowError::make(error);
  } catch (const std::exception &exception) {
    return RPCPacketThrowError::make(
        GeneralErrors::basic(ServiceRemoteRPCSideClient::Component, exception.what()));
  }
}

// The id is compared before the cast, so the cast is made only for a packet that carries P's id.
// The pointer is borrowed and lasts no longer than the packet.
template <class P> const P *asServiceRemoteCallback(const std::shared_ptr<RPCPacket> &packet) {
  return packet->packetId() == P::PacketId ? static_cast<const P *>(packet.get()) : nullptr;
}

} // namespace

// The socket is moved into the connection, which is why close and isClosed only ask the
// connection.
ServiceRemoteRPCSideClient::ServiceRemoteRPCSideClient(Token, std::shared_ptr<Socket> socket,
                                                       std::shared_ptr<StreamCodecInstancing> codec)
    : _codec(std::move(codec)),
      _connection(RPCConnection::make(std::move(socket), RPCProtocols::remoteService())) {}

std::shared_ptr<ServiceRemoteRPCSideClient>
ServiceRemoteRPCSideClient::make(std::shared_ptr<Socket> socket,
                                 std::shared_ptr<StreamCodecInstancing> codec) {
  // Tested here because the constructor hands the socket to an RPCConnection straight away.
  if (!socket || !codec) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  return std::make_shared<ServiceRemoteRPCSideClient>(Token{}, std::move(socket), std::move(codec));
}

bool ServiceRemoteRPCSideClient::isClosed() const { return _connection->isClosed(); }

void ServiceRemoteRPCSideClient::close() { _connection->close(); }

void ServiceRemoteRPCSideClient::requestService(const std::shared_ptr<Definitions const> &localDefinitions) {
  if (!localDefinitions) {
    throw ContainerErrors::unexpectedNullValue(Component, "requestService");
  }
  auto answer = _connection->call(Component, RPCPacketCallService::make(localDefinitions));
  // The fields below are set only after this test, so an answer of another kind leaves the
  // registry, pools and indexes as they were.
  if (answer->packetId() != RPCPacketReturnService::PacketId) {
    throw RPCProtocolErrors::unexpectedReturnPacketId(Component, answer->packetId(),
                                                      "ReturnServiceFunctionPool");
  }
  const auto &service = static_cast<const RPCPacketReturnService &>(*answer);
  _definitions = service.definitions();
  _functionPools = service.functionPools();
  _attachmentFunctionPools = service.attachmentFunctionPools();
  // Built from the stored vectors, whose pool objects the indexes share; the vectors therefore
  // have to be assigned first.
  indexServiceRemotePools(_functionPools, _functionIndex);
  indexServiceRemotePools(_attachmentFunctionPools, _attachmentFunctionIndex);
}

std::shared_ptr<ServiceRemoteFunctionPool>
ServiceRemoteRPCSideClient::queryFunctionPool(const UUId &uuid) const {
  return findServiceRemotePool(_functionIndex.byUUId, uuid);
}

std::shared_ptr<ServiceRemoteFunctionPool>
ServiceRemoteRPCSideClient::queryFunctionPool(const std::string &name) const {
  return findServiceRemotePool(_functionIndex.byName, name);
}

// Turns the null of the query into an error, so the result can be dereferenced at once, as the
// plain call does with pool->check.
std::shared_ptr<ServiceRemoteFunctionPool>
ServiceRemoteRPCSideClient::checkFunctionPool(const UUId &uuid) const {
  auto pool = queryFunctionPool(uuid);
  if (!pool) {
    throw ServiceErrors::unregisteredPoolId(Component, uuid);
  }
  return pool;
}

std::shared_ptr<ServiceRemoteFunctionPool>
ServiceRemoteRPCSideClient::checkFunctionPool(const std::string &name) const {
  auto pool = queryFunctionPool(name);
  if (!pool) {
    throw ServiceErrors::unregisteredPoolName(Component, name);
  }
  return pool;
}

// Searches the attachment index only; the uuid of a plain pool gives null here unless an
// attachment pool has it too.
std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
ServiceRemoteRPCSideClient::queryAttachmentFunctionPool(const UUId &uuid) const {
  return findServiceRemotePool(_attachmentFunctionIndex.byUUId, uuid);
}

std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
ServiceRemoteRPCSideClient::queryAttachmentFunctionPool(const std::string &name) const {
  return findServiceRemotePool(_attachmentFunctionIndex.byName, name);
}

std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
ServiceRemoteRPCSideClient::checkAttachmentFunctionPool(const UUId &uuid) const {
  auto pool = queryAttachmentFunctionPool(uuid);
  if (!pool) {
    throw ServiceErrors::unregisteredPoolId(Component, uuid);
  }
  return pool;
}

std::shared_ptr<ServiceRemoteAttachmentFunctionPool>
ServiceRemoteRPCSideClient::checkAttachmentFunctionPool(const std::string &name) const {
  auto pool = queryAttachmentFunctionPool(name);
  if (!pool) {
    throw ServiceErrors::unregisteredPoolName(Component, name);
  }
  return pool;
}

// Each argument is wrapped in an Any so that values of different types fit in one vector: an int32
// and a string travel as two Any elements of a single blob. An empty list still gives an encoded,
// empty vector. No prototype is consulted here.
Blob ServiceRemoteRPCSideClient::encodeArguments(const Arguments &arguments,
                                                 const std::shared_ptr<StreamCodecInstancing> &codec) {
  auto vector = ValueVector::make(TypeVector::Any(), false, codec);
  for (const auto &argument : arguments) {
    vector->append(ValueAny::make(argument));
  }
  return ValueEncoder::encode(vector, codec);
}

// returnType is a function rather than a type so that the prototype is looked up only when a value
// came back. When the service answers with an error, that error is thrown, even for a function
// name that the pool does not hold.
std::shared_ptr<Value>
ServiceRemoteRPCSideClient::_result(const std::shared_ptr<RPCPacket> &answer,
                                    const std::function<std::shared_ptr<Type>()> &returnType) const {
  if (answer->packetId() == RPCPacketReturnValue::PacketId) {
    const auto &value = static_cast<const RPCPacketReturnValue &>(*answer);
    return ValueDecoder::decode(value.value(), _codec, returnType(), _definitions, false);
  }
  if (answer->packetId() == RPCPacketThrowError::PacketId) {
    throw static_cast<const RPCPacketThrowError &>(*answer).error();
  }
  // Reached by a reply of another kind, for example RPCPacketReturnBool, which is valid as an
  // answer to a callback but not as the result of a call.
  throw RPCProtocolErrors::unexpectedReturnPacket(Component, answer->name(), ServiceRemoteExpectedAnswer);
}

// Before sending, only the pool id is checked; the function name is looked up once a value
// returns, to learn its type. No callbacks are served here.
std::shared_ptr<Value> ServiceRemoteRPCSideClient::call(const UUId &poolId, const std::string &functionName,
                                                        const Arguments &arguments) {
  auto pool = checkFunctionPool(poolId);
  auto answer = _connection->call(
      Component, RPCPacketCallFunction::make(poolId, functionName, encodeArguments(arguments, _codec)));
  return _result(answer, [&] { return pool->check(functionName)->prototype()->returnType; });
}

std::shared_ptr<Value> ServiceRemoteRPCSideClient::call(const std::shared_ptr<AttachmentMutating> &store,
                                                        const UUId &poolId, const std::string &functionName,
                                                        const Arguments &arguments) {
  if (!store) {
    throw ContainerErrors::unexpectedNullValue(Component, "call");
  }
  auto pool = checkAttachmentFunctionPool(poolId);
  // Mutations are served only for a function that the service published as
  // mutable.
  auto published = pool->query(functionName);
  // query rather than check: a name that the pool lacks gives null, so the call still goes out but
  // its mutations are refused.
  const bool isMutable = published && published->isMutable();
  auto packet =
      RPCPacketCallAttachmentFunction::make(poolId, functionName, encodeArguments(arguments, _codec));
  std::shared_ptr<RPCPacket> current;
  // The pool lookup and the encoding stand before the try, since a failure there has sent nothing
  // and can leave the connection open.
  try {
    current = _connection->call(Component, packet);
    // If the service sends Has, Set and then ReturnValue, _serve answers the first two, each reply
    // is sent and the next packet received. For the third it gives null, which ends the loop with
    // current holding the final answer.
    while (auto answer = _serve(current, *store, functionName, isMutable)) {
      _connection->sendReturn(answer);
      // False from step ends the call as peerClosed, before receiveCall is asked for a packet.
      if (!_connection->step()) {
        throw RPCMessageErrors::peerClosed(Component, "call");
      }
      uint64_t size = 0;
      current = _connection->receiveCall(Component, size);
    }
  } catch (...) {
    // After a failure in mid-exchange the service may still be waiting for a reply or have packets
    // under way, and a later call could take those for its own answer. Closing rules that out. An
    // exception from a getter that is not a std::exception ends here too.
    _connection->close();
    throw;
  }
  // Stands outside the try: an error answer finishes the exchange in good order, so it is thrown
  // with the connection still open.
  return _result(current, [&] { return pool->check(functionName)->prototype()->returnType; });
}

// Gives the reply to one callback, or null when the packet is no callback. Getters are answered on
// the spot; for a mutation the branches only choose the operation, and the common end checks
// permission, resolves attachment and key and runs it.
std::shared_ptr<RPCPacket> ServiceRemoteRPCSideClient::_serve(const std::shared_ptr<RPCPacket> &packet,
                                                              AttachmentMutating &store,
                                                              const std::string &functionName,
                                                              bool isMutable) const {
  const ServiceRemoteCallbackResolver r(_definitions, _codec);
  // The three getters come ahead of the isMutable test, so they are answered for both kinds of
  // function.
  if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentGettingKeys>(packet)) {
    return answerServiceRemoteGetting(
        [&] { return RPCPacketReturnValue::make(r.encode(store.keys(r.attachment(p->attachment())))); });
  }
  if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentGettingHas>(packet)) {
    return answerServiceRemoteGetting([&] {
      auto attachment = r.attachment(p->attachment());
      return RPCPacketReturnBool::make(store.has(attachment, r.key(attachment, p->key())));
    });
  }
  if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentGettingGet>(packet)) {
    return answerServiceRemoteGetting([&] {
      auto attachment = r.attachment(p->attachment());
      return RPCPacketReturnValue::make(r.encode(store.get(attachment, r.key(attachment, p->key()))));
    });
  }
  // The mutations: each one step of payload resolution and operation.
  std::function<void(const std::shared_ptr<Attachment> &, const std::shared_ptr<ValueKey const> &)> mutation;
  // Filled by the branch that matches, together with mutation, so that attachment and key are
  // resolved in one place at the end.
  UUId attachmentId;
  Key key;
  // p is captured by value because its scope ends with the if chain, while mutation runs after it;
  // the packet it points into is kept alive by the caller. Nothing is decoded yet: path and value
  // are resolved only when mutation is run.
  if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentMutatingSet>(packet)) {
    mutation = [&, p](const auto &a, const auto &k) { store.set(a, k, r.value(p->type(), p->value())); };
    attachmentId = p->attachment(), key = p->key();
  } else if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentMutatingDiff>(packet)) {
    mutation = [&, p](const auto &a, const auto &k) {
      store.diff(a, k, r.value(p->type(), p->value()), p->recursive());
    };
    attachmentId = p->attachment(), key = p->key();
  } else if (auto p = asServiceRemoteCallback<RPCPacketAttachmentMutatingUpdate>(packet)) {
    mutation = [&, p](const auto &a, const auto &k) {
      store.update(a, k, r.path(p->path()), r.value(p->type(), p->value()));
    };
    attachmentId = p->attachment(), key = p->key();
  } else if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentMutatingUnionInSet>(packet)) {
    mutation = [&, p](const auto &a, const auto &k) {
      store.unionInSet(a, k, r.path(p->path()), r.set(p->type(), p->value()));
    };
    attachmentId = p->attachment(), key = p->key();
  } else if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentMutatingSubtractInSet>(packet)) {
    mutation = [&, p](const auto &a, const auto &k) {
      store.subtractInSet(a, k, r.path(p->path()), r.set(p->type(), p->value()));
    };
    attachmentId = p->attachment(), key = p->key();
  } else if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentMutatingUnionInMap>(packet)) {
    mutation = [&, p](const auto &a, const auto &k) {
      store.unionInMap(a, k, r.path(p->path()), r.map(p->type(), p->value()));
    };
    attachmentId = p->attachment(), key = p->key();
  } else if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentMutatingSubtractInMap>(packet)) {
    // The payload is read as a set although the target is a map; unionInMap and updateInMap take a
    // map.
    mutation = [&, p](const auto &a, const auto &k) {
      store.subtractInMap(a, k, r.path(p->path()), r.set(p->type(), p->value()));
    };
    attachmentId = p->attachment(), key = p->key();
  } else if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentMutatingUpdateInMap>(packet)) {
    mutation = [&, p](const auto &a, const auto &k) {
      store.updateInMap(a, k, r.path(p->path()), r.map(p->type(), p->value()));
    };
    attachmentId = p->attachment(), key = p->key();
  } else if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentMutatingInsertInXArray>(packet)) {
    mutation = [&, p](const auto &a, const auto &k) {
      store.insertInXArray(a, k, r.path(p->path()), p->beforePosition(), p->newPosition(),
                           r.value(p->type(), p->value()));
    };
    attachmentId = p->attachment(), key = p->key();
  } else if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentMutatingUpdateInXArray>(packet)) {
    mutation = [&, p](const auto &a, const auto &k) {
      store.updateInXArray(a, k, r.path(p->path()), p->position(), r.value(p->type(), p->value()));
    };
    attachmentId = p->attachment(), key = p->key();
  } else if (auto p = asServiceRemoteCallback<RPCPacketCallAttachmentMutatingRemoveInXArray>(packet)) {
    mutation = [&, p](const auto &a, const auto &k) {
      store.removeInXArray(a, k, r.path(p->path()), p->position());
    };
    attachmentId = p->attachment(), key = p->key();
  } else {
    // The caller's loop ends on this null, and _result decides whether the packet is a proper
    // answer.
    return nullptr;
  }
  // The permission test, the decoding and the store operation all run inside this body, so
  // returnVoid deals with an error from each of them in the same way.
  return RPCSideServerCall::returnVoid([&] {
    // Tested before anything is resolved, so a refused mutation does not reach the store. A Set
    // callback during a function published as read-only ends here, with the packet's name in the
    // error.
    if (!isMutable) {
      throw ServiceErrors::immutableFunction(Component, functionName, packet->name());
    }
    auto attachment = r.attachment(attachmentId);
    mutation(attachment, r.key(attachment, key));
  });
}

} // namespace Tavik
