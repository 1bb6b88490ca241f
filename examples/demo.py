"""The road a user takes, on a small shop (examples/shop.kqm), through the
Python module; the same road as examples/demo.cpp, with the same summary:
  1. the schema file becomes the registry of the shop's types;
  2. a commit database file is made in a fresh temporary folder, and the
     shop's articles and orders are committed through a commit store;
  3. the last change is undone and redone through the store;
  4. two lines of work branch from one commit and are merged;
  5. the file is synced into a second database;
  6. a server is started on the second one, and a client in a second
     process reads and commits through it;
  7. the change between two commits is written as an HTML page.
Every step checks what it did, and the summary is checked before it is
printed; the demo exits 1 when any check fails.

Usage: demo.py [path of shop.kqm]"""
import html
import os
import re
import subprocess
import sys
import tempfile
import time

import kqtavik as k

PRODUCTS = 200      # in the first commit
ORDERS = 100        # in the second
REPRICED = 50       # the third changes their prices
RESTOCKED = 40      # the first line of work
NEW_PRODUCTS = 100  # the second line of work


class DemoFailure(Exception):
    pass


def check(ok, what):
    if not ok:
        raise DemoFailure("check failed: " + what)


class Observer:
    """The store's observer: a dispatch hands its failures here, and the demo
    raises them again after the dispatch."""

    def __init__(self):
        self.failure = None

    def notify_dispatch_error(self, error):
        self.failure = error.message()

    def raise_failure(self):
        if self.failure is not None:
            raise DemoFailure("a dispatch failed: " + self.failure)


for _name in ("notify_database_did_open", "notify_database_did_close", "notify_state_did_change",
              "notify_definitions_did_change", "notify_stop_live", "notify_reset_database",
              "notify_database_will_reset", "notify_database_did_reset"):
    setattr(Observer, _name, lambda self: None)


class Shop:
    """The shop's attachments as one database's definitions hold them."""

    def __init__(self, definitions):
        attachments = {a.type_name().name(): a for a in definitions.attachments()}
        if "catalogue" not in attachments or "orders" not in attachments:
            raise DemoFailure("the schema lacks the attachment catalogue or orders")
        self.catalogue = attachments["catalogue"]
        self.orders = attachments["orders"]

    # Keys of fixed ids, so that every run names the same documents.
    @staticmethod
    def key(attachment, kind, index):
        return attachment.create_key(k.ValueUUId("00000000-0000-4000-8%03d-%012d" % (kind, index)))

    def product(self, index):
        return self.key(self.catalogue, 1, index)

    def order(self, index):
        return self.key(self.orders, 2, index)

    @staticmethod
    def article_name(index):
        return f"article {index}"

    @classmethod
    def make_article(cls, index):
        return {"name": cls.article_name(index), "price": 100 + index, "stock": index % 7,
                "tags": {"odd" if index % 2 else "even"}}

    @classmethod
    def make_purchase(cls, index, customer):
        return {"customer": customer, "lines": {cls.article_name(index % PRODUCTS): 1 + index % 3}}

    @staticmethod
    def field(getting, attachment, key, name):
        document = getting.get(attachment, key)
        check(not document.is_nil(), f"the document {key!r} is present")
        return int(document.unwrap().at(name))

    def price(self, getting, index):
        return self.field(getting, self.catalogue, self.product(index), "price")

    def stock(self, getting, index):
        return self.field(getting, self.catalogue, self.product(index), "stock")

    @staticmethod
    def count(getting, attachment):
        return len(getting.keys(attachment))


def dispatch(store, observer, label, work):
    """Commits work through the store and answers the new commit."""
    before = store.state().commit_id()
    store.dispatch(label, work)
    observer.raise_failure()
    check(store.state().commit_id() != before, label + " made a commit")
    return store.state().commit_id()


def client(host, port):
    """The client in the second process: reads the served state, checks it and
    commits one order, whose id it prints."""
    db = k.CommitDatabase.connect(host, port)
    shop = Shop(db.definitions())
    heads = db.head_commit_ids()
    check(len(heads) == 1, "the served database has one head")
    state = db.state(next(iter(heads)))
    getting = state.attachment_getting()
    check(Shop.count(getting, shop.catalogue) == PRODUCTS + NEW_PRODUCTS, "the client reads every article")
    check(shop.stock(getting, 0) == 10, "the client reads the restocked article")
    mutable = k.CommitMutableState(state)
    mutable.attachment_mutating().set(shop.orders, shop.order(ORDERS), Shop.make_purchase(ORDERS, "remote customer"))
    commit_id = db.commit_mutations("An order placed through the server", mutable)
    db.close()
    print(commit_id)


