// The commit database server under load, and a writer under SIGKILL.
//
//   stress_tool load CLIENTS CALLS   a server process on 127.0.0.1 (ephemeral
//                                    port) and on a Unix socket; CLIENTS
//                                    clients (4 of them separate processes,
//                                    the others threads) of CALLS mixed calls
//                                    each, and three misbehaving clients;
//                                    then every acknowledged commit and the
//                                    server's memory are checked
//   stress_tool kills COUNT          a writer process committing in a loop,
//                                    killed COUNT times at random moments;
//                                    each time the file is checked
//
// Both print their figures and exit 1 when any check fails. The other
// commands are the processes that these two start:
//
//   stress_tool serve FOLDER                      the server of a load run
//   stress_tool client ADDRESS ID CALLS OUTFILE   one client of a load run
//   stress_tool vanish ADDRESS                    dies inside a transaction
//   stress_tool writer FILE                       commits until it is killed
//
// An ADDRESS is "tcp:PORT" or "unix:PATH".
#include "Tavik_Attachment.h"
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_Cancelation.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseRemote.h"
#include "Tavik_CommitDatabaseServer.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitState.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_Logging.h"
#include "Tavik_NameSpace.h"
#include "Tavik_Socket.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_UUId.h"
#include "Tavik_Value.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "tavik_tool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs the commit database in real processes, keeps a record of each commit that was reported as
// done, and later compares the database file with that record. Children are started from this same
// executable and talk to their parent over pipes, one flushed line at a time. In a load run the
// clients gather acknowledgements in memory or in a text file, and the file is read directly once
// the server has exited. In a kill run one file lives through all rounds and the set of known
// commits grows with it. Failed checks throw, and the entry function turns that into an exit code.
extern char **environ;

