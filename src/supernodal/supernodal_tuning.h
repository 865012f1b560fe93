// Tuning constants of the supernodal factorisation, kept in one place.
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace rs {

// Assembly clears a run of more than this many values of a panel row by a
// block fill, shorter runs value by value.
inline constexpr int32_t kSupernodalFillRun = 12;

// The extend-add subtracts a contiguous column group this many values at a
// time, and a group scattered through the column map this many at a time.
inline constexpr int32_t kSupernodalContiguousUnroll = 8;
inline constexpr int32_t kSupernodalScatteredUnroll = 4;

// Solves of panel rows against a diagonal block of at most
// kSupernodalDirectMaxWidth columns, and products of two row sets that
// wide, go to the direct kernels of supernodal_panel_kernels.h instead of
// the BLAS while their flop count stays within the work limit below: the
// BLAS's fixed cost per call (checks, partitioning, packing) outweighs the
// arithmetic of the many small blocks of 2-D and random structures.
inline constexpr int32_t kSupernodalDirectMaxWidth = 48;
inline constexpr int64_t kSupernodalDirectSolveMaxWork = int64_t{1} << 17;
inline constexpr int64_t kSupernodalDirectProductMaxWork = int64_t{1} << 18;

// Tasks that one task makes ready together are pushed onto the own list
// this many under one hold of its lock.
inline constexpr int32_t kSupernodalHandOnBatch = 16;

// Task kinds the worker serves from the shared pool (0 .. 3, in order).
inline constexpr int32_t kSupernodalTaskKinds = 4;

// --- split factor and its helpers -------------------------------------------

// Creation of a split factor: region 1 of its work block is
// (kSplitRegionOneBytesPerColumn * n + kSplitRegionOneBaseBytes) bytes
// rounded down to a multiple of kSplitRegionAlignment, region 2 is
// (kSplitRegionTwoBytesPerUnit * b + kSplitRegionTwoBaseBytes) bytes; a
// total reaching kSplitSizeLimit (2^64) is refused.
inline constexpr uint64_t kSplitRegionOneBytesPerColumn = 104;
inline constexpr uint64_t kSplitRegionOneBaseBytes = 455;
inline constexpr uint64_t kSplitRegionAlignment = 32;
inline constexpr uint64_t kSplitRegionTwoBytesPerUnit = 16;
inline constexpr uint64_t kSplitRegionTwoBaseBytes = 512;
inline constexpr double kSplitSizeLimit = kTwoTo64;
// The companion's pointer into region 1 sits at (24 n + 47) bytes rounded
// down to kSplitRegionAlignment.
inline constexpr uint64_t kSplitRegionPointerBytesPerColumn = 24;
inline constexpr uint64_t kSplitRegionPointerBaseBytes = 47;

// The split log-determinant stops with kStatusLogDetOverflow once its
// running sum reaches the largest double below 2^512
// (1.3407807929942596e154).
inline constexpr double kSplitLogdetOverflow = kLargestBelowTwoTo512;

// The export keeps an entry x of the supernodal part only when
// |x| > kSplitExportDropTolerance (1e-14; a NaN is dropped), and leaves
// kSplitExportFreeEntries free entries after every row of its row part.
inline constexpr double kSplitExportDropTolerance = from_bits(0x3D06849B86A12B9Bull);  // 1e-14
inline constexpr int32_t kSplitExportFreeEntries = 5;

}  // namespace rs
