// The Cholesky block-size rule: every band, schedule and triangle of the
// tuning table on every boundary, and the alternative implementation's slot.
#include "cholesky/chol_block_size.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "reference_host.h"
#include "runtime/context.h"
#include "support/test_host.h"

namespace {

using rs::SolverContext;

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

// A bound reference host with one pool for contexts.
class CholBlockSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const unsigned char zeros[24] = {};
    HostServices* s = host().services();
    pool_ = s->make_pool(s, zeros, nullptr, "block size test pool");
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override { pool_->destroy(pool_); }
  rshost::ReferenceHost& host() { return bound_.host(); }

  SolverContext* fresh() {
    // The start value -7 makes the check below fail if context_create never writes a status.
    int32_t status = -7;
    SolverContext* c = rs::context_create(pool_, 0, &status);
    EXPECT_EQ(status, 0);
    return c;
  }

  // Built before SetUp runs and destroyed after TearDown, so the host outlives the pool taken from
  // it.
  rstest::BoundHost bound_;
  HostPool* pool_ = nullptr;
};

// One line of the tuning table in its own notation: "<=L:f; ...; else f".
struct BlockRule {
  std::vector<int32_t> threads;  // counts of the band tried
  // A row with -1 is run under both schedules and must give the same sizes for each.
  int schedule;                  // 1 static, 0 dynamic, -1 either
  int upper;
  const char* rule;
};

const std::vector<int32_t> kBand1 = {1};
const std::vector<int32_t> kBand2 = {2};
const std::vector<int32_t> kBand34 = {3, 4, 0, -1, kMin};  // and any count not above 4 but 1 or 2
const std::vector<int32_t> kBand58 = {5, 6, 8};
const std::vector<int32_t> kBand916 = {9, 12, 16};
const std::vector<int32_t> kBandAbove = {17, 64, kMax};

// Limits are inclusive and the first one that holds decides. In the one-thread upper row, n = 1500
// gives 464, 1501 gives 968 and 4001 gives 1936. One thread needs a row per triangle only; the
// other bands need one per schedule and triangle.
const BlockRule kBlockRules[] = {
    {kBand1, -1, 0, "else 1936"},
    {kBand1, -1, 1, "<=1500:464; <=4000:968; else 1936"},
    {kBand2, 1, 0, "<=1500:232; <=4200:464; <=10500:968; else 1936"},
    {kBand2, 1, 1, "<=2000:232; <=7000:464; <=14000:968; else 1936"},
    {kBand2, 0, 0, "<=4000:320; else 464"},
    {kBand2, 0, 1, "<=3000:272; <=4500:384; else 464"},
    {kBand34, 1, 0, "<=2500:168; <=3500:232; <=15000:464; else 968"},
    {kBand34, 1, 1, "<=1800:136; <=4400:232; <=15000:464; else 968"},
    {kBand34, 0, 0, "<=4000:272; <=8000:320; else 464"},
    {kBand34, 0, 1, "<=5300:272; <=8000:384; else 464"},
    {kBand58, 1, 0, "<=1800:104; <=3500:136; <=4500:168; <=7500:232; <=19500:464; else 968"},
    {kBand58, 1, 1, "<=2600:80; <=7500:232; <=20000:464; else 968"},
    {kBand58, 0, 0, "<=6500:136; <=8000:168; else 464"},
    {kBand58, 0, 1, "<=4100:136; <=9000:168; else 464"},
    {kBand916, 1, 0, "<=2000:80; <=4200:104; <=5000:168; <=8200:232; else 464"},
    {kBand916, 1, 1, "<=3000:80; <=5000:168; <=9000:232; else 464"},
    {kBand916, 0, 0, "<=4000:136; <=7000:168; <=12000:272; else 464"},
    {kBand916, 0, 1, "<=4100:136; <=5400:168; <=8000:200; <=15000:272; <=18000:384; else 464"},
    {kBandAbove, 1, 0, "<=3000:80; <=4500:104; <=5000:136; <=6500:168; <=8200:232; else 320"},
    {kBandAbove, 1, 1, "<=4200:80; <=6500:168; <=10000:232; else 320"},
    {kBandAbove, 0, 0, "<=2500:136; <=4500:168; <=9500:200; else 232"},
    {kBandAbove, 0, 1, "<=4500:136; <=6900:200; else 232"},
};

struct Step {
  // 64 bits wide so that INT64_MAX can mark the "else" step, above any int32_t order.
  int64_t limit;  // inclusive; the last step has none
  int32_t size;
};

// Turns "<=1500:464; else 1936" into {1500, 464} and {INT64_MAX, 1936}. Steps keep the order of
// the text, which must be ascending because expected_block stops at the first match.
std::vector<Step> parse_rule(const char* text) {
  std::vector<Step> steps;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ';')) {
    // Parts after the first begin with the blank that follows the semicolon.
    const size_t start = part.find_first_not_of(' ');
    part = part.substr(start);
    if (part.rfind("else ", 0) == 0) {
      steps.push_back({INT64_MAX, std::stoi(part.substr(5))});
    } else {
      const size_t colon = part.find(':');
      // substr(2, colon - 2) drops the "<=" and ends just before the colon.
      steps.push_back({std::stoll(part.substr(2, colon - 2)), std::stoi(part.substr(colon + 1))});
    }
  }
  return steps;
}

