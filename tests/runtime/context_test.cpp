// SolverContext: defaults, the option setter on every option number, the
// thread count against the host's core count, release, and the Cholesky
// block-size rule on its table's boundaries.
#include "runtime/context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "reference_host.h"
#include "rynsolve.h"
#include "support/test_host.h"

namespace {

using rs::SolverContext;
using rshost::Service;

// The record keeps its fields in the fixed order.
#define BEFORE(a, b) \
  static_assert(offsetof(SolverContext, a) < offsetof(SolverContext, b), #a " before " #b)
// Consecutive pairs share a field, so together they fix the whole order from allocator to
// hook_table, and a moved field stops the build. Only the order is checked; offsets and padding
// are free to change.
BEFORE(allocator, user_value);
BEFORE(user_value, option_1);
BEFORE(option_1, option_7);
BEFORE(option_7, thread_count);
BEFORE(thread_count, option_2);
BEFORE(option_2, option_6);
BEFORE(option_6, option_3);
BEFORE(option_3, option_4);
BEFORE(option_4, option_5);
BEFORE(option_5, strict);
BEFORE(strict, option_9);
BEFORE(option_9, reserved_1);
BEFORE(reserved_1, reserved_2);
BEFORE(reserved_2, option_15);
BEFORE(option_15, reserved_3);
BEFORE(reserved_3, pivot_tolerance);
BEFORE(pivot_tolerance, option_14);
BEFORE(option_14, option_16);
BEFORE(option_16, option_17);
BEFORE(option_17, option_18);
BEFORE(option_18, option_19);
BEFORE(option_19, small_tolerance);
BEFORE(small_tolerance, reserved_4);
BEFORE(reserved_4, reserved_5);
BEFORE(reserved_5, schedule);
BEFORE(schedule, option_24);
BEFORE(option_24, option_byte);
BEFORE(option_byte, option_26);
BEFORE(option_26, size_464);
BEFORE(size_464, size_64);
BEFORE(size_64, team);
BEFORE(team, hook);
BEFORE(hook, use_hook);
BEFORE(use_hook, hook_table);
#undef BEFORE

// Copies the representation, so a default can be compared with an exact 64-bit pattern.
uint64_t bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof(b));
  return b;
}

// A bound reference host with one pool for contexts.
class ContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const unsigned char zeros[24] = {};
    HostServices* s = host().services();
    pool_ = s->make_pool(s, zeros, nullptr, "context test pool");
    ASSERT_NE(pool_, nullptr);
  }
  // The pool goes back while the host is still alive: gtest calls this before it destroys the
  // fixture, and bound_ with it.
  void TearDown() override { pool_->destroy(pool_); }
  rshost::ReferenceHost& host() { return bound_.host(); }

  SolverContext* fresh(int64_t user_value = 0) {
    // The preset -7 is a value no test expects back, so a create that forgets to write the status
    // is noticed. The check does not stop the test, and a null context is still returned, so
    // callers that depend on it assert again.
    int32_t status = -7;
    SolverContext* c = rs::context_create(pool_, user_value, &status);
    EXPECT_EQ(status, 0);
    return c;
  }

  rstest::BoundHost bound_;
  HostPool* pool_ = nullptr;
};

