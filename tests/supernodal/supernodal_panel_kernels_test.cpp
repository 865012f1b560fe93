// Direct panel kernels against the BLAS calls they stand in for, on the
// row-major panel layout: the solve of panel rows against a factored
// diagonal block and the product of two row sets, over widths up to the
// direct limit, empty and single rows, and badly scaled rows.
#include "supernodal/supernodal_panel_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/blas.h"
#include "supernodal/supernodal_tuning.h"
#include "support/matrices.h"

namespace {

struct Shape {
  int32_t w;
  int32_t m;  // rows (solve) or rows of Y_b (product)
  int32_t n;  // rows of Y_a (product)
  double scale;
};

const Shape kShapes[] = {{1, 1, 1, 1.0},
                         {2, 0, 3, 1.0},
                         {3, 5, 4, 1.0},
                         {7, 33, 9, 1.0},
                         {16, 40, 17, 1e150},
                         {31, 3, 64, 1e-150},
                         {rs::kSupernodalDirectMaxWidth, 50, 50, 1.0}};

std::vector<double> random_rows(int32_t rows, int32_t w, double scale, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(static_cast<size_t>(rows) * w + 1);
  for (double& v : x) v = u(gen) * scale;
  return x;
}

// A well-conditioned factored diagonal block: row-major lower triangle with
// a dominant diagonal; the strict upper part holds a guard that must not
// matter.
std::vector<double> factored_block(int32_t w, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> l(static_cast<size_t>(w) * w);
  for (int32_t i = 0; i < w; ++i) {
    for (int32_t j = 0; j < w; ++j) {
      l[static_cast<size_t>(i) * w + j] = j < i ? u(gen) : (j == i ? 2.0 + w * 0.5 : 1e300);
    }
  }
  return l;
}

TEST(PanelKernels, SolveRowsMatchesTheBlasSolve) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(::testing::Message() << "w " << s.w << " rows " << s.m);
    const std::vector<double> l = factored_block(s.w, 11 + s.w);
    std::vector<double> x = random_rows(s.m, s.w, s.scale, 5 + s.m);
    std::vector<double> y = x;
    std::vector<double> scratch(static_cast<size_t>(s.m) * s.w + 1);
    rs::sn_solve_rows(s.w, s.m, l.data(), x.data(), scratch.data());
    if (s.m > 0) rs::blas::dtrsm('L', 'U', 'T', 'N', s.w, s.m, 1.0, l.data(), s.w, y.data(), s.w);
    double worst = 0.0, largest = 0.0;
    for (size_t k = 0; k + 1 < x.size(); ++k) {
      worst = std::fmax(worst, std::fabs(x[k] - y[k]));
      largest = std::fmax(largest, std::fabs(y[k]));
    }
    EXPECT_LE(worst, 4.0 * s.w * rstest::kEps * largest);
    EXPECT_EQ(x.back(), y.back());  // nothing written behind the rows
  }
}

TEST(PanelKernels, RowProductMatchesTheBlasProducts) {
  for (const Shape& s : kShapes) {
    for (const bool symmetric : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << "w " << s.w << " m " << s.m << " n " << s.n << " sym " << symmetric);
      const int32_t n = symmetric ? s.m : s.n;
      const std::vector<double> yb = random_rows(s.m, s.w, s.scale, 3 + s.w);
      const std::vector<double> ya = symmetric ? yb : random_rows(n, s.w, 1.0, 9 + s.n);
      const double guard = -7.25;
      std::vector<double> c(static_cast<size_t>(s.m) * n + 1, guard);
      std::vector<double> ref(c.size(), guard);
      std::vector<double> scratch(static_cast<size_t>(s.m) * s.w + 1);
      rs::sn_row_product(s.w, s.m, n, yb.data(), ya.data(), symmetric, c.data(), scratch.data());
      if (s.m > 0 && n > 0) {
        if (symmetric) {
          rs::blas::dsyrk('U', 'T', s.m, s.w, 1.0, yb.data(), s.w, 0.0, ref.data(), s.m);
        } else {
          rs::blas::dgemm('T', 'N', s.m, n, s.w, 1.0, yb.data(), s.w, ya.data(), s.w, 0.0,
                          ref.data(), s.m);
        }
      }
      double worst = 0.0, largest = 0.0;
      for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < s.m; ++x) {
          const size_t e = static_cast<size_t>(y) * s.m + x;
          if (symmetric && x > y) {
            EXPECT_EQ(c[e], guard);  // the strict lower part is not written
            continue;
          }
          worst = std::fmax(worst, std::fabs(c[e] - ref[e]));
          largest = std::fmax(largest, std::fabs(ref[e]));
        }
      }
      EXPECT_LE(worst, 2.0 * s.w * rstest::kEps * largest);
      EXPECT_EQ(c.back(), guard);
    }
  }
}

}  // namespace