namespace stress_tool {

// Under the address sanitizer freed memory stays in its quarantine, so the
// server's growth says nothing about what it keeps.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool stressToolMemoryIsMeasured = false;
#else
constexpr bool stressToolMemoryIsMeasured = true;
#endif

using namespace Tavik;

namespace {

using StressClock = std::chrono::steady_clock;

constexpr int StressKeys = 4;               // documents of each client
// The seventeenth commit of a client starts from the base again, so its history is a set of
// branches of at most 16 commits and not one long line.
constexpr int StressChain = 16;             // commits before a client starts again from the base
constexpr int StressProcesses = 4;          // clients in processes of their own
// The values written here are 0, random numbers below 1000000 or counters from 1 upwards, so this
// one cannot be mistaken for a stored value.
constexpr int32_t StressAbsent = INT32_MIN; // a document not present

// Throws instead of returning a result, so a failed precondition leaves the whole command. Inside
// a client the exception is caught and becomes the error text of its outcome.
void stressCheck(bool ok, const std::string &what) {
  if (!ok) {
    throw std::runtime_error(what);
  }
}

// ---- the registry and the documents -------------------------------------------

const NameSpace StressSpace(UUId::parse("5c2e8a41-0d7b-4f39-a6e2-9b1f3c7d5e08"), "Stress");

std::shared_ptr<Definitions> stressRegistry() {
  auto defs = Definitions::make();
  auto item = defs->createConcept(StressSpace, "Item", "");
  defs->createAttachment(StressSpace, "count", item, TypeInt32::Instance(), "");
  return defs;
}

// Looks the attachment up in the definitions that the database itself holds, so it works alike on
// an opened file and on a connection. It needs a database whose definitions were extended with the
// registry, otherwise it throws.
std::shared_ptr<Attachment> stressCount(const std::shared_ptr<CommitDatabase> &db) {
  for (const auto &attachment : db->definitions()->attachments()) {
    if (attachment->typeName.name() == "count") {
      return attachment;
    }
  }
  throw std::runtime_error("the database has no attachment count");
}

// Client -1 owns the base document; key 0..StressKeys-1 of client c are its own.
std::shared_ptr<ValueKey> stressKey(const std::shared_ptr<Attachment> &count, int client, int key) {
  // The shift by one keeps the group of client -1 free of a minus sign: it becomes 000000 and
  // client 0 becomes 000001. Client 2 with key 3 gives a last group of 000003000003. Decimal
  // digits are valid hexadecimal ones, and different pairs below a million give different keys.
  char text[64];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%06d%06d", (client + 1) % 1000000, key % 1000000);
  return ValueKey::make(count->typeKey, UUId::parse(text));
}

// A nil document is reported as StressAbsent, so callers can compare presence and value in one
// step.
int32_t stressValue(const std::shared_ptr<CommitState> &state, const std::shared_ptr<Attachment> &count,
                    int client, int key) {
  auto document = state->get(count, stressKey(count, client, key));
  return document->isNil() ? StressAbsent : valueAs<ValueInt32>(*document->unwrap()).value;
}

// An acknowledged commit and the documents of its client at it.
struct StressAck {
  CommitId id;
  // The full picture of the client's keys at that commit, with StressAbsent for those not yet
  // written on this branch, and not just the values that the commit changed.
  std::array<int32_t, StressKeys> values;
};

bool stressMatches(const std::shared_ptr<CommitState> &state, const std::shared_ptr<Attachment> &count,
                   int client, const StressAck &ack) {
  // Keys that the client had not written must be absent too, so a document leaking in from another
  // branch is noticed as well as a lost or changed one.
  for (int k = 0; k < StressKeys; ++k) {
    if (stressValue(state, count, client, k) != ack.values[k]) {
      return false;
    }
  }
  // The base document must still be visible with its value 0 through any number of commits on top
  // of it.
  return stressValue(state, count, -1, 0) == 0;
}

// A file with the registry and one base commit.
void stressCreate(const std::filesystem::path &file) {
  auto db = CommitDatabase::create(file, "stress");
  // The definitions have to be in the database before the attachment is looked up and the first
  // mutation is made.
  db->extendDefinitions(stressRegistry());
  auto count = stressCount(db);
  auto m = CommitMutableState::make(db->initialState());
  m->set(count, stressKey(count, -1, 0), ValueInt32::make(0));
  // The clients later take the first commit of the file as their common starting point, so this
  // must remain the first one.
  db->commitMutations("base", m);
  db->close();
}

// ---- processes ------------------------------------------------------------------

std::string stressSelf() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

struct StressChild {
  // Whoever spawned the child waits for this process and closes the streams; the struct has no
  // destructor that would do so.
  pid_t pid = -1;
  FILE *out = nullptr; // its standard output
  FILE *in = nullptr;  // its standard input, when asked for
};

// The child's ends of the pipes become its standard streams and are closed in the parent. Without
// that close the parent would hold a writing end itself and never read an end of file after the
// child died.
StressChild stressSpawn(const std::vector<std::string> &arguments, bool withInput) {
  int outPipe[2];
  int inPipe[2] = {-1, -1};
  stressCheck(pipe(outPipe) == 0 && (!withInput || pipe(inPipe) == 0), "pipes for a child process");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  if (withInput) {
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_addclose(&actions, inPipe[1]);
  }
  // The program of every tool, told which one to run.
  std::vector<std::string> all = {stressSelf(), "stress_tool"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // These pointers refer to the strings in the vector above, which therefore must not change or go
  // away before the spawn call.
  std::vector<char *> argv;
  for (auto &argument : all) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  StressChild child;
  const int rc = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  child.out = fdopen(outPipe[0], "r");
  if (withInput) {
    close(inPipe[0]);
    child.in = fdopen(inPipe[1], "w");
  }
  // The result is judged only after the child's pipe ends are closed and the parent's are wrapped.
  // posix_spawn returns its error number directly. Element 2 is the command word, so the argument
  // list must not be empty.
  stressCheck(rc == 0, "starting " + all[2]);
  return child;
}

// An end of file and an empty line both give an empty string, which the callers use as the sign
// that the child has no more to say. Text before an end of file is returned even without its
// newline.
std::string stressLine(FILE *from) {
  std::string line;
  for (int c; (c = std::fgetc(from)) != EOF && c != '\n';) {
    line += static_cast<char>(c);
  }
  return line;
}

// Blocks until the child is gone and reaps it. The result is the raw wait status, to be read with
// WIFEXITED, WIFSIGNALED and the like, and not an exit code.
int stressWait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::string stressSqlite3(const std::filesystem::path &file, const std::string &sql) {
  // The path sits in single quotes and the statement in double quotes for the shell, so neither
  // may contain its own kind. Error output is merged in, so a failing or absent sqlite3 gives text
  // that differs from "ok\n" and fails the check.
  const std::string command = "sqlite3 '" + file.string() + "' \"" + sql + "\" 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  stressCheck(pipe != nullptr, "running sqlite3");
  std::string out;
  char buffer[256];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, n);
  }
  pclose(pipe);
  return out;
}

uint64_t stressResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      // The number is parsed past the leading blanks and up to the unit: "VmRSS:   5120 kB" gives
      // 5120. When no such line is found the result is 0.
      return std::stoull(line.substr(6));
    }
  }
  return 0;
}

// ---- the server process -----------------------------------------------------------

// Counts what the server logs about ending clients; called from client threads.
class StressServerLog : public Logging {
public:
  // The two counters are atomic because several threads may log at once. A message raises at most
  // one of them, and the error text is looked for first.
  void log(uint8_t, const std::string &message) override {
    if (message.find("*Client Error*") != std::string::npos) {
      ++clientErrors;
    } else if (message.find("Loop Ended") != std::string::npos) {
      ++loopsEnded;
    }
  }
  std::atomic<uint64_t> clientErrors{0};
  std::atomic<uint64_t> loopsEnded{0};
};

