// The road a user takes, on a small shop (examples/shop.kqm):
//   1. the schema file becomes the registry of the shop's types;
//   2. a commit database file is made in a fresh temporary folder, and the
//      shop's articles and orders are committed through a commit store;
//   3. the last change is undone and redone through the store;
//   4. two lines of work branch from one commit and are merged;
//   5. the file is synced into a second database;
//   6. a server is started on the second one, and a client in a second
//      process reads and commits through it;
//   7. the change between two commits is written as an HTML page.
// It ends with a short summary. Every step checks what it did; the demo
// exits 1 when any check fails.
//
// Usage: demo [path of shop.kqm]

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentGettingHelper.h"
#include "Tavik_AttachmentMutating.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseServer.h"
#include "Tavik_CommitDatabasing.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitState.h"
#include "Tavik_CommitStore.h"
#include "Tavik_CommitStoreNotifying.h"
#include "Tavik_CommitSynchronizer.h"
#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_HtmlRenderer.h"
#include "Tavik_HtmlValueRendererPretty.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_Path.h"
#include "Tavik_Socket.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The schema, from the checkout's top folder unless a path is given.
constexpr const char *DefaultSchema = "examples/shop.kqm";

namespace {

using namespace Tavik;

constexpr int DemoProducts = 200;    // in the first commit
constexpr int DemoOrders = 100;      // in the second
constexpr int DemoRepriced = 50;     // the third changes their prices
constexpr int DemoRestocked = 40;    // the first line of work
constexpr int DemoNewProducts = 100; // the second line of work

void demoCheck(bool ok, const std::string &what) {
  if (!ok) {
    throw std::runtime_error("check failed: " + what);
  }
}

// A dispatch of the store hands its failures to the observer: the demo
// raises them again after the dispatch.
class DemoObserver : public CommitStoreNotifying {
public:
  void notifyDatabaseDidOpen() override {}
  void notifyDatabaseDidClose() override {}
  void notifyStateDidChange() override {}
  void notifyDefinitionsDidChange() override {}
  void notifyDispatchError(const Error &error) override { failure = error.what(); }
  void notifyStopLive() override {}
  void notifyResetDatabase() override {}
  void notifyDatabaseWillReset() override {}
  void notifyDatabaseDidReset() override {}

  void raiseFailure() {
    if (!failure.empty()) {
      throw std::runtime_error("a dispatch failed: " + failure);
    }
  }
  std::string failure;
};

// The shop's types and attachments as one database's definitions hold them.
struct DemoShop {
  explicit DemoShop(const std::shared_ptr<Definitions const> &definitions) {
    for (const auto &attachment : definitions->attachments()) {
      if (attachment->typeName.name() == "catalogue") {
        catalogue = attachment;
      } else if (attachment->typeName.name() == "orders") {
        orders = attachment;
      }
    }
    if (!catalogue || !orders) {
      throw std::runtime_error("the schema lacks the attachment catalogue or orders");
    }
    article = TypeStructure::cast(catalogue->documentType);
    purchase = TypeStructure::cast(orders->documentType);
  }

  // Keys of fixed ids, so that every run names the same documents.
  static std::shared_ptr<ValueKey> key(const std::shared_ptr<Attachment> &attachment, int kind, int index) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8%03d-%012d", kind, index);
    return ValueKey::make(attachment->typeKey, UUId::parse(text));
  }
  std::shared_ptr<ValueKey> product(int index) const { return key(catalogue, 1, index); }
  std::shared_ptr<ValueKey> order(int index) const { return key(orders, 2, index); }

  static std::string articleName(int index) { return "article " + std::to_string(index); }

  std::shared_ptr<ValueStructure> makeArticle(int index) const {
    auto value = ValueStructure::make(article);
    value->set("name", ValueString::make(articleName(index)));
    value->set("price", ValueInt32::make(100 + index));
    value->set("stock", ValueInt32::make(index % 7));
    auto tags = ValueSet::cast(value->at("tags"));
    tags->add(ValueString::make(index % 2 ? "odd" : "even"));
    return value;
  }
  std::shared_ptr<ValueStructure> makePurchase(int index, const std::string &customer) const {
    auto value = ValueStructure::make(purchase);
    value->set("customer", ValueString::make(customer));
    auto lines = ValueMap::cast(value->at("lines"));
    lines->set(ValueString::make(articleName(index % DemoProducts)), ValueInt32::make(1 + index % 3));
    return value;
  }