def serve(path):
    """Serves path on 127.0.0.1 to a client in a second process, and answers
    the server's address and the id of the commit the client made."""
    logger = k.LoggerReport(k.Logging.LEVEL_WARNING)
    cancelation = k.Cancelation()
    server = k.CommitDatabaseServer(path, k.Socket.create_passive_inet("127.0.0.1", "0"), logger.logging(),
                                    cancelation)
    server.start()
    waiting = logger.messages()[0]
    check(waiting.startswith("CRI:Waiting at "), "the server says where it waits")
    address = waiting[len("CRI:Waiting at "):]
    host, port = address.rsplit(":", 1)
    process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--client", host, port],
                               stdout=subprocess.PIPE, text=True)
    try:
        while process.poll() is None:
            server.step(0)
            time.sleep(0.001)
        out = process.stdout.read()
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()
        process.stdout.close()
        cancelation.cancel()
        server.finish()
    check(process.returncode == 0, "the client process succeeded")
    return address, k.ValueCommitId(out.strip())


def demo_diff(before, after, shop):
    """The documents that differ between two states, as one HTML page; answers
    the counts of added, removed and changed documents and the page."""
    counts = [0, 0, 0]
    content = [f"<div class='title'>Changes from {html.escape(str(before.commit_id()))} to "
               f"{html.escape(str(after.commit_id()))}</div>"]
    from_getting, to_getting = before.attachment_getting(), after.attachment_getting()
    for attachment in (shop.catalogue, shop.orders):
        added, removed, changed, _ = k.AttachmentGetting.diff_keys(from_getting, to_getting, attachment)
        name = attachment.type_name().name()
        for index, (title, keys, sides) in enumerate(((": added", added, (to_getting,)),
                                                      (": removed", removed, (from_getting,)),
                                                      (": changed", changed, (from_getting, to_getting)))):
            counts[index] += len(keys)
            content.append(f"<div class='section'>{html.escape(name + title)} ({len(keys)})</div>")
            for key in keys:
                parts = [f"<div class='document'><span class='clr_uuid'>{html.escape(repr(key))}</span>"]
                for getting in sides:
                    side = "before" if getting is from_getting else "after"
                    parts.append(f"<div class='{side}'>{k.Html.value_pretty(getting.get(attachment, key), False)}"
                                 "</div>")
                content.append("".join(parts) + "</div>")
    page = k.Html.document("Shop changes", k.Html.style(), k.Html.body("\n".join(content) + "\n"))
    return counts, page


# The summary as the C++ demo prints it: what holds on every run, with the ids,
# folders and port that differ from run to run left open.
SUMMARY = [
    r"schema: .*shop\.kqm",
    r"database: (?P<folder>/.+)/shop\.kqc",
    f"documents: {PRODUCTS + NEW_PRODUCTS} articles, {ORDERS} orders",
    "commits: 8",
    *(rf"  {name:9} [0-9a-f]{{40}}" for name in
      ("catalogue", "orders", "prices", "undo", "redo", "restock", "articles", "merge")),
    r"synced: 8 commits into (?P=folder)/mirror\.kqc",
    r"served: 127\.0\.0\.1:[0-9]+, the client committed [0-9a-f]{40}",
    f"diff: {NEW_PRODUCTS} added, 0 removed, {REPRICED} changed documents from the orders to the merge",
    r"html: (?P=folder)/diff\.html",
]


