// Postorder of a forest given by child and sibling lists.
#pragma once

#include <cstdint>

namespace rs {

// forest_postorder: for each of the root_count roots in the order given,
// a depth-first walk with an explicit stack: while the stack is not empty,
// its top v is appended to order and popped when first_child[v] is -1;
// otherwise its first child c is pushed and first_child[v] becomes
// next_sibling[c].  Children are visited in sibling-list order and every
// node follows its descendants; the trees follow each other in root order.
// first_child is consumed (all -1 on return for the nodes reached).
// order: one entry per node reached; stack: room for the deepest path
// (nodes from a root to a leaf).
void forest_postorder(int32_t root_count, const int32_t* roots, int32_t* first_child,
                      const int32_t* next_sibling, int32_t* order, int32_t* stack);

}  // namespace rs
