// Every built operation called from several host threads at once, each
// thread on a solver of its own, with sizes on both sides of the block-size
// and leaf-size crossovers: every result equals, bit for bit, the same call
// made alone before the threads start.  The library's BLAS is called from
// all threads at once here, so a BLAS that is not safe for concurrent calls
// shows up as wrong results with status 0.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "geneig/geneig_tuning.h"
#include "reference_host.h"
#include "rynsolve.h"
#include "support/matrices.h"
#include "support/test_host.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::chrono::milliseconds kOverlap{1500};
#else
constexpr std::chrono::milliseconds kOverlap{3000};
#endif
constexpr int kThreads = 4;

enum class Op {
  kCholesky,
  kInverse,
  kInverseChecked,
  kEigenVectors,
  kEigenValues,
  kGeneralVectors,
  kGeneralValues,
  kSvd,
  kQr
};

const char* op_name(Op op) {
  switch (op) {
    case Op::kCholesky:
      return "cholesky";
    case Op::kInverse:
      return "spd_inverse";
    case Op::kInverseChecked:
      return "spd_inverse_checked";
    case Op::kEigenVectors:
      return "eigen_vectors";
    case Op::kEigenValues:
      return "eigen_values";
    case Op::kGeneralVectors:
      return "general_eigen_vectors";
    case Op::kGeneralValues:
      return "general_eigen_values";
    case Op::kSvd:
      return "svd";
    case Op::kQr:
      return "qr";
  }
  return "?";
}

struct Case {
  Op op;
  int32_t m, n;                             // m used by QR and the SVD only
  std::vector<double> input;                // row-major
  std::vector<double> ref_a, ref_b, ref_s;  // results of the call made alone
  int32_t ref_status = -1;
};

// Symmetric positive definite, row-major (symmetric: either reading).
std::vector<double> spd_input(int32_t n, uint64_t seed) {
  return rstest::random_spd_rowmajor(n, seed);
}

std::vector<double> general_input(int32_t m, int32_t n, uint64_t seed) {
  const rstest::Mat a = rstest::random_matrix(m, n, seed);
  std::vector<double> r(static_cast<size_t>(m) * n);
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < n; ++j) r[static_cast<size_t>(i) * n + j] = a(i, j);
  return r;
}

// One call of the case's operation on the solver; the outputs in a and b
// (and c for the SVD's singular values).  The solver's option byte 0
// selects the eigen operation's method: 1 symmetric, 0 general.
int32_t call(SolverObject* s, const Case& c, std::vector<double>* a, std::vector<double>* b,
             std::vector<double>* sv) {
  const size_t nn = static_cast<size_t>(c.n) * c.n;
  b->clear();
  sv->clear();
  s->options[0] = c.op == Op::kGeneralVectors || c.op == Op::kGeneralValues ? 0 : 1;
  switch (c.op) {
    case Op::kCholesky:
      *a = c.input;
      return s->op_cholesky(s, a->data(), c.n);
    case Op::kInverse:
      *a = c.input;
      return s->op_spd_inverse(s, a->data(), c.n);
    case Op::kInverseChecked:
      *a = c.input;
      return s->op_spd_inverse_checked(s, a->data(), c.n);
    case Op::kEigenVectors:
      // The input goes in through the vectors array.
      a->assign(static_cast<size_t>(c.n), 0.0);
      *b = c.input;
      {
        std::vector<double> scratch(nn, 0.0);
        return s->op_eigen(s, scratch.data(), c.n, a->data(), b->data());
      }
    case Op::kEigenValues:
      a->assign(static_cast<size_t>(c.n), 0.0);
      *b = c.input;
      return s->op_eigen(s, b->data(), c.n, a->data(), nullptr);
    case Op::kGeneralVectors:
    case Op::kGeneralValues: {
      // Values as (real, imaginary) pairs; A is only read.
      a->assign(2 * static_cast<size_t>(c.n), 0.0);
      std::vector<double> in = c.input;
      if (c.op == Op::kGeneralValues) return s->op_eigen(s, in.data(), c.n, a->data(), nullptr);
      b->assign(nn, 0.0);
      return s->op_eigen(s, in.data(), c.n, a->data(), b->data());
    }
    case Op::kSvd: {
      a->assign(static_cast<size_t>(c.m) * c.m, 0.0);
      b->assign(nn, 0.0);
      sv->assign(static_cast<size_t>(c.m < c.n ? c.m : c.n), 0.0);
      SvdRequest req{c.m, c.n, a->data(), b->data(), sv->data()};
      return s->op_svd(s, c.input.data(), &req);
    }
    case Op::kQr: {
      a->assign(static_cast<size_t>(c.m) * c.m, 0.0);
      b->assign(nn, 0.0);
      QrRequest req{c.m, c.n, a->data(), b->data()};
      return s->op_qr(s, c.input.data(), &req);
    }
  }
  return -1;
}

