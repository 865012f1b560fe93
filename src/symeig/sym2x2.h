// Closed-form eigen-decomposition of a symmetric 2 by 2 matrix [[a, b], [b, c]].
#pragma once

namespace rs {

// Eigenvalues: *rt1 of larger magnitude, *rt2 the other, with
// rt2 = (acmx/rt1)*acmn - (b/rt1)*b so that it keeps full relative
// accuracy (acmx, acmn: a and c ordered by magnitude).  Flops: about 15 and
// one square root.
void symeig_2x2_values(double a, double b, double c, double* rt1, double* rt2);

// Eigenvalues as above and the unit right eigenvector (cs1, sn1) of rt1:
// [cs1 sn1; -sn1 cs1] * [[a, b], [b, c]] * [cs1 -sn1; sn1 cs1] = diag(rt1, rt2).
// The sign of the vector follows the sign of rt1 against the sign of a - c.
// Flops: about 25 and two square roots.
void symeig_2x2_vectors(double a, double b, double c, double* rt1, double* rt2, double* cs1,
                        double* sn1);

}  // namespace rs