// The size is capped by the order itself: under "<=1500:464", n = 1500 gives 464, n = 300 gives
// 300 and n = 0 gives 0.
int32_t expected_block(const std::vector<Step>& steps, int32_t n) {
  for (const Step& s : steps) {
    if (n <= s.limit) return std::min(n, s.size);
  }
  return -1;  // unreachable: the rule ends with "else"
}

TEST_F(CholBlockSizeTest, OnEveryBoundaryOfEveryBand) {
  SolverContext* c = fresh();
  int checked = 0;
  for (const BlockRule& rule : kBlockRules) {
    const std::vector<Step> steps = parse_rule(rule.rule);
    // Without a closing "else" step a large n would get -1 as its expected value.
    ASSERT_EQ(steps.back().limit, INT64_MAX) << rule.rule;
    std::vector<int32_t> points = {0, 1, 2, 50, 100000, 1000000, kMax};
    for (const Step& s : steps) {
      // Around the size itself the answer changes from n to the size, provided n lies in that
      // step. For 464 the points are 463, 464 and 465.
      points.push_back(s.size - 1);
      points.push_back(s.size);
      points.push_back(s.size + 1);
      if (s.limit != INT64_MAX) {
        // The limit is the last order of its step and limit + 1 the first of the next. The
        // INT64_MAX step is left out because it would not fit the cast.
        points.push_back(static_cast<int32_t>(s.limit));
        points.push_back(static_cast<int32_t>(s.limit + 1));
      }
    }
    for (int32_t threads : rule.threads) {
      for (int schedule = 0; schedule <= 1; ++schedule) {
        if (rule.schedule != -1 && rule.schedule != schedule) continue;
        // Both fields are written directly, so counts such as 0, -1 and INT32_MIN reach the rule
        // without going through the option setter.
        c->thread_count = threads;
        c->schedule = schedule;
        for (int32_t n : points) {
          EXPECT_EQ(rs::chol_block_size(n, rule.upper, c), expected_block(steps, n))
              << "n " << n << " threads " << threads << " schedule " << schedule << " upper "
              << rule.upper << " rule " << rule.rule;
          ++checked;
        }
      }
    }
  }
  // Guards against a pass in which the schedule filter or an empty list skipped the comparisons.
  EXPECT_GT(checked, 1000);
  rs::context_release(&c);
}

TEST_F(CholBlockSizeTest, Examples) {
  struct Example {
    int32_t n, upper, threads, schedule, block;
  };
  const Example examples[] = {
      {500, 0, 1, 1, 500},  {5000, 0, 1, 1, 1936}, {5000, 1, 1, 1, 1936},
      {1500, 1, 1, 1, 464}, {4500, 0, 4, 1, 464},  {4500, 0, 4, 0, 320},
  };
  // Set before any context exists, and well above the 4 threads that the examples ask for.
  host().set_setting(u"host.cpucorecount", 64);
  for (const Example& e : examples) {
    // A new context for each example keeps options from carrying over to the next.
    SolverContext* c = fresh();
    // The way a caller gets there: through the setter.
    ASSERT_EQ(rs::context_set_option(c, 0, e.threads), 0);
    ASSERT_EQ(rs::context_set_option(c, 23, e.schedule), 0);
    EXPECT_EQ(rs::chol_block_size(e.n, e.upper, c), e.block)
        << "n " << e.n << " upper " << e.upper << " threads " << e.threads;
    rs::context_release(&c);
  }
}

// With use_hook set and a hook present, the hook table's block-size slot
// answers, given n, the upper flag, the context and the hook.
struct HookProbe {
  // The -1 and null defaults differ from what the test passes, so a probe that was never called is
  // noticed.
  int32_t n = -1, upper = -1;
  SolverContext* context = nullptr;
  void* hook = nullptr;
};
// The slot is a plain function pointer that cannot capture anything, so the arguments are handed
// to the test through this global.
HookProbe g_hook_probe;
int32_t probe_block_size(int32_t n, int32_t upper, SolverContext* context, void* hook) {
  g_hook_probe = {n, upper, context, hook};
  // 77 is not a size in the table, and the test asks with n = 3000, so this answer can only come
  // from the hook.
  return 77;
}

TEST_F(CholBlockSizeTest, AsksTheHookWhenInUse) {
  SolverContext* c = fresh();
  rs::HookTable table{};
  table.block_size = &probe_block_size;
  // Only the address matters: the probe records the pointer and does not read through it.
  int token = 0;
  c->hook = &token;
  c->hook_table = &table;
  // 968 is the one-thread upper answer for 1500 < n <= 4000, so this also relies on a fresh
  // context following the one-thread rule.
  EXPECT_EQ(rs::chol_block_size(3000, 1, c), 968);  // use_hook still 0
  ASSERT_EQ(rs::context_set_option(c, 29, 1), 0);
  EXPECT_EQ(rs::chol_block_size(3000, 1, c), 77);
  EXPECT_EQ(g_hook_probe.n, 3000);
  EXPECT_EQ(g_hook_probe.upper, 1);
  EXPECT_EQ(g_hook_probe.context, c);
  EXPECT_EQ(g_hook_probe.hook, &token);
  c->hook = nullptr;  // use_hook 1 without a hook: the library's own table
  EXPECT_EQ(rs::chol_block_size(3000, 1, c), 968);
  rs::context_release(&c);
}

}  // namespace
