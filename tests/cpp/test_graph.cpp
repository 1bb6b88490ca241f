/*
 * Checks the order that Graph::sort gives: a depth-first search from node 0 upwards, following
 * edges in the order they were added, with the finished nodes read backwards. Small graphs are
 * compared with orders worked out by hand, random ones with a recursive reference. Further tests
 * cover edge direction without cycles, very long chains and node numbers out of range.
 */
#include "Tavik_Graph.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>

namespace test_graph {

using Tavik::Graph;
using Order = std::vector<uint64_t>;
using Edges = std::vector<std::pair<uint64_t, uint64_t>>;

namespace {

// Keeps the order of the edges, which decides the result when a node has several successors.
Graph build(uint64_t n, const Edges &edges) {
  Graph g(n);
  for (auto [from, to] : edges) {
    g.addEdge(from, to);
  }
  return g;
}

// The plain recursive depth-first search the order is defined by.
Order recursiveReference(uint64_t n, const Edges &edges) {
  std::vector<std::vector<uint64_t>> successors(n);
  for (auto [from, to] : edges) {
    successors[from].push_back(to);
  }
  std::vector<bool> visited(n);
  Order stack;
  std::function<void(uint64_t)> step = [&](uint64_t v) {
    // Marked before descending, so a cycle or an edge to itself ends the recursion.
    visited[v] = true;
    for (uint64_t t : successors[v]) {
      if (!visited[t]) {
        step(t);
      }
    }
    // A node is pushed after its successors are done; reversing the stack then puts it before
    // them.
    stack.push_back(v);
  };
  for (uint64_t i = 0; i < n; ++i) {
    if (!visited[i]) {
      step(i);
    }
  }
  return Order(stack.rbegin(), stack.rend());
}

} // namespace

TEST(Graph, DefinedOrders) {
  struct Case {
    uint64_t n;
    Edges edges;
    Order order;
  };
  // With edges 0 to 1 and 0 to 2, the nodes finish as 1, 2, 0, so the order is 0, 2, 1.
  const Case cases[] = {
      {0, {}, {}},
      {3, {}, {2, 1, 0}},
      {3, {{2, 1}, {1, 0}}, {2, 1, 0}},
      {3, {{0, 1}, {1, 2}}, {0, 1, 2}},
      {3, {{0, 1}, {0, 2}}, {0, 2, 1}},
      {3, {{0, 2}, {1, 2}}, {1, 0, 2}},
      {2, {{0, 1}, {1, 0}}, {0, 1}},
      {1, {{0, 0}}, {0}},
      {3, {{0, 1}, {0, 1}, {1, 2}, {0, 1}}, {0, 1, 2}},
  };
  for (const auto &c : cases) {
    Graph g = build(c.n, c.edges);
    EXPECT_EQ(g.sort(), c.order) << c.n << " nodes, " << c.edges.size() << " edges";
    // A second call must find the graph unchanged by the first.
    EXPECT_EQ(g.sort(), c.order);
  }
}

TEST(Graph, MatchesRecursiveSearchOnRandomGraphs) {
  std::mt19937_64 random(42);
  for (int round = 0; round < 300; ++round) {
    uint64_t n = random() % 12;
    Edges edges;
    // Guards the remainders below against division by zero when n is 0.
    if (n > 0) {
      uint64_t count = random() % (3 * n);
      for (uint64_t e = 0; e < count; ++e) {
        edges.emplace_back(random() % n, random() % n);
      }
    }
    EXPECT_EQ(build(n, edges).sort(), recursiveReference(n, edges)) << "round " << round;
  }
}

TEST(Graph, AcyclicEdgesGoForward) {
  std::mt19937_64 random(7);
  const uint64_t n = 200;
  Edges edges;
  for (int e = 0; e < 600; ++e) {
    uint64_t a = random() % n, b = random() % n;
    if (a != b) {
      // Edges only from a higher to a lower number keep the graph acyclic.
      edges.emplace_back(std::max(a, b), std::min(a, b));
    }
  }
  Order order = build(n, edges).sort();
  ASSERT_EQ(order.size(), n);
  std::vector<uint64_t> position(n);
  for (uint64_t i = 0; i < n; ++i) {
    // Inverts the order: from node to place.
    position[order[i]] = i;
  }
  for (auto [from, to] : edges) {
    EXPECT_LT(position[from], position[to]);
  }
}

TEST(Graph, LongChainDoesNotExhaustTheStack) {
  const uint64_t n = 1000000;
  // 0 -> n-1 -> n-2 -> ... -> 1: the search from node 0 walks the whole chain.
  Graph g(n);
  g.addEdge(0, n - 1);
  for (uint64_t i = n - 1; i > 1; --i) {
    g.addEdge(i, i - 1);
  }
  Order order = g.sort();
  ASSERT_EQ(order.size(), n);
  ASSERT_EQ(order[0], 0u);
  // ASSERT stops at the first mismatch instead of reporting up to a million.
  for (uint64_t i = 1; i < n; ++i) {
    ASSERT_EQ(order[i], n - i);
  }
  Graph forward(n);
  for (uint64_t i = 0; i + 1 < n; ++i) {
    forward.addEdge(i, i + 1);
  }
  Order ascending = forward.sort();
  for (uint64_t i = 0; i < n; ++i) {
    ASSERT_EQ(ascending[i], i);
  }
}

TEST(Graph, NodesOutOfRange) {
  Graph g(2);
  EXPECT_THROW(g.addEdge(2, 0), std::out_of_range);
  // The refused edge left no trace.
  EXPECT_EQ(g.sort(), (Order{1, 0}));
  // addEdge accepts a target out of range; sort is what raises.
  g.addEdge(1, 5);
  EXPECT_THROW(g.sort(), std::out_of_range);
}

} // namespace test_graph
