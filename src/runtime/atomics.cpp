// Atomic primitives: locked, sequentially consistent read-modify-write
// operations on 64-bit words.
#include "runtime/atomics.h"

namespace rs {

int64_t atomic_compare_swap(void** word, void* expected, void* desired) {
  return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST)
             ? 1
             : 0;
}

int64_t atomic_add_fetch(int64_t* word, int64_t delta) {
  return __atomic_add_fetch(word, delta, __ATOMIC_SEQ_CST);
}

void atomic_and(uint64_t* word, uint64_t mask) { __atomic_and_fetch(word, mask, __ATOMIC_SEQ_CST); }

void atomic_or(uint64_t* word, uint64_t mask) { __atomic_or_fetch(word, mask, __ATOMIC_SEQ_CST); }

namespace {
inline uint64_t* link_of(uint64_t node, int64_t link_offset) {
  return reinterpret_cast<uint64_t*>(node + static_cast<uint64_t>(link_offset));
}
}  // namespace

void* lockfree_push(uint64_t* head, void* node, int64_t link_offset) {
  const uint64_t n = reinterpret_cast<uint64_t>(node);
  for (;;) {
    // A head with its busy mark set never compares equal to h, so a push
    // waits for the pop that holds the mark.
    uint64_t h = __atomic_load_n(head, __ATOMIC_SEQ_CST) & ~uint64_t{1};
    __atomic_store_n(link_of(n, link_offset), h, __ATOMIC_RELAXED);
    uint64_t expected = h;
    if (__atomic_compare_exchange_n(head, &expected, n, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST)) {
      return reinterpret_cast<void*>(h);
    }
  }
}

void* lockfree_pop(uint64_t* head, int64_t link_offset) {
  for (;;) {
    uint64_t h = __atomic_load_n(head, __ATOMIC_SEQ_CST) & ~uint64_t{1};
    if (h == 0) return nullptr;
    uint64_t expected = h;
    if (__atomic_compare_exchange_n(head, &expected, h | 1u, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST)) {
      // While the mark is held no other push or pop can change the head, so
      // the first node's link is stable; storing it also clears the mark.
      uint64_t next = __atomic_load_n(link_of(h, link_offset), __ATOMIC_RELAXED);
      __atomic_store_n(head, next, __ATOMIC_RELEASE);
      return reinterpret_cast<void*>(h);
    }
  }
}

}  // namespace rs
