#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_UUId.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tavik {

class RPCPacket;
class StreamCodecInstancing;
class StreamReading;

// A named table from packet id to the decoder of its kind. Filled right after
// it is made, then shared read-only (held as a pointer to const); it takes no
// lock.
class RPCProtocol {
  struct Token {
    explicit Token() = default;
  };

public:
  using Decoder = std::function<std::shared_ptr<RPCPacket>(const std::shared_ptr<StreamReading> &)>;

  RPCProtocol(Token, std::string name);

  static std::shared_ptr<RPCProtocol> make(std::string name);

  // Adds the decoder of one kind; an id registered before raises
  // RPCProtocolErrors 0 ("Tavik.RPCProtocol") and the first decoder stays.
  void registerDecoder(const UUId &packetId, Decoder decoder);
  bool queryId(const UUId &packetId) const;
  // The packet of a received body's id and fields. An id this protocol lacks
  // gives an RPCPacketThrowError (RPCProtocolErrors 1 under component,
  // "[decode]") instead of an exception; bytes after the last field are
  // ignored; stream errors of the fields pass out.
  std::shared_ptr<RPCPacket> decode(const std::string &component, const UUId &packetId, const Blob &fields,
                                    const std::shared_ptr<StreamCodecInstancing> &codec) const;

  const std::string &name() const { return _name; }
  // The registered ids, in the order of registration.
  const std::vector<UUId> &packetIds() const { return _packetIds; }

  // The component that its errors name.
  static const std::string Component;

private:
  struct IdHash {
    size_t operator()(const UUId &id) const { return id.hash(); }
  };

  std::string _name;
  std::unordered_map<UUId, Decoder, IdHash> _decoders;
  std::vector<UUId> _packetIds;
};

} // namespace Tavik