// Prints "ready TCPPORT UNIXPATH", then answers "mem" with "mem RSS_KIB
// CLIENT_ERRORS" (after giving freed memory back) until "quit".
int stressServe(const std::filesystem::path &folder) {
  // The allocator would keep an arena of its own for each of the many client
  // threads and hold their freed memory: that would hide what is measured,
  // the memory the server itself keeps.
  mallopt(M_ARENA_MAX, 1);
  const auto file = folder / "load.kqc";
  const auto socketPath = folder / "load.sock";
  // The file must exist with its definitions and base commit before the servers are made on it.
  stressCreate(file);
  auto log = std::make_shared<StressServerLog>();
  // Port 0 lets the kernel choose a free port, so parallel runs do not collide. The real number is
  // read back from the socket below.
  auto tcp = Socket::makePassiveInet("127.0.0.1", "0");
  auto local = Socket::makePassiveLocal(socketPath);
  auto cancelation = Cancelation::make();
  // Both servers work on the same file and share one log and one cancelation, so a commit made
  // over TCP and one made over the Unix socket meet in the same database.
  std::vector<std::shared_ptr<CommitDatabaseServer>> servers = {
      CommitDatabaseServer::make(file, tcp, log, cancelation),
      CommitDatabaseServer::make(file, local, log, cancelation)};
  std::atomic<bool> hosting{true};
  std::vector<std::thread> hosts;
  for (const auto &server : servers) {
    server->start();
    // The server pointer is copied into the thread, while the flag is captured by reference and
    // must outlive it, which the joins below ensure. The loop ends when the flag falls or when a
    // step returns false.
    hosts.emplace_back([&hosting, server] {
      while (hosting && server->step(1)) {
      }
    });
  }
  const std::string name = tcp->sockname();
  // Printed only after both servers are started and have their threads, since the parent connects
  // as soon as it reads this line. The flush matters because the parent blocks on it.
  std::cout << "ready " << name.substr(name.rfind(':') + 1) << " " << socketPath.string() << std::endl;
  // Any line but "quit" is answered with the figures. An end of input also leaves the loop, so the
  // server does not wait for a parent that has closed the pipe.
  for (std::string line; std::getline(std::cin, line) && line != "quit";) {
    malloc_trim(0);
    std::cout << "mem " << stressResidentKiB() << " " << log->clientErrors << std::endl;
  }
  // The flag, the joins and then the finishing must keep this order, so that no host thread is
  // still stepping a server while it is being finished.
  hosting = false;
  for (auto &host : hosts) {
    host.join();
  }
  for (const auto &server : servers) {
    server->finish();
  }
  // The load run demands this word, which proves that both servers finished in order and did not
  // just disappear.
  std::cout << "end" << std::endl;
  return 0;
}

// ---- clients ----------------------------------------------------------------------

std::shared_ptr<CommitDatabase> stressConnect(const std::string &address) {
  // An address without the "unix:" prefix is taken as a TCP one and loses its first four
  // characters: "tcp:40123" gives port 40123.
  if (address.rfind("unix:", 0) == 0) {
    return CommitDatabase::connect(std::filesystem::path(address.substr(5)));
  }
  return CommitDatabase::connect("127.0.0.1", address.substr(4));
}

// Gives the bare socket with no database client on top, for peers that send bytes of their own
// choosing.
std::shared_ptr<Socket> stressConnectRaw(const std::string &address) {
  if (address.rfind("unix:", 0) == 0) {
    return Socket::makeActiveLocal(address.substr(5));
  }
  return Socket::makeActiveInet("127.0.0.1", address.substr(4), 2);
}

struct StressOutcome {
  // Counts completed calls, including those with a wrong answer. A client that stops early has
  // fewer than it was asked for, and the load run counts the difference as lost.
  uint64_t answered = 0;
  uint64_t wrong = 0;
  uint64_t commits = 0;
  uint64_t blobBytes = 0;
  // Empty when the client reached its end; otherwise the text of the exception that stopped it.
  std::string error;
  std::vector<StressAck> acks;
};

