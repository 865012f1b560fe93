/*
 * Makes the extension and then its solver for a test, aborting when either fails, and releases
 * them in reverse order while the host is still bound.
 */
#include "support/test_host.h"

#include <cstdlib>

namespace rstest {

SolverFixture::SolverFixture() {
  extension_ = rynsolve(nullptr, nullptr);
  if (extension_ == nullptr) std::abort();
  solver_ = extension_->solver_create(extension_);
  if (solver_ == nullptr) std::abort();
}

SolverFixture::~SolverFixture() {
  extension_->solver_destroy(extension_, solver_);
  extension_->extension_release(extension_);
}

}  // namespace rstest
