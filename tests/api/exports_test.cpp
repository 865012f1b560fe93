// The four exports: binding the services table, the extension object while
// bound and unbound, and the build stamp.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "reference_host.h"
#include "runtime/context.h"
#include "rynsolve.h"

namespace {

std::vector<unsigned char> bytes_of(const void* p, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  return std::vector<unsigned char>(b, b + n);
}

TEST(Exports, ZoextverWritesVersionAndBinds) {
  rshost::ReferenceHost host;
  const auto before = bytes_of(host.services(), sizeof(HostServices));
  uint64_t words[4] = {0xAAAAAAAAAAAAAAAAull, 0, 0, 0xBBBBBBBBBBBBBBBBull};
  EXPECT_EQ(zoextver(host.services(), &words[1], &words[2]), 0);
  EXPECT_EQ(words[1], 7u);
  EXPECT_EQ(words[2], 1u);
  EXPECT_EQ(words[0], 0xAAAAAAAAAAAAAAAAull);  // neighbours untouched
  EXPECT_EQ(words[3], 0xBBBBBBBBBBBBBBBBull);
  EXPECT_EQ(bytes_of(host.services(), sizeof(HostServices)), before);
  ExtensionObject* x = rynsolve(nullptr, nullptr);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(host.live_pools(), 1);
  x->extension_release(x);
  EXPECT_EQ(host.live_pools(), 0);
  zoextent(nullptr);
}

TEST(Exports, ZoextentReturnsZeroAndOnlyReadsTheTable) {
  rshost::ReferenceHost host;
  const auto before = bytes_of(host.services(), sizeof(HostServices));
  EXPECT_EQ(zoextent(host.services()), 0);
  EXPECT_EQ(bytes_of(host.services(), sizeof(HostServices)), before);
  EXPECT_EQ(host.live_pools(), 0);  // binding alone calls nothing
  EXPECT_TRUE(host.pool_names().empty());
  zoextent(nullptr);
}

// Every service call reads the slot at the moment of the call, so a second
// binding redirects even calls made for objects created under the first.
TEST(Exports, SecondBindingTakesOverEveryLaterCall) {
  for (int which = 0; which < 2; ++which) {
    rshost::ReferenceHost first, second;
    if (which == 0) {
      zoextent(first.services());
      zoextent(second.services());
    } else {
      uint64_t a = 0, b = 0;
      zoextver(first.services(), &a, &b);
      zoextver(second.services(), &a, &b);
    }
    ExtensionObject* x = rynsolve(nullptr, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(first.pool_names().size(), 0u);
    ASSERT_EQ(second.pool_names().size(), 1u);
    EXPECT_EQ(second.pool_names()[0].first, "rynSolver ext pool");
    x->extension_release(x);

    // An extension made under the first table, a solver made after rebinding.
    zoextent(first.services());
    x = rynsolve(nullptr, nullptr);
    ASSERT_NE(x, nullptr);
    zoextent(second.services());
    SolverObject* s = x->solver_create(x);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(first.pool_names().size(), 1u);   // only the extension pool
    ASSERT_EQ(second.pool_names().size(), 2u);  // the solver pool is the second host's
    EXPECT_EQ(second.pool_names()[1].first, "rynSolver pool");
    EXPECT_TRUE(first.log_names().empty());
    EXPECT_EQ(second.log_names().size(), 1u);

    // The context's setting query goes to the second host as well.
    second.set_setting(u"host.cpucorecount", 4);
    int32_t status = -7;
    rs::SolverContext* c = rs::context_create(s->pool, 0, &status);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(rs::context_set_option(c, 0, 3), 0);
    EXPECT_EQ(c->thread_count, 3);
    EXPECT_EQ(first.setting_queries(), 0);
    EXPECT_EQ(second.setting_queries(), 1);
    rs::context_release(&c);

    x->solver_destroy(x, s);
    x->extension_release(x);
    EXPECT_EQ(first.live_pools(), 0);
    EXPECT_EQ(second.live_pools(), 0);
    zoextent(nullptr);
  }
}

// With nothing bound there is no table to call through: rynsolve answers
// null instead of crashing, before and after a host was bound.
TEST(Exports, UnboundLibraryAnswersNull) {
  zoextent(nullptr);
  EXPECT_EQ(rynsolve(nullptr, nullptr), nullptr);
  {
    rshost::ReferenceHost host;
    zoextent(host.services());
    zoextent(nullptr);
    EXPECT_EQ(rynsolve(reinterpret_cast<void*>(1), reinterpret_cast<void*>(2)), nullptr);
    EXPECT_TRUE(host.pool_names().empty());
  }
}

bool all_blanks(const char* p) {
  for (; *p != '\0'; ++p) {
    if (*p != ' ') return false;
  }
  return true;
}

TEST(BuildStamp, CopiesExactly208BytesOfPointersAndTime) {
  constexpr size_t kGuard = 32;
  unsigned char buffer[kGuard + RYNSOLVE_BUILD_STAMP_BYTES + kGuard];
  std::memset(buffer, 0xEE, sizeof(buffer));
  EXPECT_EQ(zovercn1(buffer + kGuard), 0);
  for (size_t i = 0; i < kGuard; ++i) {
    EXPECT_EQ(buffer[i], 0xEE) << "guard byte before the buffer at " << i;
    EXPECT_EQ(buffer[kGuard + RYNSOLVE_BUILD_STAMP_BYTES + i], 0xEE)
        << "guard byte after the buffer at " << i;
  }
  const unsigned char* record = buffer + kGuard;
  for (size_t i = 0x88; i < RYNSOLVE_BUILD_STAMP_BYTES; ++i) {
    EXPECT_EQ(record[i], 0) << "byte " << i << " of the last 72";
  }

  BuildStamp stamp;
  std::memcpy(&stamp, record, sizeof(stamp));

  // Build time: seconds since 1970 as a 32-bit value, the upper half zero.
  EXPECT_EQ(stamp.build_time >> 32, 0u);
  EXPECT_GT(stamp.build_time, 1600000000u);  // after September 2020
  EXPECT_LE(stamp.build_time, static_cast<uint64_t>(std::time(nullptr)) + 86400u);

  // Every text word points at an 8-bit, zero-terminated text.
  const char* texts[] = {
      stamp.release,  stamp.build_path,     stamp.empty_a,       stamp.module_name,
      stamp.build_id, stamp.component_name, stamp.build_id_2,    stamp.empty_b,
      stamp.label,    stamp.separator,      stamp.empty_c,       stamp.hotfix_field,
      stamp.empty_d,  stamp.image_field,    stamp.platform_code, stamp.build_date};
  for (const char* t : texts) ASSERT_NE(t, nullptr);
  for (const char* t : {stamp.empty_a, stamp.empty_b, stamp.empty_c, stamp.empty_d}) {
    EXPECT_STREQ(t, "");
  }

  // The hot-fix and image fields: key, '=', blanks; 65 characters in all.
  const std::string hotfix_key = "KOR_VERSION_HOTFIX_NUMBER=";
  EXPECT_EQ(std::strlen(stamp.hotfix_field), 65u);
  EXPECT_EQ(std::string(stamp.hotfix_field).substr(0, hotfix_key.size()), hotfix_key);
  EXPECT_TRUE(all_blanks(stamp.hotfix_field + hotfix_key.size()));
  EXPECT_EQ(std::strlen(stamp.image_field), 65u);
  const char* eq = std::strchr(stamp.image_field, '=');
  ASSERT_NE(eq, nullptr);
  EXPECT_GT(eq - stamp.image_field, 0);  // a key before the '='
  for (const char* k = stamp.image_field; k < eq; ++k) {
    EXPECT_TRUE((*k >= 'A' && *k <= 'Z') || *k == '_') << "key character " << *k;
  }
  EXPECT_TRUE(all_blanks(eq + 1));

  // A second copy over a different fill matches the first byte for byte: all
  // 208 bytes are written, and the words are the same pointers (the texts
  // themselves are not copied).
  unsigned char again[RYNSOLVE_BUILD_STAMP_BYTES];
  std::memset(again, 0x11, sizeof(again));
  EXPECT_EQ(zovercn1(again), 0);
  EXPECT_EQ(std::memcmp(again, record, RYNSOLVE_BUILD_STAMP_BYTES), 0);
}

// zovercn1 needs no binding.
TEST(BuildStamp, WorksWhileUnbound) {
  zoextent(nullptr);
  BuildStamp stamp;
  std::memset(&stamp, 0xEE, sizeof(stamp));
  EXPECT_EQ(zovercn1(&stamp), 0);
  EXPECT_NE(stamp.release, nullptr);
}

}  // namespace
