// Exports, extension and solver objects.
#include <gtest/gtest.h>

#include <cstring>

#include "reference_host.h"
#include "rynsolve.h"
#include "support/test_host.h"

namespace {

using rshost::Service;
using rstest::BoundHost;

TEST(Exports, ZoextverWritesVersionAndBinds) {
  rshost::ReferenceHost host;
  uint64_t a = 0, b = 0;
  EXPECT_EQ(zoextver(host.services(), &a, &b), 0);
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 1u);
  ExtensionObject* x = rynsolve(nullptr, nullptr);
  ASSERT_NE(x, nullptr);
  x->extension_release(x);
  // Releasing the object must also give back its pool, checked while the library is still bound to
  // this host.
  EXPECT_EQ(host.live_pools(), 0);
  zoextent(nullptr);
}

// Unbinding first makes the null answer independent of whichever test ran before.
TEST(Exports, UnboundLibraryAnswersNull) {
  zoextent(nullptr);
  EXPECT_EQ(rynsolve(nullptr, nullptr), nullptr);
}

}  // namespace