// Checks the fields that creation and both init functions set alike. It leaves out team, hook and
// hook_table, because init keeps whatever the caller had stored there.
void expect_defaults(const SolverContext& c, HostPool* pool, int64_t user_value) {
  EXPECT_EQ(c.allocator, pool);
  EXPECT_EQ(c.user_value, user_value);
  EXPECT_EQ(c.option_1, 1);
  EXPECT_EQ(c.option_7, -1);
  EXPECT_EQ(c.thread_count, 1);
  EXPECT_EQ(c.option_2, 0);
  EXPECT_EQ(c.option_6, 1);
  EXPECT_EQ(c.option_3, 0);
  EXPECT_EQ(c.option_4, 0);
  EXPECT_EQ(c.option_5, 0);
  EXPECT_EQ(c.strict, 0);
  EXPECT_EQ(c.option_9, 0);
  EXPECT_EQ(c.reserved_1, 0);
  EXPECT_EQ(c.reserved_2, 0);
  EXPECT_EQ(c.option_15, 1);
  EXPECT_EQ(c.reserved_3, 0);
  // The bit pattern pins the exact double; the decimal on the next line must round to the same
  // one, so a changed default needs both edited.
  EXPECT_EQ(bits(c.pivot_tolerance), 0x3E46A09E667F3BCEull);
  EXPECT_EQ(c.pivot_tolerance, 1.053671212772351e-08);
  EXPECT_EQ(c.option_14, 0);
  EXPECT_EQ(c.option_16, 64);
  EXPECT_EQ(c.option_17, 4);
  EXPECT_EQ(c.option_18, 16);
  EXPECT_EQ(c.option_19, 0);
  EXPECT_EQ(bits(c.small_tolerance), 0x3C9CD2B297D889BCull);
  EXPECT_EQ(c.small_tolerance, 1e-16);
  EXPECT_EQ(c.reserved_4, 0);
  EXPECT_EQ(c.reserved_5, 0);
  EXPECT_EQ(c.schedule, 1);
  EXPECT_EQ(c.option_24, -1);
  EXPECT_EQ(c.option_byte, 'S');
  EXPECT_EQ(c.option_26, 1);
  EXPECT_EQ(c.size_464, 464);
  EXPECT_EQ(c.size_64, 64);
  EXPECT_EQ(c.use_hook, 0);
}

TEST_F(ContextTest, CreateSetsEveryDefaultFromOneUninitialisedBlock) {
  const int64_t blocks = host().live_blocks();
  SolverContext* c = fresh(77);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(host().live_blocks(), blocks + 1);
  // The byte count equals one record exactly, so creation takes no extra storage, not even for a
  // team.
  EXPECT_EQ(host().live_bytes(), static_cast<int64_t>(sizeof(SolverContext)));
  expect_defaults(*c, pool_, 77);
  EXPECT_EQ(c->team, nullptr);
  EXPECT_EQ(c->hook, nullptr);
  EXPECT_EQ(host().setting_queries(), 0);  // creation asks the host for nothing
  rs::context_release(&c);
}

