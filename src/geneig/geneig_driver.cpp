// General eigen driver: screening and scaling, balancing and scaling
// again, Hessenberg reduction, Schur form, eigenvectors, undoing of the
// balancing, normalisation.
#include "geneig/geneig_driver.h"

#include "common/blas.h"
#include "common/dense_view.h"
#include "common/status.h"
#include "geneig/geneig_balance.h"
#include "geneig/geneig_hessenberg.h"
#include "geneig/geneig_input_scaling.h"
#include "geneig/geneig_right_vectors.h"
#include "geneig/geneig_schur_double_shift.h"
#include "geneig/geneig_schur_multishift.h"
#include "geneig/geneig_standardize.h"
#include "geneig/geneig_tuning.h"
#include "kernels/dense_helpers.h"
#include "kernels/qr_generate_q.h"

namespace rs {

namespace {

// Q of the Hessenberg reduction in VR: the reflectors shifted one column to
// the right, unit columns outside the active block, then the explicit Q.
void build_hessenberg_q(int32_t n, int32_t ilo, int32_t ihi, DenseMatrix a, DenseMatrix vr,
                        const double* tau, double* work) {
  matrix_copy_lower(n, a.data, a.ld, vr.data, vr.ld);
  for (int32_t j = ihi - 1; j >= ilo + 1; --j) {
    for (int32_t i = 0; i < j; ++i) vr(i, j) = 0.0;
    for (int32_t i = j + 1; i < ihi; ++i) vr(i, j) = vr(i, j - 1);
    for (int32_t i = ihi; i < n; ++i) vr(i, j) = 0.0;
  }
  auto unit_column = [&](int32_t j) {
    for (int32_t i = 0; i < n; ++i) vr(i, j) = 0.0;
    vr(j, j) = 1.0;
  };
  for (int32_t j = 0; j <= ilo && j < n; ++j) unit_column(j);
  for (int32_t j = ihi; j < n; ++j) unit_column(j);
  const int32_t nh = ihi - ilo - 1;
  qr_generate_q(nh, nh, nh, vr.at(ilo + 1, ilo + 1), vr.ld, tau + ilo, work);
}

// Unit norm for every vector; a pair is rotated so that its component of
// largest modulus is real and positive.
void normalise_vectors(int32_t n, const double* wi, DenseMatrix vr) {
  int32_t j = 0;
  while (j < n) {
    if (wi[j] == 0.0) {
      // VR(:, j) := VR(:, j) / ||VR(:, j)||
      const double nrm = blas::dnrm2(n, vr.at(0, j), 1);
      blas::dscal(n, 1.0 / nrm, vr.at(0, j), 1);
      j += 1;
      continue;
    }
    // VR(:, j:j+1) := VR(:, j:j+1) / ||VR(:, j:j+1)||_F (adjacent columns)
    const double nrm = blas::dnrm2(2 * n, vr.at(0, j), 1);
    blas::dscal(2 * n, 1.0 / nrm, vr.at(0, j), 1);
    int32_t k = 0;
    double best = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      const double m = vr(i, j) * vr(i, j) + vr(i, j + 1) * vr(i, j + 1);
      if (m > best) {
        best = m;
        k = i;
      }
    }
    double c = 1.0, sn = 0.0;
    geneig_rotation(vr(k, j), vr(k, j + 1), &c, &sn);
    // (x, y) := (c x + sn y, c y - sn x) on columns j, j+1
    blas::drot(n, vr.at(0, j), 1, vr.at(0, j + 1), 1, c, sn);
    vr(k, j + 1) = 0.0;
    j += 2;
  }
}

}  // namespace

int64_t geneig_driver_work(char job, int32_t n) {
  constexpr int64_t kPanel = kGeneigHessenbergBlockLarge;
  const int64_t per_row = job == 'V' ? 2 * int64_t{kGeneigVectorBlock} : kPanel;
  return (2 + per_row) * n + kPanel * kPanel;
}

int32_t geneig_driver_scaled(char job, int32_t n, double* a_data, int32_t lda, double* wr,
                             double* wi, double* vr_data, double* work, int32_t* exponent) {
  *exponent = 0;
  if (n <= 0) return kStatusOk;
  const bool vectors = job == 'V';
  const DenseMatrix a{a_data, lda};
  const DenseMatrix vr{vr_data, n};

  // NaN or infinity: no iteration can converge; nothing is written.
  int32_t e = 0;
  if (!geneig_scale_exponent(n, a_data, lda, &e)) return kStatusNonFiniteInput;
  matrix_scale_power_of_two(n, n, a_data, lda, e);

  double* const record = work;
  double* const tau = work + n;
  int32_t ilo = 0, ihi = 0;
  geneig_balance(n, a_data, lda, record, &ilo, &ihi);
  // Balancing can move the largest magnitude far from [1/4, 1): a few huge
  // entries among ordinary ones are spread over their rows and columns, a
  // badly scaled similarity is undone, and the balanced matrix may be
  // smaller than the scaled one by hundreds of orders of magnitude.  The
  // stages after it keep absolute floors (the pivot floor of the
  // eigenvector solves above all) that are right only for a matrix of
  // moderate norm, so the balanced matrix is scaled again the same way.
  int32_t rescale = 0;
  geneig_scale_exponent(n, a_data, lda, &rescale);
  matrix_scale_power_of_two(n, n, a_data, lda, rescale);
  *exponent = e + rescale;
  geneig_hessenberg_reduce(n, ilo, ihi, a_data, lda, tau, work + 2 * static_cast<int64_t>(n));
  for (int32_t i = 0; i < ilo; ++i) {
    wr[i] = a(i, i);
    wi[i] = 0.0;
  }
  for (int32_t i = ihi; i < n; ++i) {
    wr[i] = a(i, i);
    wi[i] = 0.0;
  }

  if (vectors) build_hessenberg_q(n, ilo, ihi, a, vr, tau, work + 2 * static_cast<int64_t>(n));

  // Schur form of the active block.
  if (ihi - 1 == ilo) {
    wr[ilo] = a(ilo, ilo);
    wi[ilo] = 0.0;
  } else if (ihi - 1 > ilo) {
    // The Schur routine is chosen by the full order, not the active block.
    const int32_t crossover = vectors ? kGeneigMultishiftFromVectors : kGeneigMultishiftFromValues;
    int32_t info = 0;
    if (n >= crossover) {
      geneig_schur_multishift(vectors ? 1 : 0, n, ilo, ihi, a_data, lda, wr, wi,
                              vectors ? vr_data : nullptr, n, work + n, &info);
    } else {
      geneig_clear_bulge_positions(ilo, ihi, a_data, lda);
      geneig_schur_double_shift(vectors ? 1 : 0, n, ilo, ihi, a_data, lda, wr, wi, 0,
                                vectors ? vr_data : nullptr, n, &info);
    }
    if (info > 0) return kStatusNoConvergence;
  }
  if (!vectors) return kStatusOk;

  geneig_right_vectors(n, n, a_data, lda, 1, vr_data, work + n);
  geneig_balance_undo(n, ilo, ihi, record, vr_data);
  normalise_vectors(n, wi, vr);
  return kStatusOk;
}

int32_t geneig_driver(char job, int32_t n, double* a, int32_t lda, double* wr, double* wi,
                      double* vr, double* work) {
  int32_t e = 0;
  const int32_t status = geneig_driver_scaled(job, n, a, lda, wr, wi, vr, work, &e);
  if (status == kStatusOk) geneig_scale_values(n, wr, wi, -e);
  return status;
}

}  // namespace rs