// CALLS mixed calls: commits of small mutations (3 in 10), reads of the state
// at a random acknowledged commit (3 in 10), blob uploads and downloads of up
// to 1 MiB (1 in 10 each) and pings (2 in 10). Every answer is checked.
StressOutcome stressClient(const std::string &address, int client, int calls) {
  StressOutcome outcome;
  // The seed depends on the client number alone, so a client draws the same numbers in each run:
  // client 0 starts from 17, client 1 from 7936.
  std::mt19937 random(static_cast<uint32_t>(client) * 7919u + 17u);
  try {
    auto db = stressConnect(address);
    // Blobs and pings are called on the backend itself, and the cast also proves that the
    // connection really goes to a server.
    auto remote = std::dynamic_pointer_cast<CommitDatabaseRemote>(db->commitDatabasing());
    stressCheck(remote != nullptr, "a remote backend");
    auto count = stressCount(db);
    const CommitId base = *db->firstCommitId();
    StressAck current{base, {}};
    // At the base commit the client has no documents of its own, so its expected values start out
    // absent.
    current.values.fill(StressAbsent);
    int chained = 0;
    std::vector<std::pair<BlobId, Blob>> blobs;
    const BlobLayout layout = BlobLayout::parse("uchar-1");
    for (int i = 0; i < calls; ++i) {
      const unsigned kind = random() % 10;
      bool right = true;
      if (kind < 3) {
        if (chained == StressChain) {
          // Position, expected values and counter are reset together. If the values were kept, the
          // next commit would be expected to hold documents that its branch from the base never
          // had.
          current = StressAck{base, {}};
          current.values.fill(StressAbsent);
          chained = 0;
        }
        auto m = CommitMutableState::make(db->state(current.id));
        StressAck next = current;
        // The limit is drawn again at each test: 0 always passes, 1 passes for an odd draw and 2
        // never does, so there are one or two writes. Both may hit the same key, and then the
        // later value replaces the earlier one in the expectation and in the mutation alike.
        for (unsigned n = 0; n <= random() % 2; ++n) {
          const int k = static_cast<int>(random() % StressKeys);
          next.values[k] = static_cast<int32_t>(random() % 1000000);
          m->set(count, stressKey(count, client, k), ValueInt32::make(next.values[k]));
        }
        // The acknowledgement is recorded only once this call has returned. If it throws, the
        // commit is not in the list and nothing is claimed about it.
        next.id = db->commitMutations("client " + std::to_string(client) + " call " + std::to_string(i), m);
        outcome.acks.push_back(next);
        current = next;
        ++chained;
        ++outcome.commits;
      } else if (kind < 6) {
        if (outcome.acks.empty()) {
          right = stressValue(db->state(base), count, -1, 0) == 0;
        } else {
          // Any earlier commit may be chosen, also one on a branch already left, so old states
          // must stay readable while new ones are added.
          const StressAck &ack = outcome.acks[random() % outcome.acks.size()];
          right = stressMatches(db->state(ack.id), count, client, ack);
        }
      } else if (kind == 6 || (kind == 7 && blobs.empty())) {
        // A download drawn before anything was uploaded becomes an upload. One upload in 32 on
        // average is drawn from 1 to 1048576 bytes, the others from 1 to 4096, so a blob is never
        // empty.
        const uint64_t size = random() % 32 == 0 ? 1 + random() % (1u << 20) : 1 + random() % 4096;
        Blob bytes(size);
        for (auto &byte : bytes) {
          byte = static_cast<uint8_t>(random());
        }
        // The identifier is computed here from layout and content, before the bytes are moved into
        // the list for later comparison.
        const BlobId id(layout, bytes);
        right = remote->createBlob(id, layout, bytes);
        outcome.blobBytes += size;
        blobs.emplace_back(id, std::move(bytes));
      } else if (kind == 7) {
        const auto &[id, bytes] = blobs[random() % blobs.size()];
        right = remote->blob(id) == bytes;
        outcome.blobBytes += bytes.size();
      } else {
        right = remote->ping() >= 0.0;
      }
      // Reached only when the call did not throw. A wrong answer counts as answered and wrong, not
      // as lost.
      ++outcome.answered;
      outcome.wrong += right ? 0 : 1;
    }
    db->close();
  } catch (const std::exception &error) {
    outcome.error = error.what();
  }
  return outcome;
}

// One client process: its outcome as text in outFile.
int stressClientProcess(const std::string &address, int client, int calls, const std::string &outFile) {
  // A failure of the client does not show in the exit code; it travels in the last line of the
  // file. The exit code only tells whether the output stream was still good.
  const StressOutcome outcome = stressClient(address, client, calls);
  std::ofstream out(outFile);
  out << outcome.answered << " " << outcome.wrong << " " << outcome.commits << " " << outcome.blobBytes
      << "\n";
  for (const auto &ack : outcome.acks) {
    out << ack.id.hexString();
    for (int32_t value : ack.values) {
      out << " " << value;
    }
    out << "\n";
  }
  // Written also without an error, because the reader takes this word as the end of the commits.
  // It cannot be confused with an identifier, as "r" and "o" are not hexadecimal digits.
  out << "error " << outcome.error << "\n";
  return out ? 0 : 1;
}

StressOutcome stressReadOutcome(const std::string &file) {
  StressOutcome outcome;
  std::ifstream in(file);
  in >> outcome.answered >> outcome.wrong >> outcome.commits >> outcome.blobBytes;
  for (std::string word; in >> word && word != "error";) {
    StressAck ack{CommitId::parse(word), {}};
    for (auto &value : ack.values) {
      in >> value;
    }
    outcome.acks.push_back(ack);
  }
  // The remainder of the line is the message with one leading blank. A client without error leaves
  // just that blank, and removing it gives the empty string that means success.
  std::getline(in, outcome.error);
  if (!outcome.error.empty() && outcome.error[0] == ' ') {
    outcome.error.erase(0, 1);
  }
  // A file that could not be opened fails without reaching its end, and so becomes an error
  // instead of an outcome of zeros.
  if (!in.eof() && in.fail()) {
    outcome.error = "unreadable outcome " + file;
  }
  return outcome;
}

