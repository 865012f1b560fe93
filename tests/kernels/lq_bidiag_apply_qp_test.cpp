// bidiag_apply_qp against dormbr on dgebrd output of both shapes (upper
// bidiagonal for m >= n, lower for m < n): 'Q'/'P' x left/right x N/T,
// including the shifted calls and the order-1 cases that do nothing.
#include <gtest/gtest.h>

#include <string>

#include "kernels/bidiag_apply_qp.h"
#include "support/guarded.h"
#include "support/lapack_lq_oracle.h"

namespace {

using rstest::GuardedMat;
using rstest::GuardedVec;
using rstest::kEps;
using rstest::Mat;

struct Shape {
  int32_t m, n;
};

TEST(LqBidiagApplyQp, MatchesOrmbr) {
  const Shape shapes[] = {{9, 6}, {6, 9}, {7, 7}, {1, 5}, {5, 1}, {2, 2}, {150, 80}, {80, 150}};
  uint64_t seed = 1;
  for (const auto& s : shapes) {
    const int32_t mn = std::min(s.m, s.n);
    Mat red = rstest::random_matrix(s.m, s.n, seed++);
    std::vector<double> d(static_cast<size_t>(mn)), e(static_cast<size_t>(std::max(mn, 1)));
    std::vector<double> tauq(static_cast<size_t>(mn)), taup(static_cast<size_t>(mn));
    ASSERT_EQ(lqtest::lapack_gebrd(s.m, s.n, red.data(), red.ld, d.data(), e.data(), tauq.data(),
                                   taup.data()),
              0);
    GuardedMat a(red);
    const GuardedMat a_before = a;
    for (char vect : {'Q', 'P'})
      for (char side : {'L', 'R'})
        for (char trans : {'N', 'T'}) {
          SCOPED_TRACE(std::string("vect=") + vect + " side=" + side + " trans=" + trans +
                       " shape=" + std::to_string(s.m) + "x" + std::to_string(s.n));
          // 'Q' is of order m with k = n; 'P' of order n with k = m.
          const int32_t nq = vect == 'Q' ? s.m : s.n;
          const int32_t k = vect == 'Q' ? s.n : s.m;
          const int32_t other = 4;
          const int32_t m = side == 'L' ? nq : other, n = side == 'L' ? other : nq;
          const double* tau = vect == 'Q' ? tauq.data() : taup.data();
          const Mat c0 = rstest::random_matrix(m, n, seed++);
          GuardedMat cm(c0);
          GuardedVec work(static_cast<size_t>(rs::bidiag_apply_qp_work(vect, side, m, n, k)));
          rs::bidiag_apply_qp(vect, side, trans, m, n, k, a.data(), a.ld, tau, cm.data(), cm.ld,
                              work.data());
          EXPECT_TRUE(rstest::same_bits(a, a_before));
          EXPECT_TRUE(cm.guards_intact());
          EXPECT_TRUE(work.guards_intact());

          Mat ref = c0;
          ASSERT_EQ(lqtest::lapack_ormbr(vect, side, trans, m, n, k, a.data(), a.ld, tau,
                                         ref.data(), ref.ld),
                    0);
          EXPECT_LE(lqtest::max_diff(cm, ref, m, n), 16.0 * (nq + 1) * kEps);
          if (nq == 1) {
            EXPECT_TRUE(rstest::same_bits(cm, GuardedMat(c0))) << "order 1: nothing";
          }
        }
  }
}

}  // namespace
