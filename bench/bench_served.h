#pragma once

// A temporary folder with a commit database file, served.kqc, served on
// 127.0.0.1 by a CommitDatabaseServer whose host steps in a thread of its
// own; the benchmarks' clients connect to port over loopback TCP. The folder
// goes with the object.

#include "Tavik_Cancelation.h"
#include "Tavik_CommitDatabaseServer.h"
#include "Tavik_Socket.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace BenchSupport {

class ServedCommitDatabase {
public:
  // prepare makes the files of the folder, served.kqc among them.
  ServedCommitDatabase(const std::string &prefix,
                       const std::function<void(const std::filesystem::path &)> &prepare) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp");
    }
    folder = pattern;
    prepare(folder);
    auto listener = Tavik::Socket::makePassiveInet("127.0.0.1", "0");
    _server = Tavik::CommitDatabaseServer::make(folder / "served.kqc", listener, nullptr, _cancelation);
    _server->start();
    const std::string address = listener->sockname();
    port = address.substr(address.rfind(':') + 1);
    _host = std::thread([this] {
      while (!_stopping) {
        _server->step(1);
      }
    });
  }
  ServedCommitDatabase(const ServedCommitDatabase &) = delete;
  ServedCommitDatabase &operator=(const ServedCommitDatabase &) = delete;
  ~ServedCommitDatabase() {
    _stopping = true;
    _host.join();
    _cancelation->cancel();
    _server->finish();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;
  std::string port;

private:
  std::shared_ptr<Tavik::Cancelation> _cancelation = Tavik::Cancelation::make();
  std::shared_ptr<Tavik::CommitDatabaseServer> _server;
  std::atomic<bool> _stopping{false};
  std::thread _host;
};

} // namespace BenchSupport
