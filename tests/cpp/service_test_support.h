#pragma once

// The test service of tests/tools/service_server_tool.cpp: the ids it
// publishes, and a handle that runs it in its own process for the C++ tests
// and the benchmark.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ServiceTest {

inline const char *const MathPool = "11111111-1111-4111-8111-111111111111";
inline const char *const SecondMathPool = "22222222-2222-4222-8222-222222222222";
inline const char *const DocsPool = "33333333-3333-4333-8333-333333333333";
// The pools of the service of the Python tests ("documents").
inline const char *const CalcPool = "44444444-4444-4444-8444-444444444444";
inline const char *const DocumentsPool = "55555555-5555-4555-8555-555555555555";
inline const char *const Position1 = "00000000-0000-4000-8000-0000000000a1";
inline const char *const Position2 = "00000000-0000-4000-8000-0000000000a2";
// No protocol has a packet kind of this id.
inline const char *const UnknownPacket = "0badc0de-0000-4000-8000-000000000000";

// The tool run with arguments in a child process, until the handle goes; the
// address is what it printed after "ready ".
class ServerProcess {
public:
  ServerProcess(const std::filesystem::path &tool, const std::vector<std::string> &arguments) {
    int fds[2];
    if (::pipe(fds) != 0) {
      throw std::runtime_error("pipe failed");
    }
    _pid = ::fork();
    if (_pid < 0) {
      throw std::runtime_error("fork failed");
    }
    if (_pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char *> argv;
      std::string path = tool.string();
      argv.push_back(path.data());
      std::vector<std::string> copies = arguments;
      for (auto &argument : copies) {
        argv.push_back(argument.data());
      }
      argv.push_back(nullptr);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    FILE *out = ::fdopen(fds[0], "r");
    char line[512] = {};
    const bool ok = std::fgets(line, sizeof(line), out) != nullptr;
    std::fclose(out);
    std::string text = ok ? line : "";
    if (text.rfind("ready ", 0) != 0) {
      stop();
      throw std::runtime_error("the service did not start: " + text);
    }
    text = text.substr(6);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
      text.pop_back();
    }
    address = text;
  }
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess &) = delete;
  ServerProcess &operator=(const ServerProcess &) = delete;

  // The port of a TCP address "127.0.0.1:port".
  std::string port() const { return address.substr(address.rfind(':') + 1); }

  void stop() {
    if (_pid > 0) {
      ::kill(_pid, SIGTERM);
      ::waitpid(_pid, nullptr, 0);
      _pid = -1;
    }
  }

  std::string address;

private:
  pid_t _pid = -1;
};

} // namespace ServiceTest
