// Postorder of forests given by child and sibling lists.
#include "supernodal/tree_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace {

struct Forest {
  std::vector<int32_t> roots;
  std::vector<int32_t> first_child;
  std::vector<int32_t> next_sibling;
};

// Child and sibling lists from a parent array (-1 for a root); children are
// listed in ascending order, roots too.
Forest forest_of(const std::vector<int32_t>& parent) {
  const int32_t n = static_cast<int32_t>(parent.size());
  Forest f;
  f.first_child.assign(n, -1);
  f.next_sibling.assign(n, -1);
  for (int32_t v = n - 1; v >= 0; --v) {
    if (parent[v] == -1) continue;
    f.next_sibling[v] = f.first_child[parent[v]];
    f.first_child[parent[v]] = v;
  }
  for (int32_t v = 0; v < n; ++v) {
    if (parent[v] == -1) f.roots.push_back(v);
  }
  return f;
}

std::vector<int32_t> postorder(Forest f, int32_t* depth_used = nullptr) {
  const size_t n = f.first_child.size();
  std::vector<int32_t> order(n, -7);
  std::vector<int32_t> stack(n + 1, -7);
  rs::forest_postorder(static_cast<int32_t>(f.roots.size()), f.roots.data(), f.first_child.data(),
                       f.next_sibling.data(), order.data(), stack.data());
  for (int32_t c : f.first_child) EXPECT_EQ(c, -1);  // consumed
  if (depth_used != nullptr) {
    *depth_used = 0;
    while (*depth_used < static_cast<int32_t>(stack.size()) && stack[*depth_used] != -7)
      ++*depth_used;
  }
  return order;
}

struct Case {
  const char* name;
  std::vector<int32_t> parent;
  std::vector<int32_t> roots;  // empty: ascending roots of parent
  std::vector<int32_t> expected;
};

const Case kCases[] = {
    {"single_node", {-1}, {}, {0}},
    // Chain 3 <- 2 <- 1 <- 0 (0 the leaf): leaf first, root last.
    {"chain_up", {1, 2, 3, -1}, {}, {0, 1, 2, 3}},
    // Chain rooted at 0 with the leaf 3.
    {"chain_down", {-1, 0, 1, 2}, {}, {3, 2, 1, 0}},
    // Root 0 with children 1 and 4; 1 has children 2, 3; 4 has child 5.
    {"tree", {-1, 0, 1, 1, 0, 4}, {}, {2, 3, 1, 5, 4, 0}},
    // Two trees {0: 2, 3} and {1: 4 <- 5}, roots in the order given (1 then 0).
    {"forest_in_root_order", {-1, -1, 0, 0, 1, 4}, {1, 0}, {5, 4, 1, 2, 3, 0}},
    // Three isolated roots.
    {"isolated_roots", {-1, -1, -1}, {2, 0, 1}, {2, 0, 1}},
};

TEST(ForestPostorder, ChainsTreesAndForests) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Forest f = forest_of(c.parent);
    if (!c.roots.empty()) f.roots = c.roots;
    EXPECT_EQ(postorder(f), c.expected);
  }
}

TEST(ForestPostorder, StackNeedsOnlyTheDeepestPath) {
  // A chain of 50 nodes rooted at 0 needs 50 stack entries; a star of 50
  // needs 2.
  std::vector<int32_t> chain(50), star(50, 0);
  for (int32_t v = 0; v < 50; ++v) chain[v] = v - 1;
  star[0] = -1;
  int32_t used = 0;
  postorder(forest_of(chain), &used);
  EXPECT_EQ(used, 50);
  postorder(forest_of(star), &used);
  EXPECT_EQ(used, 2);
}

TEST(ForestPostorder, RandomForestsAgainstARecursiveWalk) {
  std::mt19937 gen(7);
  for (int32_t n : {1, 2, 10, 100}) {
    SCOPED_TRACE(n);
    std::vector<int32_t> parent(n);
    for (int32_t v = 0; v < n; ++v) {
      // Parents after their children, about one root in six.
      parent[v] =
          (v == n - 1 || gen() % 6 == 0) ? -1 : v + 1 + static_cast<int32_t>(gen() % (n - 1 - v));
    }
    const Forest f = forest_of(parent);
    std::vector<int32_t> expected;
    std::function<void(int32_t)> walk = [&](int32_t v) {
      for (int32_t c = f.first_child[v]; c != -1; c = f.next_sibling[c]) walk(c);
      expected.push_back(v);
    };
    for (int32_t r : f.roots) walk(r);
    EXPECT_EQ(postorder(f), expected);
  }
}

}  // namespace
