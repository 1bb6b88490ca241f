#include "Tavik_CommitDatabaseServer.h"

#include "Tavik_Cancelation.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseRemoteRPCClientHandler.h"
#include "Tavik_CommitDatabaseRemoteRPCSideServer.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_DatabaseErrors.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_Logging.h"
#include "Tavik_ProcessHelper.h"
#include "Tavik_SQLiteTableCommitErrors.h"
#include "Tavik_Socket.h"
#include "Tavik_UnwindHelper.h"

#include <cerrno>
#include <exception>
#include <pthread.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace Tavik {

const std::string CommitDatabaseServer::Component = "Tavik.CommitDatabaseServer";

namespace {

// Ends the connection for both ends whoever else holds a descriptor of it;
// a connection the peer already ended answers an error that changes nothing.
void commitDatabaseServerShutdown(int descriptor) { ::shutdown(descriptor, SHUT_RDWR); }

} // namespace

CommitDatabaseServer::ClientState::~ClientState() { ::close(descriptor); }

CommitDatabaseServer::CommitDatabaseServer(Token, std::filesystem::path path, std::shared_ptr<Socket> socket,
                                           std::shared_ptr<Logging> logging,
                                           std::shared_ptr<Cancelation> cancelation)
    : _path(std::move(path)), _socket(std::move(socket)), _logging(std::move(logging)),
      _cancelation(std::move(cancelation)), _stopping(Cancelation::make()),
      _idleTime(CommitDatabaseRemoteRPCSideServer::DefaultIdleTime), _makerPid(ProcessHelper::currentPid()) {}

CommitDatabaseServer::~CommitDatabaseServer() {
  if (madeByOtherProcess()) {
    // The parent's threads: joining one that does not exist here would wait
    // for ever, and a std::thread released joinable ends the process.
    new std::vector<Client>(std::move(_clients));
    return;
  }
  if (_started || !_clients.empty()) {
    // A destructor cannot pass a cancellation on, so the wait for the client
    // threads is none: no forced unwinding can start inside it.
    int cancelState = PTHREAD_CANCEL_ENABLE;
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
    try {
      finish();
    } catch (...) {
      // a thread that cannot be joined is left to the end of the process
    }
    ::pthread_setcancelstate(cancelState, nullptr);
  }
}

bool CommitDatabaseServer::madeByOtherProcess() const { return _makerPid != ProcessHelper::currentPid(); }

void CommitDatabaseServer::_checkProcess(const std::string &operation) const {
  const int64_t pid = ProcessHelper::currentPid();
  if (pid != _makerPid) {
    throw GeneralErrors::otherProcess(
        Component, operation, "The commit database server of " + _path.native(), _makerPid, pid,
        "a server is not carried across a fork, and it serves through the database connection of the "
        "process that made it; make the server, and open its database, in the process that serves");
  }
}

void CommitDatabaseServer::setIdleTime(std::chrono::milliseconds idleTime) {
  _checkProcess("setIdleTime");
  CommitDatabaseRemoteRPCSideServer::checkIdleTime(Component, idleTime);
  _idleTime = idleTime;
}

std::shared_ptr<CommitDatabaseServer> CommitDatabaseServer::make(const std::filesystem::path &path,
                                                                 std::shared_ptr<Socket> socket,
                                                                 std::shared_ptr<Logging> logging,
                                                                 std::shared_ptr<Cancelation> cancelation) {
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) {
    throw DatabaseErrors::noSuchFile(Component, "make", path);
  }
  if (!CommitDatabase::isCompatible(path)) {
    throw SQLiteTableCommitErrors::sqlTableSchema(Component, "make", path);
  }
  if (!socket) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  return std::make_shared<CommitDatabaseServer>(Token{}, path, std::move(socket), std::move(logging),
                                                std::move(cancelation));
}

void CommitDatabaseServer::start() {
  _checkProcess("start");
  _started = true;
  _socket->listen(16);
  _socket->setNonBlock(true);
  if (_logging) {
    _logging->critical("Waiting at " + _socket->sockname());
  }
  // A peer reaches its streams only through its connection: those of
  // servers whose process has gone (killed, say, before their peers closed
  // them) nothing can reach any more.
  try {
    const uint64_t deleted = CommitDatabaseSQLite::open(_path, false)->deleteDepartedPeersStreams();
    if (deleted > 0 && _logging) {
      _logging->warning("Deleted the rows of " + std::to_string(deleted) +
                        " open stream(s) of peers of a server that is gone");
    }
  } catch (const std::exception &error) {
    if (_logging) {
      _logging->warning(std::string("The streams of peers of a server that is gone stay: ") + error.what());
    }
  }
}