// Begins a transaction, writes a blob inside it and dies without a word.
int stressVanish(const std::string &address) {
  auto db = stressConnect(address);
  auto remote = std::dynamic_pointer_cast<CommitDatabaseRemote>(db->commitDatabasing());
  const BlobLayout layout = BlobLayout::parse("uchar-1");
  // The load run looks for a blob with exactly these bytes in the finished file, so both places
  // must use the same size, value and layout.
  const Blob marker(64, 0xa5);
  remote->beginTransaction(DatabaseTransactionMode::Immediate);
  remote->createBlob(BlobId(layout, marker), layout, marker);
  // Tells the parent that the transaction is open and the blob written. It is flushed at once,
  // because nothing is flushed after the kill.
  std::cout << "inside" << std::endl;
  // SIGKILL cannot be caught, so no destructor runs and no rollback or goodbye is sent; the server
  // learns of it only from the broken connection.
  raise(SIGKILL);
  return 1;
}

// True once the peer has ended the connection, false when it has not within
// the time.
bool stressSeesEnd(const std::shared_ptr<Socket> &socket, int milliseconds) {
  const auto until = StressClock::now() + std::chrono::milliseconds(milliseconds);
  uint8_t buffer[256];
  while (StressClock::now() < until) {
    try {
      // Bytes that arrive are read and dropped, and only a receive of 0 counts as the end. The
      // short waits let the deadline be looked at again about every 50 milliseconds.
      if (socket->waitReadable(50) && socket->receive(buffer, sizeof buffer) == 0) {
        return true;
      }
    } catch (const Error &) {
      return true;
    }
  }
  return false;
}

// ---- the load run -----------------------------------------------------------------

