// Extension and solver objects, and the six operation slots.
#pragma once

#include <cstdint>

#include "rynsolve.h"

namespace rs {

// Pool and log names the host sees.
inline constexpr char kExtensionPoolName[] = "rynSolver ext pool";
inline constexpr char kSolverPoolName[] = "rynSolver pool";
inline constexpr char16_t kSolverLogName[] = u"rynSolver log";
inline constexpr int64_t kSolverLogNameLength = 13;
inline constexpr int64_t kOptionsBlockBytes = 32;

ExtensionObject* extension_make(void* parent);
int64_t extension_release(ExtensionObject* extension);
SolverObject* solver_create(ExtensionObject* extension);
int64_t solver_destroy(ExtensionObject* extension, SolverObject* solver);
int64_t extension_version_interface(ExtensionObject*, uint64_t* a, uint64_t* b, uint64_t* c);
int64_t extension_version_object(ExtensionObject*, uint64_t* a, uint64_t* b, uint64_t* c);

// Copies the build-stamp record into buffer (RYNSOLVE_BUILD_STAMP_BYTES bytes).
void build_stamp_copy(void* buffer);

// Operation slots (see the public header for their contracts; op_eigen is
// declared with its two methods in api/op_eigen.h).
int32_t op_cholesky(SolverObject* solver, double* a, int32_t n);
int32_t op_spd_inverse(SolverObject* solver, double* a, int32_t n);
int32_t op_svd(SolverObject* solver, const double* a, SvdRequest* request);
int32_t op_spd_inverse_checked(SolverObject* solver, double* a, int32_t n);
int32_t op_qr(SolverObject* solver, const double* a, QrRequest* request);

}  // namespace rs
