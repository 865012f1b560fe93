// Closed-form singular values (and singular vectors) of a 2 by 2 upper
// triangular matrix [[f, g], [0, h]].
#pragma once

namespace rs {

// Singular values only: *ssmin <= *ssmax, both >= 0, accurate to a few ulps
// relative to themselves even when they differ by many orders of magnitude.
// No overflow unless ssmax itself overflows.  No workspace.
void svd_2x2_values(double f, double g, double h, double* ssmin, double* ssmax);

// Signed singular values with the rotations that produce them:
//   [[csl, snl], [-snl, csl]] * [[f, g], [0, h]] * [[csr, -snr], [snr, csr]]
//     = diag(ssmax, ssmin),
// |ssmax| >= |ssmin|.  The signs of ssmax and ssmin follow from those of
// the rotations and of f, g, h (the sign of x is +1 for x >= 0, -0
// included).  No workspace.
void svd_2x2_decompose(double f, double g, double h, double* ssmin, double* ssmax, double* snr,
                       double* csr, double* snl, double* csl);

}  // namespace rs
