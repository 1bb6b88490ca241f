/*
 * Takes KQM definitions from source text to a model, and from there to an encoded file or a new
 * database. assemble gathers source files into a builder and parse turns that into the model and
 * the registry; checkSyntax chains the two and prints the errors. save and load move the model to
 * and from disk, and the create functions convert it for a fresh database. Mistakes recorded in
 * the report make parse answer false.
 */
#include "Tavik_KQMHelper.h"

#include "Tavik_CommitDatabase.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Database.h"
#include "Tavik_Definitions.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsReader.h"
#include "Tavik_KQMDefinitionsToDefinitions.h"
#include "Tavik_KQMDefinitionsWriter.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_KQMPConverter.h"
#include "Tavik_KQMPDefinitions.h"
#include "Tavik_KQMPParseSession.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_StreamErrors.h"
#include "Tavik_StreamTokenBinaryCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tavik {

const std::string KQMHelper::Component = "Tavik.KQMHelper";

namespace {

namespace fs = std::filesystem;

// Every byte of the file, undecoded.
std::string readContent(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    throw StreamErrors::isNotOpened(KQMHelper::Component, path.string());
  }
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw StreamErrors::isNotOpened(KQMHelper::Component, path.string());
  }
  return content;
}

// Raises at the first element without a valid runtime id, naming its kind and the operation. The
// list must hold no null pointer.
template <class T>
void checkIds(const std::vector<std::shared_ptr<T>> &elements, const char *kind,
              const std::string &operation) {
  for (const auto &element : elements) {
    if (!element->runtimeId.isValid()) {
      throw KQMErrors::missingRuntimeId(KQMHelper::Component, operation, kind, element->representation());
    }
  }
}

// The process's file-mode mask, read without changing it (umask(2) can only
// be read by setting it, which would race with other threads).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      // For a line "Umask:", a tab and "0022", substr(6) drops the label, stoul skips the tab and
      // reads base 8, giving 022.
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
    }
  }
  // Taken when the status file cannot be read or has no such line; a new file then gets 0644.
  return 022;
}

Error kqmSystemError(const std::string &function, int error) {
  return GeneralErrors::system(KQMHelper::Component, "save", function, GeneralErrors::safeStrError(error));
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
  explicit TemporaryFile(std::string name) : name(std::move(name)) {}
  // Runs on the way out of save, also on a throw. A negative fd means there is no descriptor left
  // to close.
  ~TemporaryFile() {
    if (fd >= 0) {
      ::close(fd);
    }
    if (!kept) {
      ::unlink(name.c_str());
    }
  }
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;

  std::string name;
  int fd = -1;
  bool kept = false;
};
} // namespace

// A directory gives its own .kqm files, without descending and in no fixed order, each named by
// its path. A single file is taken whatever its extension and named by its file name alone.
std::shared_ptr<KQMBuilder> KQMHelper::assemble(const fs::path &path) {
  auto builder = KQMBuilder::make();
  const auto status = fs::status(path);
  if (fs::is_directory(status)) {
    for (const auto &entry : fs::directory_iterator(path)) {
      if (entry.path().extension() != ".kqm") {
        continue;
      }
      std::error_code ignored;
      // With an error code a failing status does not raise; such an entry, like a dangling link,
      // is not a regular file and is skipped.
      if (!fs::is_regular_file(entry.status(ignored))) {
        continue;
      }
      builder->append(entry.path().string(), readContent(entry.path()));
    }
    return builder;
  }
  if (!fs::exists(status)) {
    throw StreamErrors::isNotOpened(Component, path.string());
  }
  builder->append(path.filename().string(), readContent(path));
  return builder;
}

// A false answer leaves both outputs as they were, since it returns before the first assignment.
bool KQMHelper::parse(const std::shared_ptr<KQMBuilder> &builder,
                      const std::shared_ptr<KQMParseReport> &report,
                      std::shared_ptr<KQMDefinitions> &kqmDefinitions,
                      std::shared_ptr<Definitions> &definitions) {
  if (!builder || !report) {
    throw ContainerErrors::unexpectedNullValue(Component, "parse");
  }
  {
    // The tree's nodes point into the session's token stream; tree, tokens
    // and text go once the model is made, before the registry is built.
    KQMP::ParseSession session(builder, report);
    const auto parsed = session.walk();
    if (!parsed) {
      return false;
    }
    KQMP::ParseSession::check(parsed, builder, report);
    if (report->hasError()) {
      return false;
    }
    kqmDefinitions = KQMP::Converter::convert(parsed);
  }
  definitions = KQMDefinitionsToDefinitions::convertRecordingIds(kqmDefinitions);
  return true;
}

void KQMHelper::check(const std::shared_ptr<const KQMDefinitions> &model, const std::string &operation) {
  if (!model) {
    throw ContainerErrors::unexpectedNullValue(Component, operation);
  }
  checkIds(model->concepts, "concept", operation);
  checkIds(model->clubs, "club", operation);
  checkIds(model->enumerations, "enum", operation);
  checkIds(model->structures, "struct", operation);
  checkIds(model->attachments, "attachment", operation);
}

