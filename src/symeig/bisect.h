// Selected eigenvalues of a symmetric tridiagonal matrix by bisection on
// Sturm counts: the interval kernel and the selection routine built on it.
#pragma once

#include <cstdint>

namespace rs {

// symeig_bisect_intervals: counts eigenvalues below interval ends, or
// refines a set of intervals by bisection.  The Sturm count N(x) is the
// number of non-positive pivots of t(0) = d(0) - x,
// t(j) = (d(j) - x) - e2(j-1)/t(j-1), with small pivots pushed to -pivmin
// (job 1: |t| < pivmin; jobs 2 and 3: t <= pivmin counts and is then capped
// at -pivmin; a NaN pivot does not count there).
//   ijob:  1: nab := N(ab) at both ends of each interval; mout := the sum
//          of the count differences (0 when minp < 1); info := 0.  nval and
//          c are not used (may be null), nitmax is not read.
//          2: bisection at the midpoints until each interval holds the
//          eigenvalues of one count or is narrower than
//          max(kSafeTiny, pivmin, kMachineEpsilon*max|end|); intervals are
//          split into new slots while fewer than mmax are in use (info :=
//          mmax + 1 and an immediate return, mout not written, when a split
//          finds no slot).
//          3: bisection from the caller's c until each interval's ends
//          bracket the point where N reaches nval, or it is that narrow.
//          Any other value does nothing.
//   nitmax: jobs 2 and 3: at most this many passes.
//   d, e2: T of order n: the diagonal (n) and the squared sub-diagonal
//          (n - 1).
//   mmax:  the capacity of the interval set; intervals 0..minp-1 are in use
//          on entry.
//   abstol, reltol: accepted and not read; the fixed tolerances above are
//          used.
//   ab:    2*mmax doubles, interval j as (ab(2j), ab(2j+1)).
//   nab:   2*mmax int32, the counts at its two ends.
//   c:     mmax doubles, its next bisection point.
//   nval:  mmax int32, job 3: its target count.
//   mout, info: out; jobs 2 and 3 move converged intervals to the front
//          (with their nval in job 3) and set info := the number of
//          intervals not converged, mout := the number in use.
// No workspace, no status.
// Flops: about 4n per count, times the intervals in use, per pass.
void symeig_bisect_intervals(int32_t ijob, int32_t nitmax, int32_t n, int32_t mmax, int32_t minp,
                             double abstol, double reltol, double pivmin, const double* d,
                             const double* e2, int32_t* nval, double* ab, double* c, int32_t* mout,
                             int32_t* nab, int32_t* info);

// symeig_bisect_values: the selected eigenvalues of T (d, e of orders n and
// n - 1, read only) with the block each belongs to.
//
//   range: 'I': eigenvalues il..iu (1-based, ascending); any other letter:
//          those in (vl, vu] ('V' is only told apart when n = 1).  When
//          iu - il + 1 = n all n eigenvalues are computed, whatever range.
//   order: 'E': w ascending over the whole matrix; any other letter: grouped by
//          block in block order, ascending within a block.
//   n:     order, at least 1 (n < 1 returns kStatusOk with m = nsplit = 0).
//   m:     out: eigenvalues returned in w(0..m-1), block numbers (0-based) in
//          iblock(0..m-1); w and iblock must hold n entries, since every
//          eigenvalue inside the bracketing interval is written before the
//          extra ones of an index range are discarded.
//   nsplit: out: blocks; isplit(0..nsplit-1) one past each block's last row.
// T splits after row j when e(j)^2 < kSafeTiny + kBisectSplitFactor*|d(j)*d(j+1)|.
//
// Workspace: work 4n doubles (squared sub-diagonal in work(0..n-2), 0 at a
// split, then the kernel's ab and c from work(n)); iwork max(2n, 6) int32
// (the kernel's nab, and for range 'I' its nval in iwork(4..5)).
// Statuses: kStatusOk; kStatusBisectRange when the counts of the index
// interval are out of range (m not written) or when the extra eigenvalues of
// an index range are not found in the boundary intervals (m = the number
// kept, 0 when none was found); kStatusBisectNoConvergence when a block's
// bisection does not converge (m = the number stored for earlier blocks).
// Flops: about 4n per Sturm count; a block of size k costs its count times
// about log2(width/pivmin) passes per eigenvalue.
int32_t symeig_bisect_values(char range, char order, int32_t n, double vl, double vu, int32_t il,
                             int32_t iu, const double* d, const double* e, int32_t* m,
                             int32_t* nsplit, double* w, int32_t* iblock, int32_t* isplit,
                             double* work, int32_t* iwork);

}  // namespace rs
