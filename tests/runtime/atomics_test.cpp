// Atomic primitives and the lock-free intrusive list.
#include "runtime/atomics.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

namespace {

// A list node whose link is not its first word.
struct Node {
  int64_t payload = 0;
  uint64_t link = 0;
  std::atomic<int32_t> in_list{0};
  std::atomic<int32_t> pops{0};
};
const int64_t kLink = static_cast<int64_t>(offsetof(Node, link));

TEST(Atomics, AddFetchReturnsTheNewValue) {
  int64_t word = 5;
  EXPECT_EQ(rs::atomic_add_fetch(&word, -2), 3);
  EXPECT_EQ(word, 3);
}

TEST(Atomics, CompareSwap) {
  int a = 0, b = 0, c = 0;
  void* word = &a;
  EXPECT_EQ(rs::atomic_compare_swap(&word, &b, &c), 0);  // stale expected value
  EXPECT_EQ(word, &a);
  EXPECT_EQ(rs::atomic_compare_swap(&word, &a, &c), 1);
  EXPECT_EQ(word, &c);
}

TEST(Atomics, PopOnEmptyListReturnsNull) {
  uint64_t head = 0;
  EXPECT_EQ(rs::lockfree_pop(&head, kLink), nullptr);
  EXPECT_EQ(head, 0u);
}

TEST(Atomics, PushPopIsLastInFirstOut) {
  uint64_t head = 0;
  Node a, b;
  EXPECT_EQ(rs::lockfree_push(&head, &a, kLink), nullptr);
  EXPECT_EQ(rs::lockfree_push(&head, &b, kLink), &a);
  EXPECT_EQ(rs::lockfree_pop(&head, kLink), &b);
  EXPECT_EQ(rs::lockfree_pop(&head, kLink), &a);
  EXPECT_EQ(rs::lockfree_pop(&head, kLink), nullptr);
  EXPECT_EQ(head, 0u);
}

// A node at an address whose low 32 bits are all zero: the head then has
// only high bits set and must still count as a non-empty list.
TEST(Atomics, HeadWithZeroLowWordIsNotEmpty) {
  constexpr size_t kFourGiB = size_t{1} << 32;
  constexpr size_t kPage = 4096;
  void* reserved = mmap(nullptr, kFourGiB + kPage, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(reserved, MAP_FAILED);
  const uintptr_t base = reinterpret_cast<uintptr_t>(reserved);
  const uintptr_t aligned = (base + kFourGiB - 1) & ~uintptr_t{kFourGiB - 1};
  void* page = reinterpret_cast<void*>(aligned);
  ASSERT_EQ(mprotect(page, kPage, PROT_READ | PROT_WRITE), 0);
  ASSERT_EQ(aligned & 0xFFFFFFFFu, 0u);
  ASSERT_NE(aligned, 0u);

  Node* node = new (page) Node;
  uint64_t head = aligned;  // a one-node list, set up directly
  EXPECT_EQ(rs::lockfree_pop(&head, kLink), node);
  EXPECT_EQ(head, 0u);
  EXPECT_EQ(rs::lockfree_push(&head, node, kLink), nullptr);
  EXPECT_EQ(head, aligned);
  EXPECT_EQ(rs::lockfree_pop(&head, kLink), node);
  EXPECT_EQ(rs::lockfree_pop(&head, kLink), nullptr);

  node->~Node();
  munmap(reserved, kFourGiB + kPage);
}

// Four threads pop a node and push it back, 10000 times each, on one list
// of 64 nodes: no node is ever held by two threads, and at the end every
// node comes back exactly once.
TEST(AtomicsThreaded, ConcurrentPushPopKeepsEveryNode) {
  constexpr int kNodes = 64;
  constexpr int kThreads = 4;
  constexpr int kRounds = 10000;
  std::vector<Node> nodes(kNodes);
  uint64_t head = 0;
  for (Node& n : nodes) {
    n.in_list.store(1);
    rs::lockfree_push(&head, &n, kLink);
  }

  std::atomic<int> failures{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        Node* n = static_cast<Node*>(rs::lockfree_pop(&head, kLink));
        if (n == nullptr || n->in_list.exchange(0) != 1) {
          failures.fetch_add(1);
          continue;
        }
        n->pops.fetch_add(1);
        n->payload += 1;  // owned by this thread until pushed back
        n->in_list.store(1);
        rs::lockfree_push(&head, n, kLink);
      }
    });
  }
  go.store(true);
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);

  std::vector<int> returned(kNodes, 0);
  int64_t pops = 0, payload = 0;
  while (void* p = rs::lockfree_pop(&head, kLink)) {
    const ptrdiff_t i = static_cast<Node*>(p) - nodes.data();
    ASSERT_GE(i, 0);
    ASSERT_LT(i, kNodes);
    ++returned[static_cast<size_t>(i)];
  }
  for (int i = 0; i < kNodes; ++i) {
    EXPECT_EQ(returned[static_cast<size_t>(i)], 1) << i;
    pops += nodes[static_cast<size_t>(i)].pops.load();
    payload += nodes[static_cast<size_t>(i)].payload;
  }
  EXPECT_EQ(pops, int64_t{kThreads} * kRounds);
  EXPECT_EQ(payload, int64_t{kThreads} * kRounds);
  EXPECT_EQ(head, 0u);
}

}  // namespace
