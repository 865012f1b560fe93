// Operation slots whose drivers are not part of the library yet: each
// returns -1 without touching the host's arrays.
#include "api/solver.h"
#include "common/status.h"

namespace rs {

int32_t op_svd(SolverObject*, const double*, SvdRequest*) { return kStatusRejected; }

}  // namespace rs