def run(schema_path):
    # ---- 1. the registry from the schema ----
    report, _, registry = k.KQMBuilder.assemble(schema_path).parse()
    for error in report.errors():
        print(error, file=sys.stderr)
    check(not report.has_error() and registry is not None, f"the schema {schema_path} parses")

    # ---- 2. a commit database in a fresh folder, filled through a store ----
    folder = tempfile.mkdtemp(prefix="kqtavik-demo-")
    shop_file = os.path.join(folder, "shop.kqc")
    mirror_file = os.path.join(folder, "mirror.kqc")
    db = k.CommitDatabase.create(shop_file, documentation="The shop's articles and orders")
    db.extend_definitions(registry)
    shop = Shop(db.definitions())

    store = k.CommitStore()
    observer = Observer()
    store.set_notifier(k.CommitStoreNotifying.create(observer))
    store.use(db)

    def stock_the_catalogue(m):
        for i in range(PRODUCTS):
            m.set(shop.catalogue, shop.product(i), Shop.make_article(i))

    def take_orders(m):
        for i in range(ORDERS):
            m.set(shop.orders, shop.order(i), Shop.make_purchase(i, f"customer {i % 17}"))

    def reprice(m):
        for i in range(REPRICED):
            article = Shop.make_article(i)
            article["price"] = shop.price(store.attachment_getting(), i) * 2
            m.diff(shop.catalogue, shop.product(i), article, recursive=True)

    stocked = dispatch(store, observer, "The catalogue", stock_the_catalogue)
    ordered = dispatch(store, observer, "The first orders", take_orders)
    repriced = dispatch(store, observer, "New prices", reprice)
    check(shop.price(store.attachment_getting(), 0) == 200, "the new price is in effect")

    # ---- 3. undo and redo ----
    store.undo()
    undone = store.state().commit_id()
    check(undone != repriced and shop.price(store.attachment_getting(), 0) == 100, "undo brings the old price back")
    store.redo()
    redone = store.state().commit_id()
    check(redone != undone and shop.price(store.attachment_getting(), 0) == 200, "redo brings the new price again")

    # ---- 4. two lines of work, merged ----
    stock_path = k.Path.from_field("stock").const()

    def restock(m):
        for i in range(RESTOCKED):
            m.update(shop.catalogue, shop.product(i), stock_path, 10)

    def add_articles(m):
        for i in range(PRODUCTS, PRODUCTS + NEW_PRODUCTS):
            m.set(shop.catalogue, shop.product(i), Shop.make_article(i))

    restocked = dispatch(store, observer, "Restocking", restock)
    store.use_commit(redone)
    extended = dispatch(store, observer, "New articles", add_articles)
    check(len(db.head_commit_ids()) == 2, "two lines of work, two heads")
    store.merge_commit(restocked)
    merged = store.state().commit_id()
    check(db.head_commit_ids() == {merged}, "the merge is the only head")
    getting = store.attachment_getting()
    check(shop.stock(getting, 0) == 10 and Shop.count(getting, shop.catalogue) == PRODUCTS + NEW_PRODUCTS
          and shop.price(getting, 0) == 200, "the merge holds the work of both lines")
    local_state = db.state(merged)
    local = local_state.attachment_getting()

    # ---- 5. synced into a second database ----
    mirror = k.CommitDatabase.create(mirror_file, documentation="A copy of the shop")
    sync = k.CommitSynchronizer(db.commit_databasing(), mirror.commit_databasing(), k.CommitSynchronizer.MODE_SYNC,
                                1 << 20)
    info = sync.sync()
    check(mirror.commit_ids() == db.commit_ids(), "the second database holds every commit")
    # The facade takes up the registry the sync brought when it is asked for
    # it; states it makes before that know only its former registry.
    mirror_shop = Shop(mirror.definitions())
    check(Shop.count(mirror.state(merged).attachment_getting(), mirror_shop.catalogue)
          == Shop.count(local, shop.catalogue), "and the same state")
    mirror.close()

    # ---- 6. a server on the second database, a client in another process ----
    address, remote_order = serve(mirror_file)
    served = k.CommitDatabase.open(mirror_file, readonly=True)
    check(served.commit_exists(remote_order) and served.commit_header(remote_order).parent_commit_id() == merged,
          "the client's commit is in the served file, on the merge")
    served_shop = Shop(served.definitions())
    check(Shop.count(served.state(remote_order).attachment_getting(), served_shop.orders) == ORDERS + 1,
          "with its order")

    # ---- 7. the change between two commits, as HTML ----
    (added, removed, changed), page = demo_diff(db.state(ordered), local_state, shop)
    check((added, removed, changed) == (NEW_PRODUCTS, 0, REPRICED),
          "the diff finds the new, repriced and restocked articles")
    html_file = os.path.join(folder, "diff.html")
    with open(html_file, "w", encoding="utf-8") as out:
        out.write(page)
    check(os.path.getsize(html_file) == len(page.encode()), "the HTML page is written")

    # ---- the summary, checked before it is printed ----
    lines = [
        f"schema: {schema_path}",
        f"database: {shop_file}",
        f"documents: {Shop.count(local, shop.catalogue)} articles, {Shop.count(local, shop.orders)} orders",
        f"commits: {len(db.commit_ids())}",
        f"  catalogue {stocked}",
        f"  orders    {ordered}",
        f"  prices    {repriced}",
        f"  undo      {undone}",
        f"  redo      {redone}",
        f"  restock   {restocked}",
        f"  articles  {extended}",
        f"  merge     {merged}",
        f"synced: {info.fetch().commits()} commits into {mirror_file}",
        f"served: {address}, the client committed {remote_order}",
        f"diff: {added} added, {removed} removed, {changed} changed documents from the orders to the merge",
        f"html: {html_file}",
    ]
    text = "\n".join(lines)
    check(re.fullmatch("\n".join(SUMMARY), text) is not None, "the summary reads as the C++ demo's:\n" + text)
    check(len({stocked, ordered, repriced, undone, redone, restocked, extended, merged, remote_order}) == 9,
          "every commit has an id of its own")
    print(text)
    db.close()
    served.close()
    store.close()


def default_schema():
    """The shop.kqm beside this file, named from the current folder when it lies below."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shop.kqm")
    relative = os.path.relpath(path)
    return path if relative.startswith("..") else relative


def main(argv):
    k.Error.set_process_name("demo.py")
    try:
        if argv[1:2] == ["--client"]:
            client(*argv[2:4])
        else:
            run(argv[1] if len(argv) > 1 else default_schema())
    except (DemoFailure, k.TavikError, OSError) as error:
        print(f"demo failed: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