void KQMHelper::reportErrors(const std::shared_ptr<KQMParseReport> &report, std::ostream &out) {
  if (!report) {
    throw ContainerErrors::unexpectedNullValue(Component, "reportErrors");
  }
  if (!report->hasError()) {
    return;
  }
  for (const auto &error : report->errors()) {
    out << error->representation() << "\n";
  }
}

bool KQMHelper::checkSyntax(const fs::path &path, std::ostream &out) {
  auto builder = assemble(path);
  auto report = KQMParseReport::make();
  std::shared_ptr<KQMDefinitions> model;
  std::shared_ptr<Definitions> definitions;
  const bool result = parse(builder, report, model, definitions);
  if (report->hasError()) {
    reportErrors(report, out);
  }
  return result;
}

std::shared_ptr<KQMDefinitions> KQMHelper::load(const fs::path &path) {
  Blob blob;
  std::ifstream in(path, std::ios::binary);
  if (in.is_open()) {
    blob.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return KQMDefinitionsDecoder::decode(blob, StreamTokenBinaryCodec::Instance());
}

// Encodes first, so a model that cannot be encoded touches no file. The bytes then go to a
// temporary file that replaces the target by rename, so the path never shows half-written content.
void KQMHelper::save(const fs::path &path, const std::shared_ptr<const KQMDefinitions> &model) {
  const Blob blob = KQMDefinitionsEncoder::encode(model, StreamTokenBinaryCodec::Instance());

  // A new file gets the mode an ordinary create would give it; a replaced one
  // keeps its own.
  mode_t mode = 0666 & ~currentUmask();
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) {
    // Keeps the permission bits and drops the file type: 0100640 becomes 0640.
    mode = existing.st_mode & 07777;
  }

  // Placed next to the target, because rename cannot cross file systems.
  TemporaryFile temporary(path.string() + ".XXXXXX");
  // mkstemp writes its chosen characters over the six X's, so it needs a writable, null-terminated
  // buffer.
  std::vector<char> name(temporary.name.begin(), temporary.name.end());
  name.push_back('\0');
  temporary.fd = ::mkstemp(name.data());
  if (temporary.fd < 0) {
    temporary.kept = true; // nothing was created
    throw kqmSystemError("mkstemp", errno);
  }
  temporary.name = name.data();
  // mkstemp creates the file with mode 0600. fchmod ignores the process's mask, which is why the
  // mask was applied to the mode above.
  if (::fchmod(temporary.fd, mode) != 0) {
    throw kqmSystemError("fchmod", errno);
  }
  const uint8_t *data = blob.data();
  uint64_t left = blob.size();
  while (left > 0) {
    // write may take fewer bytes than asked: if 60 of 100 are written, the next round sends the
    // last 40.
    const ssize_t written = ::write(temporary.fd, data, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw kqmSystemError("write", errno);
    }
    data += written;
    left -= static_cast<uint64_t>(written);
  }
  // Comes before the rename, so that the target's name does not reach the new file while its data
  // may still be missing from the disk.
  if (::fsync(temporary.fd) != 0) {
    throw kqmSystemError("fsync", errno);
  }
  const int fd = temporary.fd;
  // Cleared before close, so the destructor cannot close the number again, which another thread
  // may have been given meanwhile.
  temporary.fd = -1;
  if (::close(fd) != 0) {
    throw kqmSystemError("close", errno);
  }
  if (::rename(temporary.name.c_str(), path.c_str()) != 0) {
    throw kqmSystemError("rename", errno);
  }
  // The temporary name is gone by now; up to here a throw removes the temporary file and leaves
  // the target alone.
  temporary.kept = true;
}

std::shared_ptr<Database> KQMHelper::createStoreDatabase(const fs::path &path,
                                                         const std::shared_ptr<const KQMDefinitions> &model,
                                                         const std::string &documentation) {
  // Tested before create, so a null model leaves no new database at the path.
  if (!model) {
    throw ContainerErrors::unexpectedNullValue(Component, "createStoreDatabase");
  }
  std::shared_ptr<Database> database = Database::create(path, documentation);
  database->extendDefinitions(KQMDefinitionsToDefinitions::convert(model));
  return database;
}

std::shared_ptr<CommitDatabase>
KQMHelper::createCommitDatabase(const fs::path &path, const std::shared_ptr<const KQMDefinitions> &model,
                                const std::string &documentation) {
  // Same order as in createStoreDatabase: nothing is created for a null model.
  if (!model) {
    throw ContainerErrors::unexpectedNullValue(Component, "createCommitDatabase");
  }
  std::shared_ptr<CommitDatabase> database = CommitDatabase::create(path, documentation);
  database->extendDefinitions(KQMDefinitionsToDefinitions::convert(model));
  return database;
}

} // namespace Tavik