  static int32_t field(const std::shared_ptr<AttachmentGetting> &state, const std::shared_ptr<Attachment> &a,
                       const std::shared_ptr<ValueKey> &key, const std::string &name) {
    auto document = state->get(a, key);
    demoCheck(!document->isNil(), "the document " + key->representation() + " is present");
    return valueAs<ValueInt32>(*ValueStructure::cast(document->unwrap())->at(name)).value;
  }
  int32_t price(const std::shared_ptr<AttachmentGetting> &state, int index) const {
    return field(state, catalogue, product(index), "price");
  }
  int32_t stock(const std::shared_ptr<AttachmentGetting> &state, int index) const {
    return field(state, catalogue, product(index), "stock");
  }
  uint64_t count(const std::shared_ptr<AttachmentGetting> &state,
                 const std::shared_ptr<Attachment> &a) const {
    return state->keys(a)->size();
  }

  std::shared_ptr<Attachment> catalogue;
  std::shared_ptr<Attachment> orders;
  std::shared_ptr<TypeStructure> article;
  std::shared_ptr<TypeStructure> purchase;
};

// Commits work through the store and answers the new commit.
CommitId demoDispatch(const std::shared_ptr<CommitStore> &store, DemoObserver &observer,
                      const std::string &label, const CommitStore::Callable &work) {
  const CommitId before = store->state()->commitId();
  store->dispatch(label, work);
  observer.raiseFailure();
  demoCheck(store->state()->commitId() != before, label + " made a commit");
  return store->state()->commitId();
}

// The client in the second process: reads the served state, checks it and
// commits one order. Answers its exit status; the commit's id goes to out.
int demoClient(const std::string &port, int out) {
  try {
    auto db = CommitDatabase::connect("127.0.0.1", port);
    DemoShop shop(db->definitions());
    auto heads = db->headCommitIds();
    demoCheck(heads.size() == 1, "the served database has one head");
    auto state = db->state(*heads.begin());
    demoCheck(shop.count(state, shop.catalogue) == DemoProducts + DemoNewProducts,
              "the client reads every article");
    demoCheck(shop.stock(state, 0) == 10, "the client reads the restocked article");
    auto mutable_ = CommitMutableState::make(state);
    mutable_->set(shop.orders, shop.order(DemoOrders), shop.makePurchase(DemoOrders, "remote customer"));
    const std::string id = db->commitMutations("An order placed through the server", mutable_).hexString();
    db->close();
    return write(out, id.data(), id.size()) == static_cast<ssize_t>(id.size()) ? 0 : 1;
  } catch (const std::exception &error) {
    std::cerr << "demo client failed: " << error.what() << "\n";
    return 1;
  }
}

// Serves path on 127.0.0.1 to a client in a forked process (forked before any
// thread exists), and answers the id of the commit it made.
CommitId demoServe(const std::filesystem::path &path, std::string &address) {
  auto listener = Socket::makePassiveInet("127.0.0.1", "0");
  auto server = CommitDatabaseServer::make(path, listener, nullptr, nullptr);
  server->start();
  address = listener->sockname();
  const std::string port = address.substr(address.rfind(':') + 1);
  int channel[2];
  demoCheck(pipe(channel) == 0, "a pipe to the client");
  std::cout.flush();
  const pid_t child = fork();
  demoCheck(child >= 0, "the client process starts");
  if (child == 0) {
    close(channel[0]);
    _exit(demoClient(port, channel[1]));
  }
  close(channel[1]);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    server->step(0);
    usleep(1000);
  }
  server->finish();
  std::string id;
  char buffer[128];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
    id.append(buffer, static_cast<size_t>(n));
  }
  close(channel[0]);
  demoCheck(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the client process succeeded");
  return CommitId::parse(id);
}

// The documents that differ between two states, as one HTML page.
struct DemoDiff {
  uint64_t added = 0;
  uint64_t removed = 0;
  uint64_t changed = 0;
  std::string html;
};

