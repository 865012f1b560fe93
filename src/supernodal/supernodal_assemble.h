// Assembly of a supernodal factor: its panels zeroed and the input matrix
// scattered into them.
#pragma once

#include <cstdint>

#include "supernodal/supernodal_factor.h"

namespace rs {

// supernodal_assemble_range: for each supernode s of [job->first_supernode,
// job->end_supernode): zeroes the lower triangle of every panel's diagonal
// block and every row below it (the strictly upper part of a diagonal block
// is not written), maps the external rows of s through job->row_map
// (row_map[global row] = local row, n entries), and stores (does not add)
// each entry of the columns of s from the second matrix of job->matrix at
// its local row and column.
//   job: the supernode range, the factor, the input record and the row map.
// A thread function: handed to thread creation, the thread team, or called
// directly.  Workspace: the job's row map of n int32.  Statuses: always
// kStatusOk.
int32_t supernodal_assemble_range(SupernodalAssemblyTask* job);

// Thread entry: the same with the job as an untyped argument.
int32_t supernodal_assemble_entry(void* job);

// Supernodes [*first, *end) of assembly job i of jobs (T - 1 of them) over a
// factor of order n with S supernodes: per = n/jobs + 1 columns a job,
// starting at the supernode owning column i*per.  A job whose first column
// lies at or beyond n is empty (first = end = S), so the jobs cover every
// supernode exactly once even when n is small against the job count.
void supernodal_assembly_partition(const SupernodalFactor* factor, int32_t jobs, int32_t i,
                                   int32_t* first, int32_t* end);

}  // namespace rs
