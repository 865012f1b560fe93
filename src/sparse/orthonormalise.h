// Orthonormalisation of blocks of dense vectors, for the bases of iterative
// sparse eigen and singular value solvers.  Column-major doubles; no
// allocation, no host calls.
#pragma once

#include <cstdint>

namespace rs {

// Orthonormalises columns j0..j1 (inclusive) of V against all columns
// before them by classical Gram-Schmidt with at most kBasisExtendPasses
// projection passes per candidate.  After a pass the norm is estimated as
// sqrt(t^2 - h'h) from the coefficients h and measured again only when the
// estimate falls below kBasisEstimateRatio*t or in the second pass; a
// remainder above kBasisKeepRatio*t is accepted, one at or below
// kBasisDependentRatio*t (or still short after the second pass) is
// dependent and is replaced by n uniform numbers from (-1, 1)
// (random_fill_uniform, advancing seed), at most kBasisRestarts times.
// j0 > j1 does nothing.
//   v:     in, n rows with leading dimension n, the columns before j0
//          already orthonormal; out, columns j0..j1 orthonormalised.
//   seed:  in/out, four 12-bit limbs, most significant first (the last one
//          odd).
//   work:  at least j1 doubles.
// Statuses: kStatusOk; kStatusNoIndependentVector when a column is still
// dependent after kBasisRestarts replacements (the columns before it are
// orthonormal, it holds the last rejected vector, later ones are untouched).
// Flops: about 4*n*j per pass of column j.
int32_t basis_extend_orthonormal(int32_t j0, int32_t j1, double* v, int32_t* seed, int32_t n,
                                 double* work);

// Orthonormalises the p columns of X against the k orthonormal columns of
// Q and against each other, kBasisAgainstPasses projection passes per
// column (first against Q, then against the columns already kept), each
// followed by a normalisation.  A column whose norm after a pass is below
// kBasisDropNorm (an absolute bound) is dropped and the later columns move
// one place to the left.  Returns the number p' <= p of kept columns.
//   x, ldx: in, n rows; out, the kept columns in X(:, 0..p'-1).
//   q:     n by k, leading dimension n.
//   work:  at least max(k, p) doubles.
// Flops: about 12*n*(k + p/2) per kept column.
int32_t basis_orthonormalize_against(int32_t p, double* x, int32_t ldx, int32_t k, const double* q,
                                     int32_t n, double* work);

}  // namespace rs