void CommitDatabaseServer::_logClientError(const std::string &text) const {
  if (_logging) {
    _logging->critical("*Client Error*\n" + text);
  }
}

void CommitDatabaseServer::_reap() {
  for (auto it = _clients.begin(); it != _clients.end();) {
    if (it->state->done.load()) {
      it->thread.join();
      it = _clients.erase(it);
    } else {
      ++it;
    }
  }
}

bool CommitDatabaseServer::step(int timeout) {
  _checkProcess("step");
  _reap();
  std::string failure;
  try {
    std::shared_ptr<Socket> socket = _socket->acceptNonBlock(timeout);
    if (!socket) {
      return true;
    }
    socket->setNonBlock(false);
    const int descriptor = ::dup(socket->descriptor());
    if (descriptor < 0) {
      throw GeneralErrors::system(Component, "step", "dup", GeneralErrors::safeStrError(errno));
    }
    auto state = std::make_shared<ClientState>(descriptor);
    Client client;
    try {
      client.thread = std::thread(&CommitDatabaseServer::_serve, this, socket, state, _idleTime);
    } catch (const std::system_error &error) {
      // the accepted socket and its duplicate close as they go out of scope
      failure = std::string("thread constructor failed: ") + error.what();
    }
    if (failure.empty()) {
      client.state = std::move(state);
      _clients.push_back(std::move(client));
      return true;
    }
  } catch (const std::exception &error) {
    failure = error.what();
  }
  _logClientError(failure);
  return false;
}

void CommitDatabaseServer::_serve(std::shared_ptr<Socket> socket, const std::shared_ptr<ClientState> &state,
                                  std::chrono::milliseconds idleTime) {
  // However the thread ends, forced unwinding included, its connection ends
  // and the host may join it.
  struct Ending {
    ClientState &state;
    ~Ending() {
      commitDatabaseServerShutdown(state.descriptor);
      state.done.store(true);
    }
  } ending{*state};
  try {
    std::shared_ptr<CommitDatabase> database;
    std::shared_ptr<CommitDatabaseSQLite> backend;
    std::shared_ptr<CommitDatabaseRemoteRPCClientHandler> handler;
    std::string failure;
    try {
      database = CommitDatabase::open(_path, false);
      backend = std::dynamic_pointer_cast<CommitDatabaseSQLite>(database->commitDatabasing());
      if (backend) {
        backend->servePeer();
      }
      handler = CommitDatabaseRemoteRPCClientHandler::make(socket, database->commitDatabasing(), _cancelation,
                                                           _stopping, idleTime);
    } catch (const std::exception &error) {
      failure = error.what();
    }
    if (handler) {
      socket.reset();
      handler->loop(_logging);
      handler.reset();
      // What the client left open goes with it: its transaction, its streams.
      if (backend) {
        try {
          backend->deleteOpenBlobStreams();
        } catch (const std::exception &) {
          // the file cannot be reached now: the rows stay, unlisted
        }
      }
      backend.reset();
      database.reset();
    } else {
      socket->close();
      commitDatabaseServerShutdown(state->descriptor);
      _logClientError(failure);
    }
  } catch (...) {
    UnwindHelper::passForcedUnwind();
    // a raising logger or anything else ends this client alone
  }
}

void CommitDatabaseServer::finish() {
  _checkProcess("finish");
  _stopping->cancel();
  _socket->close();
  _socket->removeSocketFile(); // the path is free for the next server
  const auto deadline = std::chrono::steady_clock::now() + FinishGrace;
  for (;;) {
    bool running = false;
    for (const Client &client : _clients) {
      running = running || !client.state->done.load();
    }
    if (!running || std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const Client &client : _clients) {
    if (!client.state->done.load()) {
      commitDatabaseServerShutdown(client.state->descriptor);
    }
  }
  for (Client &client : _clients) {
    if (client.thread.joinable()) {
      client.thread.join();
    }
  }
  _clients.clear();
}

} // namespace Tavik