bool same_bits(const std::vector<double>& x, const std::vector<double>& y) {
  return x.size() == y.size() &&
         (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

std::vector<Case> make_cases() {
  std::vector<Case> cases;
  uint64_t seed = 900;
  auto add = [&](Op op, int32_t m, int32_t n) {
    Case c{op, m, n, {}, {}, {}, {}, -1};
    const bool general =
        op == Op::kQr || op == Op::kSvd || op == Op::kGeneralVectors || op == Op::kGeneralValues;
    c.input = general ? general_input(m, n, seed++) : spd_input(n, seed++);
    cases.push_back(std::move(c));
  };
  // Around the recursive Cholesky base and the triangular kernels' block.
  for (int32_t n : {95, 97, 193}) add(Op::kCholesky, n, n);
  for (int32_t n : {95, 97, 200}) add(Op::kInverse, n, n);
  for (int32_t n : {96, 150}) add(Op::kInverseChecked, n, n);
  // Around the tridiagonal leaf size and the reduction's block.
  for (int32_t n : {24, 26, 33, 120}) add(Op::kEigenVectors, n, n);
  for (int32_t n : {26, 31, 120}) add(Op::kEigenValues, n, n);
  // Around the QR blocks (factor 32, apply 64, generate 16), tall and square.
  for (auto [m, n] :
       {std::pair{33, 31}, std::pair{65, 64}, std::pair{140, 97}, std::pair{200, 200}})
    add(Op::kQr, m, n);
  // The general eigen operation, small and on both sides of the multishift
  // crossovers (kGeneigMultishiftFromVectors, kGeneigMultishiftFromValues).
  for (int32_t n :
       {12, 40, rs::kGeneigMultishiftFromVectors - 5, rs::kGeneigMultishiftFromVectors + 5})
    add(Op::kGeneralVectors, n, n);
  for (int32_t n : {30, rs::kGeneigMultishiftFromValues + 5}) add(Op::kGeneralValues, n, n);
  // The SVD: square, tall on both sides of the elongation ratio at which a
  // QR comes first, and wide.
  for (auto [m, n] : {std::pair{40, 40}, std::pair{70, 40}, std::pair{80, 40}, std::pair{30, 60},
                      std::pair{120, 100}})
    add(Op::kSvd, m, n);
  return cases;
}

TEST(OperationsThreaded, ConcurrentCallsMatchCallsMadeAlone) {
  rstest::BoundHost bound;
  ExtensionObject* ext = rynsolve(nullptr, nullptr);
  ASSERT_NE(ext, nullptr);
  std::vector<SolverObject*> solvers;
  for (int t = 0; t < kThreads; ++t) {
    solvers.push_back(ext->solver_create(ext));
    ASSERT_NE(solvers.back(), nullptr);
  }

  std::vector<Case> cases = make_cases();
  for (Case& c : cases) {
    c.ref_status = call(solvers[0], c, &c.ref_a, &c.ref_b, &c.ref_s);
    ASSERT_EQ(c.ref_status, 0) << op_name(c.op) << " n " << c.n;
  }

  const int ncases = static_cast<int>(cases.size());
  std::atomic<int> ready{0};
  std::atomic<int64_t> calls{0}, wrong{0};
  std::vector<std::string> first_wrong(kThreads);
  std::vector<int64_t> rounds(kThreads, 0);
  auto worker = [&](int t) {
    SolverObject* s = solvers[static_cast<size_t>(t)];
    std::vector<double> a, b, sv;
    ready.fetch_add(1);
    while (ready.load() < kThreads) std::this_thread::yield();
    const auto end = std::chrono::steady_clock::now() + kOverlap;
    // Each thread walks the cases from its own starting point, so that
    // different operations and sizes overlap.
    int i = (t * ncases) / kThreads;
    int done = 0;
    while (done < ncases || std::chrono::steady_clock::now() < end) {
      const Case& c = cases[static_cast<size_t>(i)];
      const int32_t status = call(s, c, &a, &b, &sv);
      calls.fetch_add(1);
      if (status != c.ref_status || !same_bits(a, c.ref_a) || !same_bits(b, c.ref_b) ||
          !same_bits(sv, c.ref_s)) {
        if (wrong.fetch_add(1) == 0 || first_wrong[static_cast<size_t>(t)].empty())
          first_wrong[static_cast<size_t>(t)] = std::string(op_name(c.op)) + " m " +
                                                std::to_string(c.m) + " n " + std::to_string(c.n) +
                                                " status " + std::to_string(status);
      }
      i = (i + 1) % ncases;
      if (++done % ncases == 0) ++rounds[static_cast<size_t>(t)];
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (auto& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_GE(rounds[static_cast<size_t>(t)], 1) << "thread " << t;
    EXPECT_TRUE(first_wrong[static_cast<size_t>(t)].empty())
        << "thread " << t << ": first differing result: " << first_wrong[static_cast<size_t>(t)];
  }
  EXPECT_EQ(wrong.load(), 0) << "of " << calls.load() << " calls";
  RecordProperty("calls", std::to_string(calls.load()));

  for (SolverObject* s : solvers) ext->solver_destroy(ext, s);
  ext->extension_release(ext);
}

}  // namespace
