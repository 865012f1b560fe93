// The extension object and the creation and destruction of solvers.
#include <cstring>

#include "api/op_eigen.h"
#include "api/solver.h"
#include "common/status.h"
#include "runtime/host_services.h"

namespace rs {

int64_t extension_version_interface(ExtensionObject*, uint64_t* a, uint64_t* b, uint64_t* c) {
  *a = 7;
  *b = 1;
  *c = 1;
  return kStatusOk;
}

int64_t extension_version_object(ExtensionObject*, uint64_t* a, uint64_t* b, uint64_t* c) {
  *a = 1;
  *b = 0;
  *c = 0;
  return kStatusOk;
}

ExtensionObject* extension_make(void* parent) {
  // Without a bound services table there is nothing to allocate from.
  if (services_bound() == nullptr) return nullptr;
  HostPool* pool = make_pool(parent, kExtensionPoolName);
  if (pool == nullptr) return nullptr;
  auto* x = static_cast<ExtensionObject*>(pool_allocate(pool, sizeof(ExtensionObject), true));
  if (x == nullptr) {
    pool_destroy(pool);
    return nullptr;
  }
  x->pool = pool;
  x->parent = parent;
  x->extension_version_interface = &extension_version_interface;
  x->extension_version_object = &extension_version_object;
  x->extension_release = &extension_release;
  x->magic = RYNSOLVE_EXTENSION_MAGIC;
  x->solver_create = &solver_create;
  x->solver_destroy = &solver_destroy;
  return x;
}

int64_t extension_release(ExtensionObject* extension) {
  // The pool holds the object itself and every solver and options block.
  pool_destroy(extension->pool);
  return kStatusOk;
}

// The solver block and its options come from the extension's pool, while the solver's own pool is
// separate and supplies the working arrays of the operations.
SolverObject* solver_create(ExtensionObject* extension) {
  HostPool* pool = make_pool(nullptr, kSolverPoolName);
  if (pool == nullptr) return nullptr;
  auto* s = static_cast<SolverObject*>(pool_allocate(extension->pool, sizeof(SolverObject), true));
  if (s == nullptr) {
    pool_destroy(pool);
    return nullptr;
  }
  s->log = open_log(kSolverLogName, kSolverLogNameLength);
  if (s->log == nullptr) {
    pool_destroy(pool);
    return nullptr;  // the solver block stays in the extension pool
  }
  // op_eigen reads byte 0 of this block on each call to choose between the symmetric and the
  // general method.
  s->options = static_cast<uint8_t*>(pool_allocate(extension->pool, kOptionsBlockBytes, true));
  if (s->options == nullptr) {
    pool_destroy(pool);
    return nullptr;
  }
  // The remaining fields are filled only once every acquisition has succeeded, so the host
  // receives either a complete solver or null.
  s->pool = pool;
  s->parent = extension->parent;
  s->op_cholesky = &op_cholesky;
  s->op_eigen = &op_eigen;
  s->op_spd_inverse = &op_spd_inverse;
  s->op_svd = &op_svd;
  s->op_spd_inverse_checked = &op_spd_inverse_checked;
  s->op_qr = &op_qr;
  return s;
}

int64_t solver_destroy(ExtensionObject* extension, SolverObject* solver) {
  if (solver == nullptr) return kStatusOk;
  pool_destroy(solver->pool);
  pool_free(extension->pool, solver->options);
  pool_free(extension->pool, solver);
  return kStatusOk;
}

}  // namespace rs