DemoDiff demoDiff(const std::shared_ptr<CommitState> &from, const std::shared_ptr<CommitState> &to,
                  const DemoShop &shop) {
  DemoDiff diff;
  std::string content = HtmlRenderer::odiv("title") + "Changes from " +
                        HtmlRenderer::escape(from->commitId().hexString()) + " to " +
                        HtmlRenderer::escape(to->commitId().hexString()) + HtmlRenderer::cdiv() + "\n";
  auto section = [&](const std::string &title, const std::shared_ptr<ValueSet> &keys,
                     const std::shared_ptr<Attachment> &attachment, bool before, bool after) {
    content += HtmlRenderer::odiv("section") + HtmlRenderer::escape(title) + " (" +
               std::to_string(keys->size()) + ")" + HtmlRenderer::cdiv() + "\n";
    for (const auto &element : keys->elements()) {
      auto key = std::dynamic_pointer_cast<const ValueKey>(element);
      content +=
          HtmlRenderer::odiv("document") + HtmlRenderer::uuid(HtmlRenderer::escape(key->representation()));
      if (before) {
        content += HtmlRenderer::odiv("before") +
                   HtmlValueRendererPretty::render(from->get(attachment, key), false) + HtmlRenderer::cdiv();
      }
      if (after) {
        content += HtmlRenderer::odiv("after") +
                   HtmlValueRendererPretty::render(to->get(attachment, key), false) + HtmlRenderer::cdiv();
      }
      content += HtmlRenderer::cdiv() + "\n";
    }
  };
  for (const auto &attachment : {shop.catalogue, shop.orders}) {
    auto keys = AttachmentGettingHelper::diffKeys(from, to, attachment);
    const std::string name = attachment->typeName.name();
    section(name + ": added", keys.addedKeys, attachment, false, true);
    section(name + ": removed", keys.removedKeys, attachment, true, false);
    section(name + ": changed", keys.differentKeys, attachment, true, true);
    diff.added += keys.addedKeys->size();
    diff.removed += keys.removedKeys->size();
    diff.changed += keys.differentKeys->size();
  }
  diff.html = HtmlRenderer::document("Shop changes", HtmlRenderer::style(), HtmlRenderer::body(content));
  return diff;
}

