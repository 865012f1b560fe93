// Allocation behaviour of the sparse builders: a failure injected at every
// allocation call gives status 1 with nothing left allocated; the byte
// limit refuses a result before any allocation call; the pool's refusal to
// shrink leaves the larger blocks in use.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/status.h"
#include "sparse/csc_matrix.h"
#include "sparse_test_support.h"

namespace {

using rshost::Service;
using sptest::Csc;
using sptest::Mat;

class Allocation : public sptest::PoolTest {};

// One call of a builder on fixed operands; on success it checks nothing but
// frees what it obtained.
using Builder = std::function<int32_t(HostPool*)>;

struct BuilderCase {
  const char* name;
  Builder run;
};

std::vector<BuilderCase> builders() {
  static const Csc a = sptest::random_csc({9, 7, 5, true, 0}, 600);
  static const Csc b = sptest::random_csc({7, 6, 4, true, 0}, 601);
  static const Csc sq = sptest::random_csc({7, 7, 5, true, 5}, 602);
  static const Mat dense = rstest::random_matrix(6, 5, 603);
  static const std::vector<int32_t> heads = {2, -1, 0};
  static const std::vector<int32_t> next = {1, -1, -1};
  static const std::vector<int32_t> rows = {3, 1, 4};
  static const std::vector<double> vals = {1.0, 2.0, 3.0};
  auto free_block = [](HostPool* pool, void* block) { rs::pool_free(pool, block); };
  return {
      {"lists_to_csc",
       [=](HostPool* pool) {
         int32_t cp[4];
         int32_t* ri;
         double* va;
         const int32_t s = rs::lists_to_csc(3, vals.data(), rows.data(), next.data(), heads.data(),
                                            pool, cp, &ri, &va);
         if (s == rs::kStatusOk) free_block(pool, va);
         return s;
       }},
      {"dense_to_csc",
       [=](HostPool* pool) {
         int32_t cp[6];
         int32_t* ri;
         double* va;
         const int32_t s = rs::dense_to_csc(dense.m, dense.n, dense.data(), pool, cp, &ri, &va);
         if (s == rs::kStatusOk) free_block(pool, va);
         return s;
       }},
      {"csc_extract_block",
       [=](HostPool* pool) {
         int32_t cp[8];
         int32_t* ri;
         double* va;
         const int32_t s = rs::csc_extract_block(sq.m, sq.n, 1, 6, 0, 7, sq.cp(), sq.ri(), sq.va(),
                                                 pool, cp, &ri, &va);
         if (s == rs::kStatusOk) free_block(pool, va);
         return s;
       }},
      {"csc_multiply",
       [=](HostPool* pool) {
         std::vector<double> acc(9);
         std::vector<int32_t> marker(9);
         int32_t *cp, *ri;
         double* va;
         const int32_t s = rs::csc_multiply(9, 6, a.cp(), a.ri(), a.va(), b.cp(), b.ri(), b.va(),
                                            &cp, &ri, &va, acc.data(), marker.data(), pool);
         if (s == rs::kStatusOk) free_block(pool, va);
         return s;
       }},
      {"csc_multiply_lower",
       [=](HostPool* pool) {
         std::vector<double> acc(7);
         std::vector<int32_t> marker(7);
         int32_t *cp, *ri;
         double* va;
         const int32_t s =
             rs::csc_multiply_lower(7, sq.cp(), sq.ri(), sq.va(), sq.cp(), sq.ri(), sq.va(), &cp,
                                    &ri, &va, acc.data(), marker.data(), pool);
         if (s == rs::kStatusOk) free_block(pool, va);
         return s;
       }},
      {"csc_multiply_by_transpose",
       [=](HostPool* pool) {
         std::vector<double> acc(9);
         std::vector<int32_t> marker(9);
         int32_t nnz;
         int32_t *cp, *ri;
         double* va;
         const int32_t s = rs::csc_multiply_by_transpose(7, 9, a.cp(), a.ri(), a.va(), &nnz, &cp,
                                                         &ri, &va, acc.data(), marker.data(), pool);
         if (s == rs::kStatusOk) free_block(pool, va);
         return s;
       }},
      {"csc_sym_expand",
       [=](HostPool* pool) {
         std::vector<int32_t> work(7);
         int32_t *cp, *ri;
         double* va;
         // The upper triangle of sq's pattern is enough here: any entry
         // list of upper storage; take column j's rows <= j.
         std::vector<int32_t> ucp{0}, uri;
         std::vector<double> uva;
         for (int32_t j = 0; j < 7; ++j) {
           for (int32_t k = sq.colptr[j]; k < sq.colptr[j + 1]; ++k)
             if (sq.rowind[k] <= j) {
               uri.push_back(sq.rowind[k]);
               uva.push_back(sq.values[k]);
             }
           ucp.push_back(static_cast<int32_t>(uri.size()));
         }
         const int32_t s = rs::csc_sym_expand(7, ucp.data(), uri.data(), uva.data(), &cp, &ri, &va,
                                              work.data(), pool);
         if (s == rs::kStatusOk) free_block(pool, va);
         return s;
       }},
      {"csc_add",
       [=](HostPool* pool) {
         const Csc ua = sptest::without_repeats(a),
                   ub = sptest::without_repeats(sptest::random_csc({9, 7, 5, true, 0}, 604));
         std::vector<int32_t> marker(9, -1);
         std::vector<double> acc(9);
         int32_t cp[8];
         int32_t* ri;
         double* va;
         const int32_t s = rs::csc_add(7, 1.0, 2.0, ua.cp(), ua.ri(), ua.va(), ub.cp(), ub.ri(),
                                       ub.va(), pool, cp, &ri, &va, marker.data(), acc.data());
         if (s == rs::kStatusOk) {
           free_block(pool, va);
           free_block(pool, ri);
         }
         return s;
       }},
  };
}

// Every allocating call of a run is failed in turn: status 1 and no live
// block.  A failed shrink (reallocate) of csc_add is no failure: status 0.
TEST_F(Allocation, FailureAtEveryAllocationLeavesNothing) {
  for (const BuilderCase& c : builders()) {
    const int64_t before = allocations();
    ASSERT_EQ(c.run(pool_), rs::kStatusOk) << c.name;
    const int64_t per_run = allocations() - before;
    ASSERT_GE(per_run, 1) << c.name;
    ASSERT_EQ(host().live_blocks(), 0) << c.name;
    const bool has_shrink = std::string(c.name) == "csc_add";
    EXPECT_EQ(per_run,
              has_shrink ? 4 : (std::string(c.name) == "csc_multiply_by_transpose" ? 2 : 1))
        << c.name;
    for (int64_t k = 1; k <= per_run; ++k) {
      host().fail_call(Service::kAllocate, k);
      const int32_t status = c.run(pool_);
      host().fail_call(Service::kAllocate, 0);
      const bool is_shrink = has_shrink && k > 2;
      EXPECT_EQ(status, is_shrink ? rs::kStatusOk : rs::kStatusSparseNoMemory)
          << c.name << " call " << k;
      EXPECT_EQ(host().live_blocks(), 0) << c.name << " call " << k;
    }
  }
}

// The outer product of an m-entry column and an n-column row has m*n
// entries: with 4*(n+1) + 12*m*n bytes just over the limit the count pass
// refuses it without calling the pool; one row fewer reaches the pool (a
// failure injected there stands for the 2 GiB block).
TEST_F(Allocation, OuterProductReachesTheByteLimitCheaply) {
  struct Case {
    int32_t m, n;
    bool lower;
    bool reaches_pool;
  };
  // 4*(13001) + 12*13765*13000 = 2147392004 <= 2^31 - 1 < 2147548004 for 13766;
  // 65536 * 65537 entries wrap a 32-bit count to 65536; the lower triangle
  // of an 18918-square outer product needs 2147533528 bytes.
  const Case cases[] = {{13765, 13000, false, true},
                        {13766, 13000, false, false},
                        {65536, 65537, false, false},
                        {18918, 18918, true, false}};
  for (const Case& c : cases) {
    std::vector<int32_t> a_cp = {0, c.m}, a_ri(static_cast<size_t>(c.m));
    std::vector<double> a_va(static_cast<size_t>(c.m), 1.0);
    for (int32_t i = 0; i < c.m; ++i) a_ri[static_cast<size_t>(i)] = i;
    std::vector<int32_t> b_cp(static_cast<size_t>(c.n) + 1), b_ri(static_cast<size_t>(c.n), 0);
    std::vector<double> b_va(static_cast<size_t>(c.n), 1.0);
    for (int32_t j = 0; j <= c.n; ++j) b_cp[static_cast<size_t>(j)] = j;
    std::vector<double> acc(static_cast<size_t>(c.m));
    std::vector<int32_t> marker(static_cast<size_t>(c.m));
    int32_t *cp, *ri;
    double* va;
    const int64_t before = allocations();
    host().fail_call(Service::kAllocate, 1);
    const int32_t status = c.lower
                               ? rs::csc_multiply_lower(c.m, a_cp.data(), a_ri.data(), a_va.data(),
                                                        b_cp.data(), b_ri.data(), b_va.data(), &cp,
                                                        &ri, &va, acc.data(), marker.data(), pool_)
                               : rs::csc_multiply(c.m, c.n, a_cp.data(), a_ri.data(), a_va.data(),
                                                  b_cp.data(), b_ri.data(), b_va.data(), &cp, &ri,
                                                  &va, acc.data(), marker.data(), pool_);
    host().fail_call(Service::kAllocate, 0);
    EXPECT_EQ(status, rs::kStatusSparseNoMemory) << c.m << "x" << c.n;
    EXPECT_EQ(allocations() - before, c.reaches_pool ? 1 : 0) << c.m << "x" << c.n;
  }
}

// The sum's capacity nnz(A) + nnz(B) is formed in 64 bits: two counts whose
// 32-bit sum wraps negative are refused without a pool call.  Only the last
// column pointers are read before the test.
TEST_F(Allocation, SumCapacityIsHeldToTheByteLimit) {
  struct Case {
    int32_t nnz_a, nnz_b;
    bool reaches_pool;
  };
  const Case cases[] = {{1200000000, 1200000000, false},  // 32-bit sum wraps negative
                        {2147483647, 1, false},
                        {268435455, 0, true},            // 8*cap = 2147483640
                        {134217728, 134217728, false}};  // 8*cap = 2^31
  for (const Case& c : cases) {
    const int32_t a_cp[] = {0, c.nnz_a};
    const int32_t b_cp[] = {0, c.nnz_b};
    int32_t cp[2] = {-7, -7};
    int32_t* ri = nullptr;
    double* va = nullptr;
    const int64_t before = allocations();
    host().fail_call(Service::kAllocate, 1);
    EXPECT_EQ(rs::csc_add(1, 1.0, 1.0, a_cp, nullptr, nullptr, b_cp, nullptr, nullptr, pool_, cp,
                          &ri, &va, nullptr, nullptr),
              rs::kStatusSparseNoMemory);
    host().fail_call(Service::kAllocate, 0);
    EXPECT_EQ(allocations() - before, c.reaches_pool ? 1 : 0) << c.nnz_a << "+" << c.nnz_b;
    EXPECT_EQ(cp[0], -7);
  }
}

// The transpose temporary of A*A' (4*(m+1) + 12*nnz bytes) is held to the
// byte limit; the m pointers alone cross it from m = 2^29 - 1 on.
TEST_F(Allocation, TransposeTemporaryIsHeldToTheByteLimit) {
  const int32_t colptr[] = {0};
  for (int32_t m : {536870910, 536870911}) {
    const int64_t before = allocations();
    host().fail_call(Service::kAllocate, 1);
    int32_t nnz = -7;
    int32_t *cp, *ri;
    double* va;
    EXPECT_EQ(rs::csc_multiply_by_transpose(0, m, colptr, nullptr, nullptr, &nnz, &cp, &ri, &va,
                                            nullptr, nullptr, pool_),
              rs::kStatusSparseNoMemory);
    host().fail_call(Service::kAllocate, 0);
    EXPECT_EQ(allocations() - before, m == 536870910 ? 1 : 0);
    EXPECT_EQ(nnz, -7);
  }
}

// A failed reallocate to 0 bytes answers null and leaves the block valid:
// the sum that cancels completely keeps its first blocks.
TEST_F(Allocation, RefusedShrinkToZeroKeepsTheBlocks) {
  void* block = rs::pool_allocate(pool_, 24, false);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x3C, 24);
  host().fail_call(Service::kAllocate, 1);
  EXPECT_EQ(rs::pool_reallocate(pool_, block, 0), nullptr);
  host().fail_call(Service::kAllocate, 0);
  EXPECT_EQ(host().live_blocks(), 1);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(static_cast<unsigned char*>(block)[i], 0x3C);
  release(block);

