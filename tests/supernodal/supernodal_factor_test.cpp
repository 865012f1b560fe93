// The supernodal factorisation on one thread against a dense Cholesky of the
// permuted matrix, over a table of structures: panel widths 1, 2, 3, 8 and
// wider than any supernode, full and narrow last panels with and without
// external rows, updates crossing ancestor panels and supernodes, forests.
#include <algorithm>
#include <numeric>
#include <random>

#include "common/constants.h"
#include "supernodal_test_support.h"

namespace sntest {
namespace {

struct Case {
  const char* name;
  int32_t kind;  // 0 dense SPD, 1 2-D Laplacian, 2 3-D Laplacian, 3 random sparse, 4 forest
  int32_t size;
  std::vector<int32_t> sizes;  // supernode sizes, cycled
  int32_t width;
  bool permuted;
};

LowerCsc make_matrix(const Case& c) {
  LowerCsc a;
  switch (c.kind) {
    case 0: {
      const int32_t n = c.size;
      std::mt19937_64 gen(11);
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      std::vector<double> b(static_cast<size_t>(n) * n), d(static_cast<size_t>(n) * n, 0.0);
      for (double& v : b) v = u(gen);
      for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
          double s = i == j ? n : 0.0;
          for (int32_t k = 0; k < n; ++k) s += b[i + k * n] * b[j + k * n];
          d[i + static_cast<size_t>(j) * n] = s;
        }
      }
      a = lower_from_dense(n, d);
      break;
    }
    case 1:
      a = laplacian_2d(c.size, c.size + 1);
      break;
    case 2:
      a = laplacian_3d(c.size, c.size, c.size - 1);
      break;
    case 3:
      a = random_sparse_spd(c.size, 3, 29);
      break;
    default: {
      // Three disjoint blocks: a forest of elimination trees.
      const LowerCsc p = laplacian_2d(c.size, c.size);
      const int32_t m = p.n;
      LowerCsc f;
      f.n = 3 * m;
      f.colptr.push_back(0);
      for (int32_t copy = 0; copy < 3; ++copy) {
        for (int32_t j = 0; j < m; ++j) {
          for (int32_t e = p.colptr[j]; e < p.colptr[j + 1]; ++e) {
            f.rowind.push_back(p.rowind[e] + copy * m);
            f.values.push_back(p.values[e] * (copy + 1));
          }
          f.colptr.push_back(static_cast<int32_t>(f.rowind.size()));
        }
      }
      a = f;
    }
  }
  if (c.permuted) {
    std::vector<int32_t> perm(a.n);
    std::iota(perm.begin(), perm.end(), 0);
    std::shuffle(perm.begin(), perm.end(), std::mt19937_64(5));
    a = permute(a, perm);
  }
  shuffle_rows(&a, 3);
  return a;
}

class FactorTable : public SupernodalTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FactorTable, MatchesDenseCholeskyEntryByEntry) {
  const Case& cs = GetParam();
  const LowerCsc c = make_matrix(cs);
  Options o;
  o.panel_width = cs.width;
  BuiltFactor b = layout(c, partition_by_sizes(c.n, cs.sizes), o);
  ASSERT_NE(b.factor, nullptr);
  ASSERT_EQ(factor(&b), 0);
  EXPECT_EQ(b.factor->threaded, -1);

  const std::vector<double> ref = oracle_factor(c);
  const std::vector<double> got = factor_to_dense(b);
  const double tol = 16.0 * c.n * rstest::kEps * max_abs(ref);
  double worst = 0.0;
  for (size_t k = 0; k < ref.size(); ++k) worst = std::fmax(worst, std::fabs(ref[k] - got[k]));
  EXPECT_LE(worst, tol);

  // Log-determinant and rank against the dense diagonal.
  double sum = 0.0;
  for (int32_t j = 0; j < c.n; ++j) sum += std::log(ref[j + static_cast<size_t>(j) * c.n]);
  int32_t rank = -1;
  double logdet = 0.0;
  std::vector<uint8_t> mask(c.n, 7);
  ASSERT_EQ(rs::supernodal_log_determinant(b.factor, &rank, mask.data(), &logdet), 0);
  EXPECT_EQ(rank, c.n);
  EXPECT_NEAR(logdet, 2.0 * sum, 1e-12 * c.n * std::fmax(1.0, std::fabs(sum)));
  EXPECT_TRUE(std::all_of(mask.begin(), mask.end(), [](uint8_t m) { return m == 1; }));

  // After the run every off-diagonal block is solved, every diagonal block
  // at 0 (or solved, for a narrow last panel sharing its row block with
  // external rows); nothing is left in the lists or the pool.
  const rs::SupernodalFactor* f = b.factor;
  const int32_t w = f->panel_width;
  for (int32_t s = 0; s < f->supernode_count; ++s) {
    const int32_t d = rs::sn_columns(f, s), h = rs::sn_rows(f, s);
    const int32_t kn = rs::sn_panel_count(d, w), bn = rs::sn_row_block_count(h, w);
    for (int32_t k = 0; k < kn; ++k) {
      const int32_t wk = rs::sn_panel_width(d, w, k);
      const bool shared = k == kn - 1 && wk < w && h > d;
      EXPECT_EQ(f->block_counters[s][k * bn + k], shared ? -2 : 0) << "s " << s << " k " << k;
      for (int32_t i = k + 1; i < bn; ++i) EXPECT_EQ(f->block_counters[s][k * bn + i], -2);
    }
  }
  EXPECT_EQ(rs::task_list_count(&f->task_lists[0]), 0);
  for (int32_t kind = 0; kind < 4; ++kind) EXPECT_EQ(f->task_pool->heads[kind], -1);
  EXPECT_EQ(f->next_initial_task, f->initial_task_count);
  destroy(&b);
  expect_released();
}

const Case kCases[] = {
    {"one_column", 0, 1, {1}, 1, false},
    {"dense3_w1", 0, 3, {3}, 1, false},
    {"dense6_mixed_w2", 0, 6, {1, 4, 1}, 2, false},
    {"dense12_w3", 0, 12, {5, 7}, 3, false},
    {"dense20_wide", 0, 20, {6, 3, 11}, 64, false},
    {"dense17_full_last_panel", 0, 17, {8, 9}, 4, false},
    {"lap2d_w1", 1, 7, {1, 2, 3}, 1, true},
    {"lap2d_w2", 1, 9, {4, 1, 6}, 2, false},
    {"lap2d_w3_perm", 1, 9, {3, 5, 2, 7}, 3, true},
    {"lap2d_w8", 1, 12, {8, 16, 5}, 8, true},
    {"lap2d_w8_wide_nodes", 1, 10, {13, 19, 24}, 8, false},
    {"lap2d_wider_than_nodes", 1, 10, {3, 7, 2}, 32, true},
    {"lap3d_w2", 2, 6, {2, 3, 4, 9}, 2, false},
    {"lap3d_w8", 2, 7, {10, 17, 6}, 8, true},
    {"lap3d_w3_singletons", 2, 5, {1}, 3, false},
    {"random_w1", 3, 80, {1, 3, 2}, 1, false},
    {"random_w3", 3, 120, {7, 2, 5}, 3, true},
    {"random_w8", 3, 150, {12, 9, 30, 1}, 8, false},
    {"random_w5_big_nodes", 3, 90, {40, 50}, 5, false},
    {"forest_w2", 4, 6, {4, 3}, 2, false},
    {"forest_w3_perm", 4, 5, {2, 6}, 3, true},
};

INSTANTIATE_TEST_SUITE_P(Structures, FactorTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sntest