int demoRun(const std::string &schemaPath) {
  // ---- 1. the registry from the schema ----
  auto report = KQMParseReport::make();
  std::shared_ptr<KQMDefinitions> model;
  std::shared_ptr<Definitions> registry;
  const bool parsed = KQMHelper::parse(KQMHelper::assemble(schemaPath), report, model, registry);
  KQMHelper::reportErrors(report, std::cerr);
  demoCheck(parsed && registry, "the schema " + schemaPath + " parses");

  // ---- 2. a commit database in a fresh folder, filled through a store ----
  char folderTemplate[] = "/tmp/kqtavik-demo-XXXXXX";
  demoCheck(mkdtemp(folderTemplate) != nullptr, "a temporary folder");
  const std::filesystem::path folder = folderTemplate;
  const auto shopFile = folder / "shop.kqc";
  const auto mirrorFile = folder / "mirror.kqc";
  auto db = CommitDatabase::create(shopFile, "The shop's articles and orders");
  db->extendDefinitions(registry);
  const DemoShop shop(db->definitions());

  auto store = CommitStore::make();
  auto observer = std::make_shared<DemoObserver>();
  store->setNotifier(observer);
  store->use(db);
  const CommitId stocked = demoDispatch(store, *observer, "The catalogue", [&](const auto &m) {
    for (int i = 0; i < DemoProducts; ++i) {
      m->set(shop.catalogue, shop.product(i), shop.makeArticle(i));
    }
  });
  const CommitId ordered = demoDispatch(store, *observer, "The first orders", [&](const auto &m) {
    for (int i = 0; i < DemoOrders; ++i) {
      m->set(shop.orders, shop.order(i), shop.makePurchase(i, "customer " + std::to_string(i % 17)));
    }
  });
  const CommitId repriced = demoDispatch(store, *observer, "New prices", [&](const auto &m) {
    for (int i = 0; i < DemoRepriced; ++i) {
      auto article = shop.makeArticle(i);
      article->set("price", ValueInt32::make(shop.price(store->state(), i) * 2));
      m->diff(shop.catalogue, shop.product(i), article, true);
    }
  });
  demoCheck(shop.price(store->state(), 0) == 200, "the new price is in effect");

  // ---- 3. undo and redo ----
  store->undo();
  const CommitId undone = store->state()->commitId();
  demoCheck(undone != repriced && shop.price(store->state(), 0) == 100, "undo brings the old price back");
  store->redo();
  const CommitId redone = store->state()->commitId();
  demoCheck(redone != undone && shop.price(store->state(), 0) == 200, "redo brings the new price again");

  // ---- 4. two lines of work, merged ----
  const CommitId restocked = demoDispatch(store, *observer, "Restocking", [&](const auto &m) {
    for (int i = 0; i < DemoRestocked; ++i) {
      m->update(shop.catalogue, shop.product(i), Path::makeField("stock"), ValueInt32::make(10));
    }
  });
  store->useCommit(redone);
  const CommitId extended = demoDispatch(store, *observer, "New articles", [&](const auto &m) {
    for (int i = DemoProducts; i < DemoProducts + DemoNewProducts; ++i) {
      m->set(shop.catalogue, shop.product(i), shop.makeArticle(i));
    }
  });
  demoCheck(db->headCommitIds().size() == 2, "two lines of work, two heads");
  store->mergeCommit(restocked);
  const CommitId merged = store->state()->commitId();
  demoCheck(db->headCommitIds() == std::set<CommitId>{merged}, "the merge is the only head");
  demoCheck(shop.stock(store->state(), 0) == 10 &&
                shop.count(store->state(), shop.catalogue) == DemoProducts + DemoNewProducts &&
                shop.price(store->state(), 0) == 200,
            "the merge holds the work of both lines");
  const auto localState = db->state(merged);

  // ---- 5. synced into a second database ----
  auto mirror = CommitDatabase::create(mirrorFile, "A copy of the shop");
  auto sync = CommitSynchronizer::make(db->commitDatabasing(), mirror->commitDatabasing(),
                                       CommitSynchronizer::Mode::Sync, 1 << 20);
  const auto info = sync->sync(nullptr);
  demoCheck(mirror->commitIds() == db->commitIds(), "the second database holds every commit");
  // The sync extended the mirror's registry from outside: the facade reloads
  // it when asked for it, before it evaluates a state with it.
  const DemoShop mirrorShop(mirror->definitions());
  const auto mirrorState = mirror->state(merged);
  demoCheck(mirrorShop.count(mirrorState, shop.catalogue) == shop.count(localState, shop.catalogue),
            "and the same state");
  mirror->close();

  // ---- 6. a server on the second database, a client in another process ----
  std::string address;
  const CommitId remoteOrder = demoServe(mirrorFile, address);
  auto served = CommitDatabase::open(mirrorFile, true);
  demoCheck(served->commitExists(remoteOrder) &&
                served->commitHeader(remoteOrder)->parentCommitId() == merged,
            "the client's commit is in the served file, on the merge");
  const DemoShop servedShop(served->definitions());
  const auto servedState = served->state(remoteOrder);
  demoCheck(servedShop.count(servedState, servedShop.orders) == DemoOrders + 1, "with its order");

  // ---- 7. the change between two commits, as HTML ----
  const DemoDiff diff = demoDiff(db->state(ordered), localState, shop);
  demoCheck(diff.added == DemoNewProducts && diff.removed == 0 && diff.changed == DemoRepriced,
            "the diff finds the new, repriced and restocked articles");
  const auto htmlFile = folder / "diff.html";
  std::ofstream(htmlFile) << diff.html;
  demoCheck(std::filesystem::file_size(htmlFile) == diff.html.size(), "the HTML page is written");

  // ---- the summary ----
  std::cout << "schema: " << schemaPath << "\n";
  std::cout << "database: " << shopFile.string() << "\n";
  std::cout << "documents: " << shop.count(localState, shop.catalogue) << " articles, "
            << shop.count(localState, shop.orders) << " orders\n";
  std::cout << "commits: " << db->commitIds().size() << "\n";
  std::cout << "  catalogue " << stocked.hexString() << "\n";
  std::cout << "  orders    " << ordered.hexString() << "\n";
  std::cout << "  prices    " << repriced.hexString() << "\n";
  std::cout << "  undo      " << undone.hexString() << "\n";
  std::cout << "  redo      " << redone.hexString() << "\n";
  std::cout << "  restock   " << restocked.hexString() << "\n";
  std::cout << "  articles  " << extended.hexString() << "\n";
  std::cout << "  merge     " << merged.hexString() << "\n";
  std::cout << "synced: " << info.fetch.commits << " commits into " << mirrorFile.string() << "\n";
  std::cout << "served: " << address << ", the client committed " << remoteOrder.hexString() << "\n";
  std::cout << "diff: " << diff.added << " added, " << diff.removed << " removed, " << diff.changed
            << " changed documents from the orders to the merge\n";
  std::cout << "html: " << htmlFile.string() << "\n";
  db->close();
  served->close();
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  Tavik::Error::setProcessName("demo");
  try {
    return demoRun(argc > 1 ? argv[1] : DefaultSchema);
  } catch (const std::exception &error) {
    std::cerr << "demo failed: " << error.what() << "\n";
    return 1;
  }
}
