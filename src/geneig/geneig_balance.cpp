// Balancing: permutation search, power-of-two scaling sweeps, and the
// transformation of the eigenvectors back.
#include "geneig/geneig_balance.h"

#include <algorithm>
#include <cmath>

#include "common/blas.h"
#include "common/dense_view.h"
#include "geneig/geneig_tuning.h"

namespace rs {

namespace {

// Exchanges rows and columns i and j of the permutation search: columns over
// rows 0..rows-1, rows over columns from..n-1.
void exchange(DenseMatrix a, int32_t n, int32_t i, int32_t j, int32_t rows, int32_t from) {
  // swap A(0:rows-1, i) and A(0:rows-1, j)
  blas::dswap(rows, a.at(0, i), 1, a.at(0, j), 1);
  // swap A(i, from:n-1) and A(j, from:n-1)
  blas::dswap(n - from, a.at(i, from), a.ld, a.at(j, from), a.ld);
}

// Row i isolates an eigenvalue when A(i, j) = 0 for every j in [0, l], j != i.
bool row_isolated(DenseMatrix a, int32_t i, int32_t l) {
  for (int32_t j = 0; j <= l; ++j) {
    if (j != i && !(a(i, j) == 0.0)) return false;
  }
  return true;
}

// Column j isolates an eigenvalue when A(i, j) = 0 for every i in [k, l], i != j.
bool column_isolated(DenseMatrix a, int32_t j, int32_t k, int32_t l) {
  for (int32_t i = k; i <= l; ++i) {
    if (i != j && !(a(i, j) == 0.0)) return false;
  }
  return true;
}

}  // namespace

void geneig_balance(int32_t n, double* a_data, int32_t lda, double* record, int32_t* ilo,
                    int32_t* ihi) {
  const DenseMatrix a{a_data, lda};
  int32_t l = n - 1;
  int32_t k = 0;
  if (n <= 0) {
    *ilo = 0;
    *ihi = 0;
    return;
  }

  // Row passes, bottom up, repeated while one isolates a row.
  bool found = true;
  while (found && l >= 0) {
    found = false;
    for (int32_t i = l; i >= 0; --i) {
      if (!row_isolated(a, i, l)) continue;
      record[l] = static_cast<double>(i);
      if (i != l) exchange(a, n, i, l, l + 1, 0);
      found = true;
      --l;
      if (l < 0) break;
    }
  }
  if (l < 0) {
    *ilo = 0;
    *ihi = 0;
    return;
  }

  // Column passes, top down, repeated while one isolates a column.
  found = true;
  while (found) {
    found = false;
    for (int32_t j = k; j <= l; ++j) {
      if (!column_isolated(a, j, k, l)) continue;
      record[k] = static_cast<double>(j);
      if (j != k) exchange(a, n, j, k, l + 1, k);
      found = true;
      ++k;
    }
  }

  for (int32_t i = k; i <= l; ++i) record[i] = 1.0;
  *ilo = k;
  *ihi = l + 1;

  // Scaling sweeps over the active block.
  const int32_t len = l - k + 1;
  bool scaled = true;
  while (scaled) {
    scaled = false;
    for (int32_t i = k; i <= l; ++i) {
      // c := ||A(k:l, i)||, r := ||A(i, k:l)||
      double c = blas::dnrm2(len, a.at(k, i), 1);
      double r = blas::dnrm2(len, a.at(i, k), lda);
      if (c == 0.0 || r == 0.0) continue;
      // Largest magnitudes of column i over rows 0..l and of row i over
      // columns k..n-1.
      double ca = std::fabs(a(blas::idamax(l + 1, a.at(0, i), 1) - 1, i));
      double ra = std::fabs(a(i, k + blas::idamax(n - k, a.at(i, k), lda) - 1));
      const double s = c + r;
      double f = 1.0;
      double g = r / 2.0;
      while (g > c) {
        if (std::max({c, f, ca}) >= kGeneigBigNum || std::min(r, ra) <= kGeneigSafeMin) break;
        f *= 2.0;
        c *= 2.0;
        ca *= 2.0;
        r /= 2.0;
        g /= 2.0;
        ra /= 2.0;
      }
      g = c / 2.0;
      while (g >= r) {
        if (std::max(r, ra) >= kGeneigBigNum || std::min({f, c, g, ca}) <= kGeneigUlp) break;
        f /= 2.0;
        c /= 2.0;
        g /= 2.0;
        ca /= 2.0;
        r *= 2.0;
        ra *= 2.0;
      }
      if (!(c + r < kGeneigBalanceAccept * s)) continue;
      record[i] *= f;
      // A(i, k:n-1) := A(i, k:n-1) / f
      blas::dscal(n - k, 1.0 / f, a.at(i, k), lda);
      // A(0:l, i) := f * A(0:l, i)
      blas::dscal(l + 1, f, a.at(0, i), 1);
      scaled = true;
    }
  }
}

void geneig_balance_undo(int32_t n, int32_t ilo, int32_t ihi, const double* record, double* vr) {
  const DenseMatrix v{vr, n};
  for (int32_t i = ilo; i < ihi; ++i) {
    // VR(i, :) := record(i) * VR(i, :)
    if (record[i] != 1.0) blas::dscal(n, record[i], v.at(i, 0), n);
  }
  auto undo_exchange = [&](int32_t i) {
    const int32_t k = static_cast<int32_t>(record[i]);
    // swap VR(i, :) and VR(k, :)
    if (k != i) blas::dswap(n, v.at(i, 0), n, v.at(k, 0), n);
  };
  for (int32_t i = ilo - 1; i >= 0; --i) undo_exchange(i);
  for (int32_t i = ihi; i < n; ++i) undo_exchange(i);
}

}  // namespace rs
