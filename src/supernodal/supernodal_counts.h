// Check of a laid-out supernodal factor's dependency counts against its
// structure.
#pragma once

#include <cstdint>

#include "supernodal/supernodal_factor.h"

namespace rs {

// supernodal_counts_check: builds the dependency count of every block that
// the factor's structure implies (the three rules of supernodal_factor.h;
// the extend-add pieces by the same walk as supernodal_task_scatter_update)
// and compares them with the initial counts; then checks that the initial
// tasks list, once each, exactly the supernodes whose block (0, 0) starts
// at 0.
//   factor: a factor laid out as supernodal_factor.h states, with no run
//           alive.  The implied counts are built in its working counters
//           (block_counters), which every run overwrites from the initial
//           ones; nothing else is written.
// Returns true when everything agrees; false on the first difference, and
// also when an update target is missing from the row list of the supernode
// owning it (the walk searches within each row list and never leaves it).
// Work: the index walk of every extend-add of a run, once per source
// supernode rather than once per panel, without the arithmetic; plus one
// pass over the block counts.
bool supernodal_counts_check(SupernodalFactor* factor);

}  // namespace rs