  const int32_t cp0[] = {0, 2};
  const int32_t ri0[] = {1, 3};
  const double a_va[] = {1.0, -2.0};
  const double b_va[] = {-1.0, 2.0};
  // Calls: values block, row-index block, shrink of the values (3), shrink
  // of the row indices (4); cap = 4 entries, final count 0.
  struct Case {
    int64_t refused_call;  // 0: none
    int64_t live_bytes;    // what stays allocated after the call
  };
  for (const Case& c : {Case{0, 0}, Case{3, 8 * 4}, Case{4, 4 * 4}}) {
    int32_t marker[4] = {-1, -1, -1, -1};
    double acc[4];
    int32_t cp[2];
    int32_t* ri = nullptr;
    double* va = nullptr;
    const int64_t before = allocations();
    host().fail_call(Service::kAllocate, c.refused_call);
    const int32_t status =
        rs::csc_add(1, 1.0, 1.0, cp0, ri0, a_va, cp0, ri0, b_va, pool_, cp, &ri, &va, marker, acc);
    host().fail_call(Service::kAllocate, 0);
    EXPECT_EQ(status, rs::kStatusOk);
    EXPECT_EQ(allocations() - before, 4);
    EXPECT_EQ(cp[0], 0);
    EXPECT_EQ(cp[1], 0);
    EXPECT_EQ(host().live_blocks(), 2);
    EXPECT_EQ(host().live_bytes(), c.live_bytes) << c.refused_call;
    release(va);
    release(ri);
  }
}

}  // namespace
