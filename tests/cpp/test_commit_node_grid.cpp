// Laying a commit tree out on a grid of rows (depth) and columns (lanes).
#include "Tavik_Commit.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_CommitNode.h"
#include "Tavik_CommitNodeGrid.h"
#include "Tavik_StreamBinaryCodec.h"

#include "stack_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace test_commit_node_grid {

using namespace Tavik;

// Writes n in decimal at the right end of 40 zeros, so 12 gives 38 zeros and then "12". Decimal
// digits are also hex digits, so the text parses as an id, and places() can read the number back
// in base 10.
CommitId idOf(uint64_t n) {
  std::string hex(40, '0');
  const std::string digits = std::to_string(n);
  hex.replace(40 - digits.size(), digits.size(), digits);
  return CommitId::parse(hex);
}

// The root carries an invalid commit id, which places() files under 0; the cases therefore number
// their commits from 1.
std::shared_ptr<CommitNode> rootNode() {
  return CommitNode::make(CommitHeader::make(CommitId::Invalid(), CommitId::Invalid(), 0.0, "Root",
                                             CommitType::Mutations, CommitId::Invalid()));
}

// A node for commit n at time t under parent, appended to its children.
std::shared_ptr<CommitNode> under(const std::shared_ptr<CommitNode> &parent, uint64_t n, double t) {
  // The new header names the parent's commit id, so the header link and the children list below
  // agree.
  auto node =
      CommitNode::make(CommitHeader::make(idOf(n), parent->header()->commitId(), t, "c" + std::to_string(n),
                                          CommitType::Mutations, CommitId::Invalid()));
  parent->children().push_back(node);
  return node;
}

// Row and column of every placed commit, by number; the root is 0.
std::map<uint64_t, std::pair<uint64_t, uint64_t>> places(const CommitNodeGridBuilder &grid) {
  std::map<uint64_t, std::pair<uint64_t, uint64_t>> out;
  for (const auto &[id, node] : grid.nodes()) {
    // stoull skips no digits but the leading zeros count for nothing, so idOf(12) comes back as
    // 12. The root's invalid id is mapped to 0 without being parsed.
    out[id.isValid() ? std::stoull(id.hexString()) : 0] = {node->row(), node->column()};
  }
  return out;
}

using Places = std::map<uint64_t, std::pair<uint64_t, uint64_t>>;