int stressLoad(int clients, int calls) {
  const auto started = StressClock::now();
  char folderTemplate[] = "/tmp/kqtavik-stress-XXXXXX";
  stressCheck(mkdtemp(folderTemplate) != nullptr, "a temporary folder");
  const std::filesystem::path folder = folderTemplate;
  StressChild server = stressSpawn({"serve", folder.string()}, true);
  std::istringstream ready(stressLine(server.out));
  std::string word, port, socketPath;
  ready >> word >> port >> socketPath;
  stressCheck(word == "ready", "the server process is ready");
  const std::string tcpAddress = "tcp:" + port;
  const std::string unixAddress = "unix:" + socketPath;
  // One question and one answer at a time over the pipes. The flush is needed because the server
  // would otherwise wait for a line still held in this process's buffer while this side waits for
  // the reply.
  auto askMemory = [&](uint64_t &kib, uint64_t &errors) {
    std::fputs("mem\n", server.in);
    std::fflush(server.in);
    std::istringstream answer(stressLine(server.out));
    answer >> word >> kib >> errors;
    stressCheck(word == "mem", "the server answers mem");
  };
  // A warm-up client first: the memory of the served file's first use is
  // the start.
  const StressOutcome warm = stressClient(tcpAddress, clients + 10, 20);
  stressCheck(warm.error.empty() && warm.wrong == 0, "the warm-up client: " + warm.error);
  uint64_t startKiB = 0, endKiB = 0, errorsBefore = 0, errorsAfter = 0;
  askMemory(startKiB, errorsBefore);

  // With four clients or fewer all of them are processes and no client thread is started.
  const int processes = std::min(StressProcesses, clients);
  // Sized before the threads start, so each client writes to its own element without a lock and no
  // element moves.
  std::vector<StressOutcome> outcomes(static_cast<size_t>(clients));
  std::vector<StressChild> children;
  // Odd numbers use the Unix socket and even ones TCP, which spreads both threads and processes
  // over the two servers.
  auto addressOf = [&](int c) { return c % 2 ? unixAddress : tcpAddress; };
  for (int c = clients - processes; c < clients; ++c) {
    children.push_back(stressSpawn({"client", addressOf(c), std::to_string(c), std::to_string(calls),
                                    (folder / ("client-" + std::to_string(c) + ".txt")).string()},
                                   false));
  }
  std::vector<std::thread> threads;
  for (int c = 0; c < clients - processes; ++c) {
    // The number is captured by value because the loop goes on while the thread runs; the rest is
    // captured by reference and outlives the joins.
    threads.emplace_back([&, c] { outcomes[static_cast<size_t>(c)] = stressClient(addressOf(c), c, calls); });
  }

  // The three misbehaving clients, meanwhile.
  std::vector<std::string> misbehaviour;
  std::thread misbehaving([&] {
    try {
      // random frames
      std::mt19937 random(4242);
      auto noisy = stressConnectRaw(tcpAddress);
      for (int frame = 0; frame < 32; ++frame) {
        uint8_t bytes[64];
        for (auto &byte : bytes) {
          byte = static_cast<uint8_t>(random());
        }
        try {
          noisy->send(bytes, 1 + random() % sizeof bytes);
        } catch (const Error &) {
          break; // already refused
        }
      }
      // Both outcomes are accepted: random bytes may announce a frame longer than what was sent,
      // and then the server rightly waits for the remainder.
      const bool refused = stressSeesEnd(noisy, 3000);
      noisy->close();
      misbehaviour.push_back(refused ? "random frames: refused by the server"
                                     : "random frames: still waiting for more bytes, closed by the client");
      // a frame never finished, held open while the others work
      auto stalled = stressConnectRaw(unixAddress);
      const uint8_t part[6] = {100, 0, 0, 0, 1, 2};
      stalled->send(part, sizeof part);
      // vanishing inside a transaction
      StressChild vanish = stressSpawn({"vanish", unixAddress}, false);
      const std::string inside = stressLine(vanish.out);
      const int status = stressWait(vanish.pid);
      std::fclose(vanish.out);
      // Success needs both the printed word and a death by signal. An ordinary exit, such as after
      // a failed connection, counts as not having got inside.
      misbehaviour.push_back(inside == "inside" && WIFSIGNALED(status) ? "vanished inside a transaction"
                                                                       : "vanish: did not get inside");
      // Joining the client threads here keeps the unfinished frame open for as long as they work.
      // If an exception came earlier, this is skipped and the main thread joins them instead.
      for (auto &thread : threads) {
        thread.join();
      }
      // Leaves nothing for the second loop of joins, since a thread must not be joined twice.
      threads.clear();
      stalled->close();
      misbehaviour.push_back("stopped mid-frame, closed after the others");
    } catch (const std::exception &error) {
      misbehaviour.push_back(std::string("FAILED ") + error.what());
    }
  });
  // This thread changes both the list of client threads and the list of reports without a lock, so
  // it must end before either is touched here.
  misbehaving.join();
  for (auto &thread : threads) {
    thread.join();
  }
  for (size_t p = 0; p < children.size(); ++p) {
    // The processes hold the last numbers: with 10 clients, child 0 is client 6.
    const int c = clients - processes + static_cast<int>(p);
    // Waiting first makes sure that the outcome file is complete before it is read.
    const int status = stressWait(children[p].pid);
    std::fclose(children[p].out);
    outcomes[static_cast<size_t>(c)] =
        stressReadOutcome((folder / ("client-" + std::to_string(c) + ".txt")).string());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      outcomes[static_cast<size_t>(c)].error += " (the process failed)";
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  askMemory(endKiB, errorsAfter);
  // still answering
  const StressOutcome after = stressClient(unixAddress, clients + 11, 10);
  std::fputs("quit\n", server.in);
  std::fflush(server.in);
  const std::string end = stressLine(server.out);
  const int serverStatus = stressWait(server.pid);
  std::fclose(server.in);
  std::fclose(server.out);

  // Every acknowledged commit with exactly its state, read from the file.
  uint64_t answered = 0, wrong = 0, commits = 0, lost = 0, blobBytes = 0, failedClients = 0;
  // Opened as a file after the server process has ended, so the check sees what was stored and not
  // what a server might answer from memory.
  auto db = CommitDatabase::open(folder / "load.kqc", true);
  auto count = stressCount(db);
  for (int c = 0; c < clients; ++c) {
    const auto &outcome = outcomes[static_cast<size_t>(c)];
    answered += outcome.answered;
    wrong += outcome.wrong;
    commits += outcome.commits;
    blobBytes += outcome.blobBytes;
    if (!outcome.error.empty()) {
      ++failedClients;
      std::cout << "client " << c << " failed: " << outcome.error << "\n";
    }
    for (const auto &ack : outcome.acks) {
      // The state is asked for only when the commit exists. A missing commit and one with
      // different values both add one.
      lost += db->commitExists(ack.id) && stressMatches(db->state(ack.id), count, c, ack) ? 0 : 1;
    }
  }
  const Blob marker(64, 0xa5);
  // An absent blob converts to false. Its presence would mean that a part of the unfinished
  // transaction was kept.
  const bool markerGone = !db->commitDatabasing()->blob(BlobId(BlobLayout::parse("uchar-1"), marker));
  db->close();
  const std::string integrity = stressSqlite3(folder / "load.kqc", "PRAGMA integrity_check");
  // Converted to signed first, so shrinking from 5200 to 5000 KiB gives -200 and not a huge
  // unsigned number.
  const int64_t grownKiB = static_cast<int64_t>(endKiB) - static_cast<int64_t>(startKiB);
  const double seconds = std::chrono::duration<double>(StressClock::now() - started).count();

  const uint64_t expected = static_cast<uint64_t>(clients) * static_cast<uint64_t>(calls);
  std::cout << "load: " << clients << " clients (" << clients - processes << " threads, " << processes
            << " processes) x " << calls << " calls on tcp " << port << " and unix " << socketPath << "\n";
  // The figure joins unanswered calls and bad commits: 1000 expected, 990 answered and 2 bad
  // commits print 12. The minimum keeps the unsigned difference from wrapping.
  std::cout << "  " << answered << " calls answered, " << (expected - std::min(expected, answered)) + lost
            << " lost, " << wrong << " wrong; " << commits << " commits acknowledged, " << lost
            << " missing or different; " << blobBytes / 1024 << " KiB of blobs moved\n";
  int misbehavingFailed = 0;
  for (const auto &line : misbehaviour) {
    std::cout << "  misbehaving client: " << line << "\n";
    // The verdict rests on the wording of the reports, so "FAILED" at the start or "did not"
    // anywhere must not appear in a report of success.
    misbehavingFailed += line.rfind("FAILED", 0) == 0 || line.find("did not") != std::string::npos ? 1 : 0;
  }
  std::cout << "  " << misbehaviour.size() - static_cast<size_t>(misbehavingFailed)
            << " misbehaving clients ended alone; server client errors logged: " << errorsAfter - errorsBefore
            << "; the vanished transaction left " << (markerGone ? "nothing" : "its blob") << "\n";
  if (!stressToolMemoryIsMeasured) {
    std::cout << "  (under the address sanitizer, freed memory stays in its quarantine: the growth is not "
                 "judged)\n";
  }
  std::cout << "  server memory " << startKiB << " KiB at the start, " << endKiB << " KiB at the end ("
            << (grownKiB >= 0 ? "+" : "") << grownKiB << " KiB); after the run it "
            << (after.error.empty() && after.wrong == 0 ? "still answers" : "FAILS: " + after.error) << "\n";
  std::cout << "  integrity_check: " << integrity << "  " << seconds << " s\n";
  // All conditions must hold together. Three reports are required, so a misbehaving client that
  // never got its turn fails the run too, and growth must stay below 8192 KiB when it is judged.
  const bool ok = answered == expected && wrong == 0 && lost == 0 && failedClients == 0 &&
                  misbehavingFailed == 0 && misbehaviour.size() == 3 && markerGone &&
                  (grownKiB < 8 * 1024 || !stressToolMemoryIsMeasured) && after.error.empty() &&
                  after.wrong == 0 && integrity == "ok\n" && end == "end" && WIFEXITED(serverStatus) &&
                  WEXITSTATUS(serverStatus) == 0;
  std::cout << (ok ? "load: ok" : "load: FAILED") << std::endl;
  // After a failure the folder stays, with the database and the clients' outcome files in it.
  if (ok) {
    std::filesystem::remove_all(folder);
  }
  return ok ? 0 : 1;
}

// ---- kills ------------------------------------------------------------------------

// Commits in a loop on the single head, printing "ack ID" after each commit
// returned; "opened" first.
int stressWriter(const std::filesystem::path &file) {
  auto db = CommitDatabase::open(file, false);
  auto count = stressCount(db);
  const auto heads = db->headCommitIds();
  stressCheck(heads.size() == 1, "one head");
  CommitId current = *heads.begin();
  std::cout << "opened" << std::endl;
  // Seeded with the process number, so the writers of successive rounds do not all choose the same
  // keys.
  std::mt19937 random(static_cast<uint32_t>(getpid()));
  // There is no way out of this loop but the kill or an exception. The counter starts again at 1
  // in each process, so values repeat across rounds; the kill run compares identifiers and not
  // values.
  for (int32_t n = 1;; ++n) {
    auto m = CommitMutableState::make(db->state(current));
    m->set(count, stressKey(count, 0, static_cast<int>(random() % StressKeys)), ValueInt32::make(n));
    current = db->commitMutations("write " + std::to_string(n), m);
    // Printed after the commit has returned and flushed each time, so an identifier that the
    // parent reads belongs to a commit that was reported as done.
    std::cout << "ack " << current.hexString() << std::endl;
  }
}

int stressKills(int kills) {
  const auto started = StressClock::now();
  char folderTemplate[] = "/tmp/kqtavik-kills-XXXXXX";
  stressCheck(mkdtemp(folderTemplate) != nullptr, "a temporary folder");
  const std::filesystem::path folder = folderTemplate;
  const auto file = folder / "kills.kqc";
  stressCreate(file);
  std::set<CommitId> acknowledged;
  {
    auto db = CommitDatabase::open(file, true);
    // Starts with the base commit, so its loss would be noticed as well.
    acknowledged = db->commitIds();
  }
  std::mt19937 random(20261216);
  uint64_t okCount = 0, missing = 0, strays = 0, badHeads = 0, headsAcknowledged = 0, failures = 0;
  for (int kill = 0; kill < kills; ++kill) {
    StressChild writer = stressSpawn({"writer", file.string()}, false);
    const std::string opened = stressLine(writer.out);
    if (opened != "opened") {
      // The round goes on even so, and the file is checked; the failure counter makes the whole
      // run fail at the end.
      std::cout << "kill " << kill << ": the writer did not open the file: " << opened << "\n";
      ++failures;
    }
    // Counted from the moment the file was opened: 1000 to 40999 microseconds, so a kill may fall
    // before the first commit or after many.
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 40000));
    ::kill(writer.pid, SIGKILL);
    stressWait(writer.pid);
    // What the writer had already put into the pipe outlives it, so the acknowledgements are
    // collected after its death, up to the end of file.
    for (std::string line; !(line = stressLine(writer.out)).empty();) {
      if (line.rfind("ack ", 0) == 0) {
        acknowledged.insert(CommitId::parse(line.substr(4)));
      }
    }
    std::fclose(writer.out);
    const std::string integrity = stressSqlite3(file, "PRAGMA integrity_check");
    okCount += integrity == "ok\n" ? 1 : 0;
    if (integrity != "ok\n") {
      std::cout << "kill " << kill << ": integrity_check: " << integrity;
    }
    auto db = CommitDatabase::open(file, true);
    const auto present = db->commitIds();
    for (const auto &id : acknowledged) {
      // Identifiers stay in the set for all later rounds, so a commit lost in the third of 10
      // rounds is counted 8 times. Only zero is a pass.
      missing += present.count(id) ? 0 : 1;
    }
    const auto heads = db->headCommitIds();
    badHeads += heads.size() == 1 ? 0 : 1;
    // Has to come before the loop below, which adds the caught commit to the acknowledged ones and
    // would make this true for it as well.
    headsAcknowledged += heads.size() == 1 && acknowledged.count(*heads.begin()) ? 1 : 0;
    // A commit stored but not acknowledged is the one that the kill caught
    // between its storing and its report (then it is the head); it becomes
    // the base of the next.
    uint64_t caught = 0;
    for (const auto &id : present) {
      if (!acknowledged.count(id)) {
        ++caught;
        // From the next round on it is treated like any other commit and must not disappear again.
        acknowledged.insert(id);
        badHeads += heads.count(id) ? 0 : 1;
      }
    }
    strays += caught;
    // The writer commits one at a time and reports each before the next, so a kill can catch one
    // commit at most. More than one counts as a bad file.
    badHeads += caught > 1 ? 1 : 0;
    db->close();
  }
  // It opens and commits again.
  bool commitsAgain = false;
  try {
    // Opened for writing by this process, to show that the last kill left nothing behind that
    // blocks a new commit.
    auto db = CommitDatabase::open(file, false);
    auto count = stressCount(db);
    auto m = CommitMutableState::make(db->state(*db->headCommitIds().begin()));
    m->set(count, stressKey(count, 1, 0), ValueInt32::make(1));
    commitsAgain = db->commitExists(db->commitMutations("after the kills", m));
  } catch (const std::exception &error) {
    std::cout << "the last commit failed: " << error.what() << "\n";
  }
  const double seconds = std::chrono::duration<double>(StressClock::now() - started).count();
  // One is taken off for the base commit, which no writer made. The closing commit was never put
  // into the set, so it is not counted either.
  std::cout << "kills: " << kills << " kills, " << okCount << " databases \"ok\", " << missing
            << " acknowledged commits missing, " << acknowledged.size() - 1 << " commits in all (" << strays
            << " stored but caught before their acknowledgement), the head acknowledged after "
            << headsAcknowledged << " kills and the caught commit after " << kills - headsAcknowledged << ", "
            << badHeads << " files with another head; it "
            << (commitsAgain ? "commits again" : "FAILS to commit again") << "; " << seconds << " s\n";
  const bool ok = okCount == static_cast<uint64_t>(kills) && missing == 0 && badHeads == 0 && failures == 0 &&
                  commitsAgain;
  std::cout << (ok ? "kills: ok" : "kills: FAILED") << std::endl;
  if (ok) {
    std::filesystem::remove_all(folder);
  }
  return ok ? 0 : 1;
}

} // namespace

