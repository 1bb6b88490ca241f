#pragma once
// A commit database served over a Unix socket by a peer that lies about some
// answers, for the tests that sync with broken or hostile peers.

#include "Tavik_CommitDatabaseRemoteRPCSideServer.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_RPCConnection.h"
#include "Tavik_RPCPacket.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_Socket.h"
#include "Tavik_UUId.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace SyncTest {

// The answer a lying peer sends instead of the honest one, made from the call
// and the honest answer.
using Forge = std::function<std::shared_ptr<Tavik::RPCPacket>(
    const std::shared_ptr<Tavik::RPCPacket> &call, const std::shared_ptr<Tavik::RPCPacket> &honest)>;

// A commit database file served on a Unix socket by a real side server, seen
// through a relay on a second Unix socket that speaks the protocol's frames:
// it hands every call on and every answer back, except the answers to calls
// of the kinds it lies about, which it forges.
class LyingPeer {
public:
  using Lies = std::map<Tavik::UUId, Forge>;
  // What the relay does with the honest side after a call of its kind was
  // answered there, before any lie: a call of its own, say.
  using Act =
      std::function<void(const std::shared_ptr<Tavik::RPCPacket> &call, Tavik::RPCConnection &honest)>;
  using Acts = std::map<Tavik::UUId, Act>;
  LyingPeer(const std::filesystem::path &folder, const std::filesystem::path &file, Lies lies, Acts acts = {})
      : path(folder / "lying.sock"), _honestPath(folder / "honest.sock"), _lies(std::move(lies)),
        _acts(std::move(acts)) {
    auto honestListener = Tavik::Socket::makePassiveLocal(_honestPath);
    honestListener->listen(1);
    auto listener = Tavik::Socket::makePassiveLocal(path);
    listener->listen(1);
    _honest = std::thread([honestListener, file] {
      try {
        auto socket = honestListener->accept();
        Tavik::CommitDatabaseRemoteRPCSideServer::make(socket, Tavik::CommitDatabaseSQLite::open(file, false),
                                                       nullptr)
            ->loop(nullptr);
      } catch (const std::exception &) {
      }
    });
    _relay = std::thread([this, listener] {
      try {
        auto client =
            Tavik::RPCConnection::make(listener->accept(), Tavik::RPCProtocols::remoteCommitDatabasing());
        auto honest = Tavik::RPCConnection::make(Tavik::Socket::makeActiveLocal(_honestPath),
                                                 Tavik::RPCProtocols::remoteCommitDatabasing());
        while (client->step()) {
          uint64_t size = 0;
          auto call = client->receiveCall("Tavik.Test", size);
          auto answer = honest->call("Tavik.Test", call);
          const auto act = _acts.find(call->packetId());
          if (act != _acts.end()) {
            act->second(call, *honest);
          }
          const auto lie = _lies.find(call->packetId());
          if (lie != _lies.end()) {
            ++forged;
            answer = lie->second(call, answer);
          }
          client->sendReturn(answer);
        }
        honest->close();
      } catch (const std::exception &) {
      }
    });
  }
  ~LyingPeer() {
    _relay.join();
    _honest.join();
    std::filesystem::remove(path);
    std::filesystem::remove(_honestPath);
  }

  const std::filesystem::path path;
  std::atomic<int> forged{0};

private:
  std::filesystem::path _honestPath;
  Lies _lies;
  Acts _acts;
  std::thread _honest;
  std::thread _relay;
};

} // namespace SyncTest