// The oldest child stays in its parent's column; a younger sibling takes the column after the
// highest one used so far anywhere in the tree, not merely in its own row.
TEST(CommitNodeGrid, EachYoungerChildOpensAColumnRightOfAllBefore) {
  struct Case {
    const char *name;
    std::function<void(const std::shared_ptr<CommitNode> &)> grow;
    Places expected;
    uint64_t rowMax, columnMax;
  };
  const std::vector<Case> cases{
      {"empty", [](const auto &) {}, {{0, {0, 0}}}, 0, 0},
      {"a line of three",
       [](const auto &root) { under(under(under(root, 1, 1), 2, 2), 3, 3); },
       {{0, {0, 0}}, {1, {1, 0}}, {2, {2, 0}}, {3, {3, 0}}},
       3,
       0},
      {"two children at 10 and 20",
       [](const auto &root) {
         // The older child has the larger number, 9 at time 10 against 2 at time 20, so a layout
         // ordered by id instead of time would swap their columns.
         auto parent = under(root, 1, 1);
         under(parent, 9, 10);
         under(parent, 2, 20);
       },
       {{0, {0, 0}}, {1, {1, 0}}, {9, {2, 0}}, {2, {2, 1}}},
       2,
       1},
      {"two first commits",
       [](const auto &root) {
         under(root, 5, 1);
         under(root, 6, 2);
       },
       {{0, {0, 0}}, {5, {1, 0}}, {6, {1, 1}}},
       1,
       1},
      {"a branch under the first child of the root",
       [](const auto &root) {
         // Commit 3 opens column 1 in row 2. Commit 4 stands in row 1, where column 1 is still
         // free, yet it goes to column 2, because the whole subtree of its older sibling is laid
         // out first.
         auto first = under(root, 1, 1);
         under(first, 2, 2);
         under(first, 3, 3);
         under(root, 4, 4);
       },
       {{0, {0, 0}}, {1, {1, 0}}, {2, {2, 0}}, {3, {2, 1}}, {4, {1, 2}}},
       2,
       2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh root, since grow appends to the children of the one it is given.
    auto root = rootNode();
    c.grow(root);
    auto grid = CommitNodeGridBuilder::make(root);
    EXPECT_EQ(places(*grid), c.expected);
    EXPECT_EQ(grid->rowMax(), c.rowMax);
    EXPECT_EQ(grid->columnMax(), c.columnMax);
    EXPECT_EQ(grid->root()->parent(), nullptr);
    EXPECT_EQ(grid->root()->header()->label(), "Root");
    for (const auto &[id, node] : grid->nodes()) {
      // Beyond the positions, the links of the grid must agree in both directions, with a child
      // exactly one row below its parent.
      EXPECT_EQ(node->childrenCount(), node->children().size());
      for (const auto &child : node->children()) {
        EXPECT_EQ(child->parent(), node);
        EXPECT_EQ(child->row(), node->row() + 1);
      }
    }
  }
}

// A stack of 1 MiB shared among 30000 levels leaves about 34 bytes for each, too little for a
// recursion with one frame per commit, in the layout as well as in the destructors.
TEST(CommitNodeGrid, ALongLineIsLaidOutAndTornDownOnASmallStack) {
  constexpr uint64_t Length = 30000;
  uint64_t rowMax = 0;
  StackTest::runWithStack(1 << 20, [&] {
    auto root = rootNode();
    auto tip = root;
    for (uint64_t n = 1; n <= Length; ++n) {
      tip = under(tip, n, double(n));
    }
    // From here the test holds the chain by its root alone, and the nodes are released inside the
    // lambda, on the small stack.
    tip.reset();
    auto grid = CommitNodeGridBuilder::make(root);
    rowMax = grid->rowMax();
    EXPECT_EQ(grid->columnMax(), 0u);
    EXPECT_EQ(grid->nodes().size(), Length + 1);
  });
  EXPECT_EQ(rowMax, Length);
}

// A commit with a given time stamp, stored under its proper id.
CommitId storeAt(CommitDatabaseSQLite &backend, const CommitId &parent, double timestamp, CommitType type,
                 const CommitId &target) {
  // The id is computed from a draft with a default id, then the same fields are built again around
  // the result. Both headers must stay alike in every other field, or the stored id would no
  // longer fit the data.
  const auto draft =
      CommitData::make(CommitHeader::make(CommitId(), parent, timestamp, "c", type, target), Blob());
  const CommitId id = Commit::commitId(draft, StreamBinaryCodec::Instance());
  EXPECT_TRUE(backend.createCommitData(
      CommitData::make(CommitHeader::make(id, parent, timestamp, "c", type, target), Blob())));
  return id;
}

TEST(CommitNodeGrid, ADatabaseHistoryIsATreeAlongParentLinks) {
  auto backend = CommitDatabaseSQLite::createInMemory();
  const CommitId none = CommitId::Invalid();
  const CommitId a = storeAt(*backend, none, 1, CommitType::Mutations, none);
  const CommitId b = storeAt(*backend, a, 20, CommitType::Mutations, none);
  // Stored after b but stamped earlier, 10 against 20, so the expected columns below show that
  // time decides and not the order of storing.
  const CommitId c = storeAt(*backend, a, 10, CommitType::Mutations, none);
  const CommitId m = storeAt(*backend, c, 30, CommitType::Merge, b);
  const CommitId first = storeAt(*backend, none, 5, CommitType::Mutations, none);
  auto database = CommitDatabase::make(backend);

  auto root = CommitNode::build(database);
  EXPECT_EQ(root->header()->label(), "Root");
  EXPECT_FALSE(root->header()->commitId().isValid());
  auto grid = CommitNodeGridBuilder::make(root);
  const auto at = [&](const CommitId &id) {
    const auto &node = grid->nodes().at(id);
    return std::make_pair(node->row(), node->column());
  };
  using Place = std::pair<uint64_t, uint64_t>;
  EXPECT_EQ(at(a), (Place{1, 0}));
  EXPECT_EQ(at(c), (Place{2, 0})); // the older child keeps the column
  EXPECT_EQ(at(m), (Place{3, 0})); // a merge stands under its parent only
  EXPECT_EQ(at(b), (Place{2, 1}));
  // The second commit without a parent is younger than a, so it comes after a's whole subtree; b
  // took column 1 there, which leaves column 2.
  EXPECT_EQ(at(first), (Place{1, 2}));
  // Five stored commits and the root that build() adds above them.
  EXPECT_EQ(grid->nodes().size(), 6u);
  // The merge m has b as its target, but that makes no child link.
  EXPECT_EQ(grid->nodes().at(b)->childrenCount(), 0u);

  // A database without commits still yields a grid, holding just the root.
  EXPECT_EQ(CommitNodeGridBuilder::make(CommitNode::build(CommitDatabase::createInMemory()))->nodes().size(),
            1u);
}

} // namespace test_commit_node_grid
