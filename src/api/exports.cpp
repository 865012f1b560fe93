// The library's four C exports.
#include "api/solver.h"
#include "common/status.h"
#include "runtime/host_services.h"
#include "rynsolve.h"

extern "C" {

RYNSOLVE_API int64_t zoextent(HostServices* services) {
  rs::services_bind(services);
  return rs::kStatusOk;
}

RYNSOLVE_API int64_t zoextver(HostServices* services, uint64_t* first, uint64_t* second) {
  *first = 7;
  *second = 1;
  rs::services_bind(services);
  return rs::kStatusOk;
}

RYNSOLVE_API ExtensionObject* rynsolve(void* /*ignored*/, void* parent) {
  return rs::extension_make(parent);
}

RYNSOLVE_API int64_t zovercn1(void* buffer) {
  rs::build_stamp_copy(buffer);
  return rs::kStatusOk;
}

}  // extern "C"