int run(int argc, char **argv) {
  Error::setProcessName("stress_tool");
  // Without the program name, so the command word is element 0 and the sizes below count it along
  // with its arguments.
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "load") {
      return stressLoad(std::stoi(args[1]), std::stoi(args[2]));
    }
    if (args.size() == 2 && args[0] == "kills") {
      return stressKills(std::stoi(args[1]));
    }
    if (args.size() == 2 && args[0] == "serve") {
      return stressServe(args[1]);
    }
    if (args.size() == 5 && args[0] == "client") {
      return stressClientProcess(args[1], std::stoi(args[2]), std::stoi(args[3]), args[4]);
    }
    if (args.size() == 2 && args[0] == "vanish") {
      return stressVanish(args[1]);
    }
    if (args.size() == 2 && args[0] == "writer") {
      return stressWriter(args[1]);
    }
  } catch (const std::exception &error) {
    // Goes to standard output, which for a spawned process is the pipe to its parent. A server or
    // writer that fails early thus sends this line where "ready" or "opened" is expected, and the
    // parent can tell.
    std::cout << "error: " << error.what() << std::endl;
    return 1;
  }
  std::cerr << "usage: stress_tool load CLIENTS CALLS | kills COUNT\n";
  // Reached when the command word or the number of arguments fits none of the cases; 2 keeps that
  // apart from a failed check.
  return 2;
}

} // namespace stress_tool

TAVIK_TOOL(stress_tool)
