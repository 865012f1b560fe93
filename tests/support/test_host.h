// A reference host bound to the library for the duration of a test, with an
// extension and one solver made through the exports.
#pragma once

#include <memory>

#include "reference_host.h"
#include "rynsolve.h"

namespace rstest {

class BoundHost {
 public:
  BoundHost() { zoextent(host_.services()); }
  ~BoundHost() { zoextent(nullptr); }
  rshost::ReferenceHost& host() { return host_; }

 private:
  rshost::ReferenceHost host_;
};

// Host + extension + solver.
class SolverFixture {
 public:
  SolverFixture();
  ~SolverFixture();
  rshost::ReferenceHost& host() { return bound_.host(); }
  SolverObject* solver() { return solver_; }
  ExtensionObject* extension() { return extension_; }

 private:
  BoundHost bound_;
  ExtensionObject* extension_ = nullptr;
  SolverObject* solver_ = nullptr;
};

}  // namespace rstest
