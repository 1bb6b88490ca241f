#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class BlobId;
class BlobLayout;
class Blob;
class CommitId;
class StreamWriting;
class Key;

// The base of every packet kind: a call, a return or the error packet. A
// packet carries the id of its kind (the only thing that travels before its
// fields) and the kind's name, shown in log texts and errors but never sent.
// A packet never changes after it is made, except that the client-side call
// helpers move a large value out of an answer only they hold.
class RPCPacket {
public:
  RPCPacket(const UUId &packetId, std::string name) : _packetId(packetId), _name(std::move(name)) {}
  virtual ~RPCPacket() = default;
  RPCPacket(const RPCPacket &) = delete;
  RPCPacket &operator=(const RPCPacket &) = delete;

  // Writes the kind's fields in its order; the base writes nothing.
  virtual void write(const std::shared_ptr<StreamWriting> &stream) const;
  // The one-line log text; the base gives the name.
  virtual std::string representation() const;

  const UUId &packetId() const { return _packetId; }
  const std::string &name() const { return _name; }

  // The log text forms, each beginning with the name.
  std::string countRepresentation(uint64_t count) const;
  std::string sizeRepresentation(uint64_t size) const;
  std::string stringRepresentation(const std::string &text) const;
  std::string hexStringRepresentation(const BlobId &blobId) const;
  std::string hexStringRepresentation(const CommitId &commitId) const;
  std::string curlyBracedGuidRepresentation(const UUId &uuid) const;
  std::string nilRepresentation() const;
  std::string blobCreateRepresentation(const BlobLayout &layout, uint64_t size) const;
  std::string blobCreateRepresentation(const BlobId &blobId, const BlobLayout &layout, uint64_t size) const;
  std::string blobIORepresentation(const BlobId &blobId, uint64_t size, uint64_t offset) const;
  std::string commitRepresentation(const UUId &attachment, const Key &key, const Blob &path, const Blob &type,
                                   const Blob &value) const;

private:
  UUId _packetId;
  std::string _name;
};

} // namespace Tavik