TEST_F(ContextTest, CreateReportsAllocationFailure) {
  // The failure is armed after SetUp has made the pool, so it falls on the allocation of the
  // context itself. Status must then move from its preset to 1, with nothing left allocated.
  host().fail_call(Service::kAllocate, 1);
  int32_t status = -7;
  EXPECT_EQ(rs::context_create(pool_, 0, &status), nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(host().live_blocks(), 0);
}

TEST_F(ContextTest, ReleaseNullsThePointerAndFreesExactlyOneBlock) {
  // The second context stays alive across the first release, so the count going from 2 to 1 shows
  // that a release frees its own block and no other.
  SolverContext* keep = fresh();
  SolverContext* c = fresh();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(host().live_blocks(), 2);
  rs::context_release(&c);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(host().live_blocks(), 1);
  rs::context_release(&keep);
  EXPECT_EQ(host().live_blocks(), 0);
}

// A thread team is never made by the library, but a context that carries
// one gives back its buffer and record and closes both objects.
struct CountingTeamObject {
  // Must stay the first member: count_close gets a pointer to it and casts that to the whole
  // struct to reach the counter.
  rs::TeamObject object;
  int closes = 0;
};
void count_close(rs::TeamObject* o) { reinterpret_cast<CountingTeamObject*>(o)->closes++; }

TEST_F(ContextTest, ReleaseTakesTheThreadTeamWithIt) {
  // These two live on the stack, not in the pool, so the release may only call their close
  // function and must not free them.
  CountingTeamObject first{}, second{};
  first.object.close = &count_close;
  second.object.close = &count_close;
  SolverContext* c = fresh();
  auto* team = static_cast<rs::ThreadTeam*>(pool_->allocate(pool_, sizeof(rs::ThreadTeam), 0));
  ASSERT_NE(team, nullptr);
  team->object = &first.object;
  team->unused_a = team->unused_b = nullptr;
  team->buffer =
      static_cast<void**>(pool_->allocate(pool_, 3 * sizeof(void*), RYNSOLVE_ALLOC_ZERO));
  team->second_object = &second.object;
  c->team = team;
  // The three blocks are the context, the team record and the team's buffer. Releasing the team
  // returns the last two, which leaves the count at 1.
  EXPECT_EQ(host().live_blocks(), 3);

  rs::context_release_team(c);
  EXPECT_EQ(c->team, nullptr);
  EXPECT_EQ(host().live_blocks(), 1);
  EXPECT_EQ(first.closes, 1);
  EXPECT_EQ(second.closes, 1);
  // The first call set team to null, so this one must find nothing to do; a second close would
  // raise the counter to 2.
  rs::context_release_team(c);  // nothing left to release
  EXPECT_EQ(first.closes, 1);

  // Through context_release as well.
  team = static_cast<rs::ThreadTeam*>(pool_->allocate(pool_, sizeof(rs::ThreadTeam), 0));
  // The same two objects are used again without resetting their counters, so one more close each
  // brings them to 2.
  team->object = &first.object;
  team->buffer = static_cast<void**>(pool_->allocate(pool_, 3 * sizeof(void*), 0));
  team->second_object = &second.object;
  c->team = team;
  rs::context_release(&c);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(host().live_blocks(), 0);
  EXPECT_EQ(first.closes, 2);
  EXPECT_EQ(second.closes, 2);
}

TEST_F(ContextTest, InitFillsCallerStorageAndLeavesTeamAndHooks) {
  // Made-up addresses, only ever compared: init has to carry them through without following them.
  // This storage is never passed to a release, which would try to close the team.
  auto* team = reinterpret_cast<rs::ThreadTeam*>(0x7001);
  void* hook = reinterpret_cast<void*>(0x7002);
  auto* table = reinterpret_cast<rs::HookTable*>(0x7003);

  SolverContext storage;
  // With every byte set to 0xAB, a field that init forgets keeps an odd value and fails its
  // default check, where zeroed storage would hide a missing 0.
  std::memset(&storage, 0xAB, sizeof(storage));
  storage.team = team;
  storage.hook = hook;
  storage.hook_table = table;
  EXPECT_EQ(rs::context_init(&storage, pool_, 42), 0);
  expect_defaults(storage, pool_, 42);
  EXPECT_EQ(storage.team, team);
  EXPECT_EQ(storage.hook, hook);
  EXPECT_EQ(storage.hook_table, table);

  // Wiping the record again keeps the defaults left by context_init from making the unchecked
  // variant pass. Team and hooks now hold the fill pattern, which expect_defaults does not look
  // at.
  std::memset(&storage, 0xAB, sizeof(storage));
  rs::context_init_unchecked(&storage, pool_, 43);
  expect_defaults(storage, pool_, 43);

  // Null storage or allocator: 9, and the storage is untouched.
  std::memset(&storage, 0xAB, sizeof(storage));
  SolverContext copy;
  std::memcpy(&copy, &storage, sizeof(storage));
  EXPECT_EQ(rs::context_init(&storage, nullptr, 0), 9);
  EXPECT_EQ(std::memcmp(&copy, &storage, sizeof(storage)), 0);
  EXPECT_EQ(rs::context_init(nullptr, pool_, 0), 9);
  EXPECT_EQ(rs::context_init(nullptr, nullptr, 0), 9);
  EXPECT_EQ(host().live_blocks(), 0);  // neither entry allocates
}

// ---- the option setter ---------------------------------------------------------

struct OptionRule {
  uint32_t option;
  // A pointer to member lets one loop write the expected value into whichever field the option
  // owns. The number and the field name need not match: option 8 sets strict and option 23 sets
  // schedule.
  int32_t SolverContext::*field;  // null: accepted and ignored, or always rejected
  std::vector<int32_t> accepted;
  std::vector<int32_t> rejected;
};

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;
const std::vector<int32_t> kAny = {0, 1, -1, 2, 12345, kMin, kMax};
const std::vector<int32_t> kBinary = {0, 1};
const std::vector<int32_t> kNotBinary = {2, -1, kMin, kMax};

// The values sit on the edges of each range: option 1 takes 0 to 7, so 7 is accepted and 8
// rejected, while option 24 refuses only 0. Options 0 and 29 are absent because their result also
// depends on the host or the hook. The last two numbers would be negative as signed integers, so a
// signed upper-bound check would let them through.
const std::vector<OptionRule> kOptionRules = {
    {1, &SolverContext::option_1, {0, 3, 7}, {8, -1, kMin, kMax}},
    {2, &SolverContext::option_2, kBinary, kNotBinary},
    {3, &SolverContext::option_3, kBinary, kNotBinary},
    {4, &SolverContext::option_4, kBinary, kNotBinary},
    {5, &SolverContext::option_5, {0, 1, kMax}, {-1, kMin}},
    {6, &SolverContext::option_6, {1, 2, kMax}, {0, -1, kMin}},
    {7, &SolverContext::option_7, {-1, 0, 4}, {5, -2, kMin, kMax}},
    {8, &SolverContext::strict, kBinary, kNotBinary},
    {9, &SolverContext::option_9, kBinary, kNotBinary},
    {10, nullptr, kAny, {}},
    {11, nullptr, kAny, {}},
    {12, nullptr, kAny, {}},
    {13, nullptr, kAny, {}},
    {14, &SolverContext::option_14, kBinary, kNotBinary},
    {15, &SolverContext::option_15, kBinary, kNotBinary},
    {16, &SolverContext::option_16, {0, 1, kMax}, {-1, kMin}},
    {17, &SolverContext::option_17, {1, 2, kMax}, {0, -1, kMin}},
    {18, &SolverContext::option_18, {1, 2, kMax}, {0, -1, kMin}},
    {19, &SolverContext::option_19, {0, 1, 2}, {3, -1, kMin, kMax}},
    {20, nullptr, kAny, {}},
    {21, nullptr, kAny, {}},
    {22, nullptr, kAny, {}},
    {23, &SolverContext::schedule, kBinary, kNotBinary},
    {24, &SolverContext::option_24, {-1, 1, 2, kMin, kMax}, {0}},
    {25, nullptr, kAny, {}},
    {26, &SolverContext::option_26, {1, 2, kMax}, {0, -1, kMin}},
    {27, nullptr, kAny, {}},
    {28, nullptr, kAny, {}},
    {30, nullptr, {}, kAny},
    {31, nullptr, {}, kAny},
    {32, nullptr, {}, {0, 1}},
    {1000, nullptr, {}, {0, 1}},
    {0x80000000u, nullptr, {}, {0, 1}},
    {0xFFFFFFFFu, nullptr, {}, {0, 1}},
};

// Each value on a fresh context: an accepted one is stored as given in its
// own field and nowhere else (result 0); a rejected one changes nothing
// (result 9).
TEST_F(ContextTest, SetterAcceptsAndRejectsByEachOptionsRule) {
  for (const OptionRule& rule : kOptionRules) {
    for (int pass = 0; pass < 2; ++pass) {
      const bool accept = pass == 0;
      for (int32_t value : accept ? rule.accepted : rule.rejected) {
        SCOPED_TRACE("option " + std::to_string(rule.option) + " value " + std::to_string(value));
        SolverContext* c = fresh();
        ASSERT_NE(c, nullptr);
        SolverContext expected;
        // Copying raw bytes brings any padding along, so the later memcmp can cover the whole
        // record and catch a write to a wrong field. For an ignored option the copy stays
        // unchanged, since accepting it must alter nothing.
        std::memcpy(&expected, c, sizeof(expected));
        if (accept && rule.field != nullptr) expected.*rule.field = value;
        EXPECT_EQ(rs::context_set_option(c, rule.option, value), accept ? 0 : 9);
        EXPECT_EQ(std::memcmp(&expected, c, sizeof(expected)), 0);
        if (accept && rule.field != nullptr) {
          EXPECT_EQ(c->*rule.field, value);
        }
        rs::context_release(&c);
      }
    }
  }
  EXPECT_EQ(host().setting_queries(), 0);  // only option 0 asks the host
}

TEST_F(ContextTest, OptionsOneToTwentyNineAreAllCovered) {
  std::vector<bool> seen(30, false);
  for (const OptionRule& rule : kOptionRules) {
    // The guard also keeps the index inside the 30 slots, as the table goes up to 0xFFFFFFFF.
    if (rule.option < 30) seen[rule.option] = true;
  }
  seen[0] = seen[29] = true;  // tested on their own below
  for (uint32_t k = 0; k < 30; ++k) EXPECT_TRUE(seen[k]) << "option " << k;
}

// Option 29 asks for the alternative implementation, which needs a hook.
TEST_F(ContextTest, UseHookNeedsAHook) {
  int token = 0;
  struct Step {
    void* hook;        // set before the call
    int32_t use_hook;  // set before the call
    int32_t value;
    int32_t result;
    int32_t use_hook_after;
  };
  // Asking for 1 without a hook gives 15 and leaves use_hook at 0, even when it was 1 before, as
  // in the fifth row. A value other than 0 or 1 gives 9 and keeps the old setting; the last row
  // shows that this holds without a hook too, so 9 takes precedence over 15.
  const Step steps[] = {
      {nullptr, 0, 1, 15, 0}, {nullptr, 0, 0, 0, 0},    {&token, 0, 1, 0, 1},
      {&token, 1, 0, 0, 0},   {nullptr, 1, 1, 15, 0},   {&token, 1, 2, 9, 1},
      {&token, 1, -1, 9, 1},  {nullptr, 0, kMin, 9, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("hook " + std::to_string(s.hook != nullptr) + " use_hook " +
                 std::to_string(s.use_hook) + " value " + std::to_string(s.value));
    SolverContext* c = fresh();
    c->hook = s.hook;
    c->use_hook = s.use_hook;
    SolverContext expected;
    std::memcpy(&expected, c, sizeof(expected));
    expected.use_hook = s.use_hook_after;
    EXPECT_EQ(rs::context_set_option(c, 29, s.value), s.result);
    EXPECT_EQ(c->use_hook, s.use_hook_after);
    EXPECT_EQ(std::memcmp(&expected, c, sizeof(expected)), 0);
    rs::context_release(&c);
  }
}

// Option 0: the thread count, capped by the host's "host.cpucorecount".
struct ThreadCountCase {
  enum Setting { kAbsent, kPresent, kUnreadable } setting;
  int64_t core_count;  // for kPresent and kUnreadable
  int32_t value;
  int32_t result;
  int32_t thread_count;
};

// The stored count is the smaller of the request and the cap, both raised to at least 1: 16 on 8
// cores gives 8, and 5 gives 5. The row with 2^40 cores guards the width of the comparison: cut to
// 32 bits that count would be 0, and the cap would wrongly fall to 1.
const ThreadCountCase kThreadCountCases[] = {
    {ThreadCountCase::kPresent, 8, 16, 0, 8},
    {ThreadCountCase::kPresent, 8, 8, 0, 8},
    {ThreadCountCase::kPresent, 8, 5, 0, 5},
    {ThreadCountCase::kPresent, 8, 1, 0, 1},
    {ThreadCountCase::kPresent, 8, 0, 0, 1},  // 0 counts as 1
    {ThreadCountCase::kPresent, 8, -1, 9, 1},
    {ThreadCountCase::kPresent, 8, kMin, 9, 1},
    {ThreadCountCase::kPresent, 1, 4, 0, 1},
    {ThreadCountCase::kPresent, 0, 4, 0, 1},  // below 1: cap 1
    {ThreadCountCase::kPresent, -3, 4, 0, 1},
    {ThreadCountCase::kPresent, int64_t{1} << 40, kMax, 0, kMax},
    {ThreadCountCase::kAbsent, 0, 4, 0, 1},
    {ThreadCountCase::kAbsent, 0, 1, 0, 1},
    {ThreadCountCase::kAbsent, 0, -1, 9, 1},
    {ThreadCountCase::kUnreadable, 8, 4, 0, 1},
    {ThreadCountCase::kUnreadable, 8, 16, 0, 1},
};

TEST_F(ContextTest, ThreadCountIsCappedByTheHostsCoreCount) {
  const std::u16string name = u"host.cpucorecount";
  for (const ThreadCountCase& k : kThreadCountCases) {
    SCOPED_TRACE("setting " + std::to_string(k.setting) + " cores " + std::to_string(k.core_count) +
                 " value " + std::to_string(k.value));
    // All rows share one host, so the setting and its unreadable mark are cleared first; otherwise
    // one row would decide the outcome of the next.
    host().remove_setting(name);
    host().set_setting_unreadable(name, false);
    if (k.setting != ThreadCountCase::kAbsent) host().set_setting(name, k.core_count);
    // The value is stored before it is made unreadable, so a count of 1 shows that a failed read
    // falls back to the cap of 1 although the host has 8 cores on record.
    if (k.setting == ThreadCountCase::kUnreadable) host().set_setting_unreadable(name, true);

    SolverContext* c = fresh();
    SolverContext expected;
    std::memcpy(&expected, c, sizeof(expected));
    expected.thread_count = k.thread_count;
    const int64_t queries = host().setting_queries();
    EXPECT_EQ(rs::context_set_option(c, 0, k.value), k.result);
    // The host is asked first, whatever the value.
    EXPECT_EQ(host().setting_queries(), queries + 1);
    EXPECT_EQ(c->thread_count, k.thread_count);
    EXPECT_EQ(std::memcmp(&expected, c, sizeof(expected)), 0);
    rs::context_release(&c);
  }
}

TEST_F(ContextTest, RejectedThreadCountKeepsThePreviousOne) {
  host().set_setting(u"host.cpucorecount", 8);
  SolverContext* c = fresh();
  EXPECT_EQ(rs::context_set_option(c, 0, 6), 0);
  EXPECT_EQ(c->thread_count, 6);
  EXPECT_EQ(rs::context_set_option(c, 0, -1), 9);
  EXPECT_EQ(c->thread_count, 6);
  host().remove_setting(u"host.cpucorecount");
  // The same request that gave 6 now gives 1, because each call asks the host again and no earlier
  // core count is remembered.
  EXPECT_EQ(rs::context_set_option(c, 0, 6), 0);
  EXPECT_EQ(c->thread_count, 1);
  rs::context_release(&c);
}

// The arguments of the two setting calls, seen by a bare services table.
struct SettingProbe {
  // Must stay the first member: the callbacks receive a pointer to this table, and probe_of casts
  // it back to the whole probe.
  HostServices services;
  std::u16string exists_name, read_name;
  // A length still at -1 after the call means that the callback was never reached.
  int64_t exists_length = -1, read_length = -1;
  int32_t kind = -1;
  int64_t value_preset = -1, size_preset = -1;
  int32_t exists_answer = 0;
  bool write_value = true;
  int64_t value = 0;
};
SettingProbe* probe_of(HostServices* s) { return reinterpret_cast<SettingProbe*>(s); }
int32_t probe_exists(HostServices* s, const char16_t* name, int64_t length) {
  SettingProbe* p = probe_of(s);
  // Copies exactly as many units as the caller claims, so a length that counted the terminator
  // would show up as a name of 18 units instead of 17.
  p->exists_name.assign(name, static_cast<size_t>(length));
  p->exists_length = length;
  return p->exists_answer;
}
int32_t probe_read(HostServices* s, const char16_t* name, int64_t length, int32_t kind,
                   int64_t* value, int64_t* size) {
  SettingProbe* p = probe_of(s);
  p->read_name.assign(name, static_cast<size_t>(length));
  p->read_length = length;
  p->kind = kind;
  // Both presets are recorded before anything is written, since the test also checks what the
  // caller put there.
  p->value_preset = *value;
  p->size_preset = *size;
  // Success is reported even when nothing is written. The caller then goes on with its own preset,
  // which is why that preset has to be a valid cap.
  if (p->write_value) *value = p->value;
  return 0;
}

TEST(ContextSetting, QueryArgumentsAndOnlyTheLowByteOfExists) {
  struct Case {
    int32_t exists_answer;
    bool write_value;
    int64_t value;
    int32_t thread_count;  // for a request of 12 threads
  };
  const Case cases[] = {
      {1, true, 6, 6},
      {0x100, true, 6, 1},  // only the low byte counts: "does not exist"
      {0x101, true, 6, 6},
      {1, false, 6, 1},  // nothing written: the preset 1 stands
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("exists " + std::to_string(k.exists_answer));
    SettingProbe probe;
    std::memset(&probe.services, 0, sizeof(probe.services));
    probe.services.setting_exists = &probe_exists;
    probe.services.read_setting = &probe_read;
    probe.exists_answer = k.exists_answer;
    probe.write_value = k.write_value;
    probe.value = k.value;
    // Binds the probe's table as the current host. The probe lives for one pass of the loop only,
    // so the table is unbound again at the end of the pass.
    zoextent(&probe.services);

    SolverContext c;
    // Init leaves team and hook as they are, so on plain stack storage they have to be set by
    // hand.
    c.team = nullptr;
    c.hook = nullptr;
    // Init refuses a null pool with 9, so some non-null address is needed; it allocates nothing,
    // and the pool is not used afterwards.
    ASSERT_EQ(rs::context_init(&c, reinterpret_cast<HostPool*>(0x1), 0), 0);
    EXPECT_EQ(rs::context_set_option(&c, 0, 12), 0);
    EXPECT_EQ(c.thread_count, k.thread_count);
    EXPECT_EQ(probe.exists_name, u"host.cpucorecount");
    EXPECT_EQ(probe.exists_length, 17);
    // Applies the same low-byte rule as the setter: 0x100 is non-zero as an integer but masks to
    // 0, so no read may follow, while 0x101 masks to 1.
    if ((k.exists_answer & 0xff) != 0) {
      EXPECT_EQ(probe.read_name, u"host.cpucorecount");
      EXPECT_EQ(probe.read_length, 17);
      EXPECT_EQ(probe.kind, 3);
      EXPECT_EQ(probe.value_preset, 1);
      EXPECT_EQ(probe.size_preset, 8);
    } else {
      EXPECT_EQ(probe.read_length, -1);  // not read
    }
    zoextent(nullptr);
  }
}

// With nothing bound the setter cannot ask, and the cap stays 1.
TEST(ContextSetting, UnboundHostLeavesOneThread) {
  zoextent(nullptr);
  SolverContext c;
  c.team = nullptr;
  c.hook = nullptr;
  ASSERT_EQ(rs::context_init(&c, reinterpret_cast<HostPool*>(0x1), 0), 0);
  // A request above the cap still succeeds: the result is 0 and the count is lowered to 1 without
  // an error.
  EXPECT_EQ(rs::context_set_option(&c, 0, 8), 0);
  EXPECT_EQ(c.thread_count, 1);
}

}  // namespace
