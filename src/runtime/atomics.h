// Atomic primitives on naturally aligned 64-bit words, the counter record
// the threaded factorisations advance together, and the relaxed accesses of
// the int32 words that several threads read while locks order the data.
#pragma once

#include <cstdint>

namespace rs {

// A value advanced only by atomic_add_fetch and read by atomic loads, and a
// tag set to kAtomicCounterTag at initialisation (never read).
struct AtomicCounter {
  int64_t value;
  int64_t tag;
};
static_assert(sizeof(AtomicCounter) == 16);

inline constexpr int64_t kAtomicCounterTag = 3157;

inline void atomic_counter_init(AtomicCounter* c) {
  __atomic_store_n(&c->value, 0, __ATOMIC_RELAXED);
  c->tag = kAtomicCounterTag;
}
inline int64_t atomic_counter_load(const AtomicCounter* c) {
  return __atomic_load_n(&c->value, __ATOMIC_ACQUIRE);
}

// Relaxed accesses of an int32 word that one lock guards while another
// thread reads it (a dependency counter scanned under a different lock, a
// list count read as a hint, a word tested before its lock is taken).  The
// locks order the data they guard; these accesses only keep the word itself
// free of torn reads and data races.
inline int32_t atomic_load_relaxed(const int32_t* word) {
  return __atomic_load_n(word, __ATOMIC_RELAXED);
}
inline void atomic_store_relaxed(int32_t* word, int32_t value) {
  __atomic_store_n(word, value, __ATOMIC_RELAXED);
}
// *word -= 1; returns the new value.
inline int32_t atomic_decrement_relaxed(int32_t* word) {
  return __atomic_sub_fetch(word, 1, __ATOMIC_RELAXED);
}

// *word -= 1 with acquire and release order; returns the new value.  The
// writes a thread made before its decrement are seen by the thread whose
// decrement reaches a value it acts on, whichever locks they hold.
inline int32_t atomic_decrement_acq_rel(int32_t* word) {
  return __atomic_sub_fetch(word, 1, __ATOMIC_ACQ_REL);
}

// If *word equals expected, stores desired: 1 when swapped, 0 otherwise.
int64_t atomic_compare_swap(void** word, void* expected, void* desired);
// *word += delta; returns the new value.
int64_t atomic_add_fetch(int64_t* word, int64_t delta);
// *word &= mask.
void atomic_and(uint64_t* word, uint64_t mask);
// *word |= mask.
void atomic_or(uint64_t* word, uint64_t mask);
// Lock-free intrusive list: node becomes the first node; returns the
// previous first node.  The link lives link_offset bytes into each node.
void* lockfree_push(uint64_t* head, void* node, int64_t link_offset);
// Removes and returns the first node, or null when the list is empty.
void* lockfree_pop(uint64_t* head, int64_t link_offset);

}  // namespace rs
