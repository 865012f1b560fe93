// Test-side layout of a SupernodalFactor: sparse SPD test matrices in
// lower compressed-column form, a row structure derived from a supernode
// partition (no ordering or elimination tree of the library involved), the
// dependency counts computed from the structure alone, every run-time
// object the factorisation needs, and readers of the factored panels.
//
// Shared by the supernodal tests and the supernodal benchmark, so it uses
// no test framework.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/context.h"
#include "supernodal/supernodal_factor.h"

namespace sntest {

// Lower triangle (row >= column) of a symmetric n by n matrix.
struct LowerCsc {
  int32_t n = 0;
  std::vector<int32_t> colptr;
  std::vector<int32_t> rowind;
  std::vector<double> values;
  int64_t nnz() const { return static_cast<int64_t>(rowind.size()); }
};

// Lower triangle of the full column-major n by n matrix a (exact zeros off
// the diagonal dropped).
LowerCsc lower_from_dense(int32_t n, const std::vector<double>& a);
// The full symmetric column-major matrix of a.
std::vector<double> dense_from_lower(const LowerCsc& a);
// 5-point Laplacian of a k1 by k2 grid and 7-point Laplacian of a k1 by k2
// by k3 grid, natural order.
LowerCsc laplacian_2d(int32_t k1, int32_t k2);
LowerCsc laplacian_3d(int32_t k1, int32_t k2, int32_t k3);
// Random sparse SPD matrix: about per_column random off-diagonal entries a
// column in [-1, 1), diagonal 1 + the row's absolute sum (diagonally
// dominant).
LowerCsc random_sparse_spd(int32_t n, int32_t per_column, uint64_t seed);
// copies disjoint copies of a along the diagonal (a forest of as many
// trees); with scaled set copy c is multiplied by c + 1.
LowerCsc block_diagonal(const LowerCsc& a, int32_t copies, bool scaled);
// C = P A P': C(i, j) = A(perm[i], perm[j]), as a lower triangle.
LowerCsc permute(const LowerCsc& a, const std::vector<int32_t>& perm);
// The rows of each column in a random order.
void shuffle_rows(LowerCsc* a, uint64_t seed);

// Row structure of the supernodes.
struct Structure {
  int32_t n = 0;
  std::vector<int32_t> first_column;  // S + 1
  std::vector<int64_t> row_pointers;  // S + 1
  std::vector<int32_t> row_indices;
  int32_t supernode_count() const { return static_cast<int32_t>(first_column.size()) - 1; }
};

// Row lists for the contiguous partition first_column of c's columns: the
// own columns, the rows below the supernode of its columns' entries, and
// the external rows of each child, whose parent is the owner of its
// smallest external row.  The result is closed: any two external rows
// r1 < r2 of a supernode have r2 in the row list of r1's owner.
Structure structure_from_partition(const LowerCsc& c, const std::vector<int32_t>& first_column);

// Partition helpers: supernodes of the given sizes (cycled until n is
// covered), and one supernode a column.
std::vector<int32_t> partition_by_sizes(int32_t n, const std::vector<int32_t>& sizes);

struct Options {
  int32_t panel_width = 4;
  int32_t threads = 1;
  int32_t pool_capacity = 1000;
  int64_t buffer_doubles = 0;    // 0: W*W
  double pivot_tolerance = 0.0;  // 0: the library's default tolerance
  int32_t stop_mode = 0;
};

// A laid-out factor with the arrays its caller keeps (teardown frees the
// rest) and the input record over a copy of the matrix.
struct BuiltFactor {
  rs::SupernodalFactor* factor = nullptr;
  std::vector<int32_t> first_column;
  std::vector<int32_t> column_supernode;
  std::vector<int64_t> row_pointers;
  std::vector<int64_t> value_offsets;
  LowerCsc matrix;
  rs::CscMatrixRecord record{};
  rs::SupernodalWorkRecord* work = nullptr;
};

// Lays out the factor of c over structure s from the context's allocator:
// counts, initial tasks, task pool, lists, locks, per-thread objects,
// handles, workspaces and contexts, and one owned symbolic array (the
// supernode parents).  False when the structure misses a closure row or an
// entry of c (*out is then cleared), or an allocation or host object
// failed (everything made is released).
bool build_factor(rs::SolverContext* context, const LowerCsc& c, const Structure& s,
                  const Options& options, BuiltFactor* out);

// Dependency counts of the layout, per block slot (the initial counts).
std::vector<int32_t> initial_counts(const BuiltFactor& built);

// L of the factored panels as a dense column-major n by n lower triangle.
std::vector<double> factor_to_dense(const BuiltFactor& built);
// The entries of the factored panels, supernode by supernode and column by
// column from the diagonal down (the strictly upper part of a diagonal
// block, which the factorisation never writes, left out).
std::vector<double> factor_entries(const rs::SupernodalFactor* f);
// Entry (local row r, local column c) of supernode s.
double factor_entry(const rs::SupernodalFactor* f, int32_t s, int32_t r, int32_t c);

}  // namespace sntest
