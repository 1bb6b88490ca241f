#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_RPCPacketAttachmentCallback.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The shared shapes of the storage calls whose kinds differ only in their id,
// name and log text.

// A call about one key's document of one attachment: attachment runtime id,
// then key. Its log text is the attachment runtime id, curly-braced.
class RPCPacketCallInAttachment : public RPCPacketAttachmentKeyed {
public:
  const UUId &attachmentRuntimeId() const { return attachment(); }

  std::string representation() const override;

protected:
  using RPCPacketAttachmentKeyed::RPCPacketAttachmentKeyed;
};

// A call about a set of blob ids. Its log text is their count.
class RPCPacketCallBlobIdSet : public RPCPacket {
public:
  using Field = std::set<BlobId>;

  const std::set<BlobId> &blobIds() const { return _blobIds; }

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  static Field readField(const std::shared_ptr<StreamReading> &stream);

protected:
  RPCPacketCallBlobIdSet(const UUId &packetId, std::string name, std::set<BlobId> blobIds)
      : RPCPacket(packetId, std::move(name)), _blobIds(std::move(blobIds)) {}

private:
  std::set<BlobId> _blobIds;
};

// A call that measures throughput: n zero bytes travel to the server. The
// packet holds only n; the bytes exist only while it is written, and n
// travels as their count. Its log text is n as a size.
class RPCPacketCallZeroBytes : public RPCPacket {
public:
  using Field = unsigned long;

  // The largest n whose frame stays within the limit: the frame limit less
  // the 26 bytes of the body's head and the 9 of the blob's head.
  static constexpr uint64_t MaxSize = 2147483612;

  unsigned long n() const { return _n; }

  // Writes n zero bytes as one blob; an n above MaxSize raises
  // RPCMessageErrors::sizeExceeded, naming the kind's component, before
  // anything is allocated.
  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  static Field readField(const std::shared_ptr<StreamReading> &stream);

protected:
  // component: the kind's static Component, which outlives the packet.
  RPCPacketCallZeroBytes(const UUId &packetId, std::string name, const std::string &component,
                         unsigned long n)
      : RPCPacket(packetId, std::move(name)), _component(&component), _n(n) {}

private:
  const std::string *_component;
  unsigned long _n;
};

// make and read of a kind of a shape of one field (Shape::Field, read by
// Shape::readField). Derived gives PacketId and a public constructor taking
// Token and the field, which passes its id and name to the shape.
template <class Derived, class Shape> class RPCPacketOneFieldKind : public Shape {
protected:
  struct Token {
    explicit Token() = default;
  };
  using Shape::Shape;

public:
  static std::shared_ptr<Derived> make(typename Shape::Field field) {
    return std::make_shared<Derived>(Token{}, std::move(field));
  }
  // The decoder: reads the field in the order write writes it.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream) {
    return make(Shape::readField(stream));
  }
};

} // namespace Tavik
