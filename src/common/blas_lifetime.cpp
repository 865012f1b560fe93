// Lifetime of the private BLAS's own memory.
//
// BLIS keeps pools of packing buffers from its first call on.  Linked into
// the library, they would outlive a host's dlclose of the library and be
// lost; they are released when the library is unloaded (or the program that
// links the static build ends).  bli_finalize is safe when BLIS was never
// used.
#include "common/blas.h"

#if RYNSOLVE_PRIVATE_BLAS
namespace {

__attribute__((destructor)) void release_private_blas() { bli_finalize(); }

}  // namespace
#endif
