#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_Key.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The shared shapes of the remote-service packets. Blobs (paths, types,
// values, argument lists) are kept as the bytes that travel: the packets
// never encode or decode them, so reading needs no registry.

// A callback about one key's document: attachment runtime id, then key.
// Its log text "Name(a.RId={..}, k.Id={..}, k.RId={..})".
class RPCPacketAttachmentKeyed : public RPCPacket {
public:
  const UUId &attachment() const { return _attachment; }
  const Key &key() const { return _key; }

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  struct Fields {
    UUId attachment;
    Key key;
  };
  static Fields readFields(const std::shared_ptr<StreamReading> &stream);
  template <class Derived>
  static std::shared_ptr<RPCPacket> readAs(const std::shared_ptr<StreamReading> &stream) {
    auto f = readFields(stream);
    return Derived::make(f.attachment, f.key);
  }

protected:
  RPCPacketAttachmentKeyed(const UUId &packetId, std::string name, const UUId &attachment, const Key &key)
      : RPCPacket(packetId, std::move(name)), _attachment(attachment), _key(key) {}
  // The log text up to the key's concept runtime id, without the closing ")".
  std::string keyedText() const;

private:
  UUId _attachment;
  Key _key;
};

// The six mutations inside a document that carry a path and a typed value:
// attachment runtime id, key, path, type, value. Their bodies can be equal,
// so only the packet id tells them apart.
class RPCPacketAttachmentPathValue : public RPCPacket {
public:
  const UUId &attachment() const { return _attachment; }
  const Key &key() const { return _key; }
  const Blob &path() const { return _path; }
  const Blob &type() const { return _type; }
  const Blob &value() const { return _value; }

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  // commitRepresentation: a.RId, k.Id, k.RId, pb, tb, vb.
  std::string representation() const override;

  struct Fields {
    UUId attachment;
    Key key;
    Blob path;
    Blob type;
    Blob value;
  };
  static Fields readFields(const std::shared_ptr<StreamReading> &stream);
  template <class Derived>
  static std::shared_ptr<RPCPacket> readAs(const std::shared_ptr<StreamReading> &stream) {
    auto f = readFields(stream);
    return Derived::make(f.attachment, f.key, std::move(f.path), std::move(f.type), std::move(f.value));
  }

protected:
  RPCPacketAttachmentPathValue(const UUId &packetId, std::string name, const UUId &attachment, const Key &key,
                               Blob path, Blob type, Blob value)
      : RPCPacket(packetId, std::move(name)), _attachment(attachment), _key(key), _path(std::move(path)),
        _type(std::move(type)), _value(std::move(value)) {}

private:
  UUId _attachment;
  Key _key;
  Blob _path;
  Blob _type;
  Blob _value;
};

// A call of one function of one pool: pool id, function name, the argument
// list (a vector of any values in its value encoding). Its log text is its
// name.
class RPCPacketFunctionCall : public RPCPacket {
public:
  const UUId &poolId() const { return _poolId; }
  const std::string &functionName() const { return _functionName; }
  const Blob &arguments() const { return _arguments; }

  void write(const std::shared_ptr<StreamWriting> &stream) const override;

  struct Fields {
    UUId poolId;
    std::string functionName;
    Blob arguments;
  };
  static Fields readFields(const std::shared_ptr<StreamReading> &stream);
  template <class Derived>
  static std::shared_ptr<RPCPacket> readAs(const std::shared_ptr<StreamReading> &stream) {
    auto f = readFields(stream);
    return Derived::make(f.poolId, std::move(f.functionName), std::move(f.arguments));
  }

protected:
  RPCPacketFunctionCall(const UUId &packetId, std::string name, const UUId &poolId, std::string functionName,
                        Blob arguments)
      : RPCPacket(packetId, std::move(name)), _poolId(poolId), _functionName(std::move(functionName)),
        _arguments(std::move(arguments)) {}

private:
  UUId _poolId;
  std::string _functionName;
  Blob _arguments;
};

// make and read of a kind of one of these shapes. Derived gives PacketId and
// a public constructor taking Token and the fields, which passes its id and
// name to the shape.
template <class Derived, class Shape> class RPCPacketShapeKind : public Shape {
protected:
  struct Token {
    explicit Token() = default;
  };
  using Shape::Shape;

public:
  template <class... Args> static std::shared_ptr<Derived> make(Args &&...args) {
    return std::make_shared<Derived>(Token{}, std::forward<Args>(args)...);
  }
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream) {
    return Shape::template readAs<Derived>(stream);
  }
};

} // namespace Tavik
