// Postorder of a forest.
#include "supernodal/tree_helpers.h"

namespace rs {

void forest_postorder(int32_t root_count, const int32_t* roots, int32_t* first_child,
                      const int32_t* next_sibling, int32_t* order, int32_t* stack) {
  int32_t out = 0;
  for (int32_t t = 0; t < root_count; ++t) {
    int32_t top = 0;
    stack[top++] = roots[t];
    while (top > 0) {
      const int32_t v = stack[top - 1];
      const int32_t c = first_child[v];
      // True for a leaf, and for a node whose last child's -1 sibling link was stored below.
      if (c == -1) {
        order[out++] = v;
        --top;
      } else {
        // Step past c before descending, or v would push c again once c is popped.
        first_child[v] = next_sibling[c];
        stack[top++] = c;
      }
    }
  }
}

}  // namespace rs
