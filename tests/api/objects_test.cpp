// The extension and solver objects, driven by a small host written against
// the public header alone: it records every call the library makes, with
// its arguments, and can refuse any one make_pool, allocate or open_log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "reference_host.h"
#include "rynsolve.h"

namespace {

// An arbitrary non-null token. The host never dereferences it; make_pool compares it by address to
// log "parent", and the tests look for the same value in the objects' parent fields.
void* const kParentHandle = reinterpret_cast<void*>(0x5eed0001);

// Each static callback finds its host from the pointer it is handed, appends one line of text to
// events_ and then acts. A test checks order and arguments at once by comparing that list with the
// expected strings. Irregular calls put a "!" in their text, which no expected list contains, so
// they show up as a mismatch instead of aborting the run.
class RecordingHost {
 public:
  // kCallCount must stay last: it sizes calls_ and fail_at_, which the other values index.
  enum Call { kMakePool, kAllocate, kOpenLog, kCallCount };

  RecordingHost() {
    // Slots not assigned below stay null, so a call through one of them would not be recorded but
    // would crash.
    std::memset(&table_, 0, sizeof(table_));
    // The table points back at this object, so a host must stay where it was constructed; a copied
    // or moved one would still report to the old address.
    table_.host = this;
    HostServices& s = table_.services;
    s.make_pool = &make_pool;
    s.make_lock = &unexpected_make_lock;
    s.make_thread_object = &unexpected_make_thread_object;
    s.start_thread = &unexpected_start_thread;
    s.current_thread = &unexpected_current_thread;
    s.setting_exists = &unexpected_setting_exists;
    s.read_setting = &unexpected_read_setting;
    table_.log_table.open_log = &open_log;
    s.log_table = &table_.log_table;
  }
  // Frees whatever a test left behind. pool_destroy empties a pool's block map but keeps its Pool
  // record, so no block is freed twice and the records are deleted here.
  ~RecordingHost() {
    for (Pool* p : pools_) {
      for (auto& kv : p->blocks) std::free(kv.first);
      delete p;
    }
  }

  HostServices* services() { return &table_.services; }
  // The k-th call (1-based) of the kind fails; 0 for none.
  void fail(Call call, int k) { fail_at_[call] = k; }
  // Clearing the events does not reset calls_, so the k given to fail() still counts from the
  // construction of the host.
  const std::vector<std::string>& events() const { return events_; }
  void clear_events() { events_.clear(); }

  int64_t live_blocks() const {
    int64_t n = 0;
    for (Pool* p : pools_) n += p->destroyed ? 0 : static_cast<int64_t>(p->blocks.size());
    return n;
  }
  int64_t live_pools() const {
    int64_t n = 0;
    for (Pool* p : pools_) n += p->destroyed ? 0 : 1;
    return n;
  }
  // Matches by address without reading through the argument, and destroyed pools keep their names.
  // An unknown pointer gives "?".
  std::string pool_name(const HostPool* pool) const {
    for (Pool* p : pools_) {
      if (&p->hdr == pool) return p->name;
    }
    return "?";
  }
  // Returns the size as requested, or -1 when the pool is unknown or the block is not currently
  // allocated from that very pool. This is how the tests prove which pool an object lives in.
  int64_t block_size(const HostPool* pool, const void* block) const {
    for (Pool* p : pools_) {
      if (&p->hdr != pool) continue;
      auto it = p->blocks.find(const_cast<void*>(block));
      return it == p->blocks.end() ? -1 : it->second;
    }
    return -1;
  }
  // k is zero-based and counts successful opens; a refused open_log takes no index. An index out
  // of range throws from at().
  void* log_handle(int k) const { return logs_.at(static_cast<size_t>(k)); }

 private:
  // hdr must remain the first member: the library holds a HostPool*, and of() casts it straight
  // back to the enclosing Pool.
  struct Pool {
    HostPool hdr;
    RecordingHost* host;
    std::string name;
    std::map<void*, int64_t> blocks;
    bool destroyed = false;
  };
  // services must remain the first member, because of() casts the HostServices* to Table*.
  // log_table sits further in, so open_log has to subtract its offset instead.
  struct Table {
    HostServices services;
    RecordingHost* host;
    HostLogTable log_table;
  };

  static RecordingHost* of(HostServices* s) { return reinterpret_cast<Table*>(s)->host; }
  static Pool* of(HostPool* p) { return reinterpret_cast<Pool*>(p); }

  // Counts the call whether or not a failure is set. Counts start at 1, so a fail_at_ of 0 never
  // matches, and a set k matches once: with k = 2 the first call succeeds, the second is refused
  // and the third succeeds again.
  bool next_fails(Call call) { return ++calls_[call] == fail_at_[call]; }
  void record(const std::string& e) { events_.push_back(e); }

  static HostPool* make_pool(HostServices* s, const void* params, void* parent, const char* name) {
    RecordingHost* h = of(s);
    std::string e = std::string("make_pool(") + name + ", " +
                    (parent == nullptr         ? "null"
                     : parent == kParentHandle ? "parent"
                                               : "other");
    // The parameter block is expected to be 24 zero bytes. A null pointer or any non-zero byte
    // adds ", params!" to the event and breaks the comparison with the expected text.
    static const unsigned char zeros[24] = {};
    if (params == nullptr || std::memcmp(params, zeros, sizeof(zeros)) != 0) e += ", params!";
    // Recorded before the refusal test, so a refused call still appears in the list; the failure
    // table below relies on this.
    h->record(e + ")");
    if (h->next_fails(kMakePool)) return nullptr;
    auto* p = new Pool();
    p->hdr.destroy = &pool_destroy;
    p->hdr.allocate = &pool_allocate;
    p->hdr.free = &pool_free;
    p->hdr.reallocate = &pool_reallocate;
    p->host = h;
    p->name = name;
    h->pools_.push_back(p);
    return &p->hdr;
  }
  // The Pool record outlives the destroy, marked as destroyed, so that a second destroy or a later
  // allocate can be noticed and recorded instead of touching freed memory.
  static void pool_destroy(HostPool* pool) {
    Pool* p = of(pool);
    p->host->record("destroy(" + p->name + ")");
    if (p->destroyed) p->host->record("destroyed twice!");
    for (auto& kv : p->blocks) std::free(kv.first);
    p->blocks.clear();
    p->destroyed = true;
  }
  static void* pool_allocate(HostPool* pool, int64_t size, uint32_t flags) {
    Pool* p = of(pool);
    p->host->record("allocate(" + p->name + ", " + std::to_string(size) +
                    (flags == RYNSOLVE_ALLOC_ZERO ? ", zero)"
                     : flags == 0                 ? ")"
                                                  : ", flags!)"));
    if (p->destroyed) p->host->record("allocate after destroy!");
    if (p->host->next_fails(kAllocate)) return nullptr;
    // A request of zero bytes still gets one byte, so that null means refusal alone; the map keeps
    // the size asked for.
    void* b = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
    // Blocks not asked to be zero-filled come with garbage in them.
    std::memset(b, flags == RYNSOLVE_ALLOC_ZERO ? 0 : 0xCD,
                size > 0 ? static_cast<size_t>(size) : 1);
    p->blocks[b] = size;
    return b;
  }
  static void pool_free(HostPool* pool, void* block) {
    Pool* p = of(pool);
    // Looked up before recording because the event carries the block's size. A block from another
    // pool, or one already freed, is logged as "unknown!" and left alone.
    auto it = p->blocks.find(block);
    p->host->record("free(" + p->name + ", " +
                    (it == p->blocks.end() ? std::string("unknown!") : std::to_string(it->second)) +
                    ")");
    if (it == p->blocks.end()) return;
    std::free(block);
    p->blocks.erase(it);
  }
  static void* pool_reallocate(HostPool* pool, void*, int64_t, uint32_t) {
    of(pool)->host->record("reallocate!");
    return nullptr;
  }
  static void* open_log(HostLogTable* t, const char16_t* name, int64_t length) {
    // t points at the log_table member, so stepping back by its offset gives the Table and through
    // it the host.
    auto* table = reinterpret_cast<Table*>(reinterpret_cast<char*>(t) - offsetof(Table, log_table));
    RecordingHost* h = table->host;
    std::string ascii;
    // Narrowing to char is enough for the ASCII names used here. The loop goes by length and does
    // not depend on a terminator.
    for (int64_t i = 0; i < length; ++i) ascii += static_cast<char>(name[i]);
    h->record("open_log(" + ascii + ", " + std::to_string(length) + ")");
    if (h->next_fails(kOpenLog)) return nullptr;
    // Made-up handles, distinct and non-null, that nothing here dereferences: the first log gets
    // 0x10600000 and the second 0x10600010.
    h->logs_.push_back(reinterpret_cast<void*>(0x10600000 + 16 * h->logs_.size()));
    return h->logs_.back();
  }

  // This and the following unexpected_ callbacks fill slots that creating and destroying objects
  // should not use. Each logs its name with a "!" and returns a plain value so the test can run on
  // to its comparison.
  static HostLock* unexpected_make_lock(HostServices* s, const void*, void*, const char*) {
    of(s)->record("make_lock!");
    return nullptr;
  }
  static HostThreadObject* unexpected_make_thread_object(HostServices* s, const void*, void*,
                                                         const char*) {
    of(s)->record("make_thread_object!");
    return nullptr;
  }
  static HostThreadContext* unexpected_start_thread(HostServices* s, const ThreadStartRecord*,
                                                    void*, const char*) {
    of(s)->record("start_thread!");
    return nullptr;
  }
  static HostThreadContext* unexpected_current_thread(HostServices* s) {
    of(s)->record("current_thread!");
    return nullptr;
  }
  static int32_t unexpected_setting_exists(HostServices* s, const char16_t*, int64_t) {
    of(s)->record("setting_exists!");
    return 0;
  }
  static int32_t unexpected_read_setting(HostServices* s, const char16_t*, int64_t, int32_t,
                                         int64_t*, int64_t*) {
    of(s)->record("read_setting!");
    return 1;
  }

  Table table_;
  std::vector<Pool*> pools_;
  std::vector<void*> logs_;
  std::vector<std::string> events_;
  int calls_[kCallCount] = {};
  int fail_at_[kCallCount] = {};
};

using Events = std::vector<std::string>;

// The expected events spell out names, parents, sizes and flags, so changing an object's size or a
// pool's name means changing these too. The 13 is the length of "rynSolver log" without a
// terminator.
const char kMakeExtPool[] = "make_pool(rynSolver ext pool, parent)";
const char kAllocExtension[] = "allocate(rynSolver ext pool, 136, zero)";
const char kMakeSolverPool[] = "make_pool(rynSolver pool, null)";
const char kAllocSolver[] = "allocate(rynSolver ext pool, 88, zero)";
const char kOpenLog[] = "open_log(rynSolver log, 13)";
const char kAllocOptions[] = "allocate(rynSolver ext pool, 32, zero)";

// Binds a recording host for one test and unbinds it afterwards.
class ObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { zoextent(host_.services()); }
  // Runs before host_ is destroyed, so the library is not left bound to a table that no longer
  // exists.
  void TearDown() override { zoextent(nullptr); }
  RecordingHost host_;
};

// Checks the half-open byte range from..to-1, so adjoining ranges can share a bound.
bool all_zero(const void* p, size_t from, size_t to) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = from; i < to; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

TEST_F(ObjectsTest, ExtensionObjectLayoutAndVersionSlots) {
  ExtensionObject* x = rynsolve(reinterpret_cast<void*>(0x1234), kParentHandle);
  ASSERT_NE(x, nullptr);
  // The pool must come first because the extension object is allocated from it.
  EXPECT_EQ(host_.events(), (Events{kMakeExtPool, kAllocExtension}));
  EXPECT_EQ(x->magic, 0x6f76656eu);
  EXPECT_EQ(x->parent, kParentHandle);
  EXPECT_EQ(host_.pool_name(x->pool), "rynSolver ext pool");
  EXPECT_EQ(host_.block_size(x->pool, x), 136);  // the object lives in its own pool
  ASSERT_NE(x->extension_release, nullptr);
  ASSERT_NE(x->solver_create, nullptr);
  ASSERT_NE(x->solver_destroy, nullptr);
  // Unlisted bytes stay zero.
  EXPECT_TRUE(all_zero(x, 0x04, 0x18));
  // The ranges skip the offsets of fields that are set. The block arrives zero-filled, so a
  // non-zero byte here means the library wrote to it.
  EXPECT_TRUE(all_zero(x, 0x28, 0x30));
  EXPECT_TRUE(all_zero(x, 0x38, 0x48));
  EXPECT_TRUE(all_zero(x, 0x50, 0x70));

  struct Case {
    // A pointer to a data member that itself holds a function pointer. x->*k.slot reads the
    // function from x, while self is merely its first argument, which is why a null self can be
    // passed.
    int64_t (*ExtensionObject::*slot)(ExtensionObject*, uint64_t*, uint64_t*, uint64_t*);
    uint64_t a, b, c;
  };
  const Case cases[] = {{&ExtensionObject::extension_version_interface, 7, 1, 1},
                        {&ExtensionObject::extension_version_object, 1, 0, 0}};
  for (const Case& k : cases) {
    uint64_t out[3] = {99, 99, 99};
    // The first argument is ignored: any object, even null, gets the same answer.
    for (ExtensionObject* self : {x, static_cast<ExtensionObject*>(nullptr)}) {
      EXPECT_EQ((x->*k.slot)(self, &out[0], &out[1], &out[2]), 0);
      EXPECT_EQ(out[0], k.a);
      EXPECT_EQ(out[1], k.b);
      EXPECT_EQ(out[2], k.c);
    }
  }
  EXPECT_EQ(host_.events().size(), 2u);  // the version slots call nothing

  host_.clear_events();
  EXPECT_EQ(x->extension_release(x), 0);
  // One destroy and no separate free: the object's memory goes with the pool that holds it, so x
  // must not be used after this.
  EXPECT_EQ(host_.events(), (Events{"destroy(rynSolver ext pool)"}));
  EXPECT_EQ(host_.live_pools(), 0);
  EXPECT_EQ(host_.live_blocks(), 0);
}

TEST_F(ObjectsTest, SolverCreateAndDestroy) {
  ExtensionObject* x = rynsolve(nullptr, kParentHandle);
  ASSERT_NE(x, nullptr);
  host_.clear_events();
  SolverObject* s = x->solver_create(x);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(host_.events(), (Events{kMakeSolverPool, kAllocSolver, kOpenLog, kAllocOptions}));

  EXPECT_EQ(s->parent, kParentHandle);
  EXPECT_EQ(host_.pool_name(s->pool), "rynSolver pool");
  EXPECT_EQ(s->log, host_.log_handle(0));
  EXPECT_EQ(host_.block_size(x->pool, s), 88);           // from the extension pool
  EXPECT_EQ(host_.block_size(x->pool, s->options), 32);  // so is the options block
  EXPECT_TRUE(all_zero(s->options, 0, 32));
  EXPECT_EQ(s->reserved, 0u);
  // The last 8 bytes of the 88-byte object.
  EXPECT_TRUE(all_zero(s, 0x50, 0x58));
  const void* slots[] = {reinterpret_cast<const void*>(s->op_cholesky),
                         reinterpret_cast<const void*>(s->op_eigen),
                         reinterpret_cast<const void*>(s->op_spd_inverse),
                         reinterpret_cast<const void*>(s->op_svd),
                         reinterpret_cast<const void*>(s->op_spd_inverse_checked),
                         reinterpret_cast<const void*>(s->op_qr)};
  // Compares each slot with those before it, 15 pairs in all, so two operations wired to the same
  // function are caught.
  for (int i = 0; i < 6; ++i) {
    EXPECT_NE(slots[i], nullptr) << "operation slot " << i;
    for (int j = 0; j < i; ++j) EXPECT_NE(slots[i], slots[j]) << "slots " << i << ", " << j;
  }

  // A second solver has its own pool, log and options block.
  SolverObject* t = x->solver_create(x);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->pool, s->pool);
  EXPECT_NE(t->options, s->options);
  EXPECT_EQ(t->log, host_.log_handle(1));

  host_.clear_events();
  EXPECT_EQ(x->solver_destroy(x, s), 0);
  // The solver pool goes first, then the options block and the solver; the
  // log is left open (the host has no slot to close it).
  EXPECT_EQ(host_.events(), (Events{"destroy(rynSolver pool)", "free(rynSolver ext pool, 32)",
                                    "free(rynSolver ext pool, 88)"}));
  EXPECT_EQ(x->solver_destroy(x, t), 0);
  // Both solver pools are gone; the remaining one is the extension's.
  EXPECT_EQ(host_.live_pools(), 1);
  EXPECT_EQ(host_.live_blocks(), 1);  // the extension object itself
  x->extension_release(x);
  EXPECT_EQ(host_.live_pools(), 0);
  EXPECT_EQ(host_.live_blocks(), 0);
}

TEST_F(ObjectsTest, DestroyingANullSolverCallsNothing) {
  ExtensionObject* x = rynsolve(nullptr, kParentHandle);
  ASSERT_NE(x, nullptr);
  host_.clear_events();
  EXPECT_EQ(x->solver_destroy(x, nullptr), 0);
  EXPECT_TRUE(host_.events().empty());
  x->extension_release(x);
}

// Solver pools have no parent: releasing the extension takes the solvers'
// blocks (they live in the extension pool) but not their pools.
TEST_F(ObjectsTest, ReleaseLeavesAnUndestroyedSolversPool) {
  ExtensionObject* x = rynsolve(nullptr, kParentHandle);
  ASSERT_NE(x, nullptr);
  SolverObject* s = x->solver_create(x);
  ASSERT_NE(s, nullptr);
  // Saved before the release, because s itself lies in the extension pool and is freed with it.
  HostPool* solver_pool = s->pool;
  host_.clear_events();
  EXPECT_EQ(x->extension_release(x), 0);
  EXPECT_EQ(host_.events(), (Events{"destroy(rynSolver ext pool)"}));
  EXPECT_EQ(host_.live_pools(), 1);
  // Zero although a pool is still live, since nothing was allocated from the solver's own pool.
  EXPECT_EQ(host_.live_blocks(), 0);
  solver_pool->destroy(solver_pool);
}

// Every failure of rynsolve and solver_create: the result is null, the host
// sees exactly the calls below, and after the extension's release (when
// there is one) nothing is left.
struct FailureCase {
  const char* name;
  RecordingHost::Call call;
  int k;                    // the k-th call of that kind fails
  rshost::Service service;  // the same failure on the reference host
  // False when rynsolve itself is the call that fails, so there is no object to create a solver
  // from or to release.
  bool extension_made;
  Events events;  // every call from rynsolve on, up to the end of the failing entry
};

// k follows the order of creation: allocation 1 is the extension object, 2 the solver and 3 the
// options block, while pool 1 is the extension's and 2 the solver's. Once a solver pool exists, a
// failure ends with its destroy and no free events.
const FailureCase kFailureCases[] = {
    {"extension pool",
     RecordingHost::kMakePool,
     1,
     rshost::Service::kMakePool,
     false,
     {kMakeExtPool}},
    {"extension object",
     RecordingHost::kAllocate,
     1,
     rshost::Service::kAllocate,
     false,
     {kMakeExtPool, kAllocExtension, "destroy(rynSolver ext pool)"}},
    {"solver pool",
     RecordingHost::kMakePool,
     2,
     rshost::Service::kMakePool,
     true,
     {kMakeExtPool, kAllocExtension, kMakeSolverPool}},
    {"solver object",
     RecordingHost::kAllocate,
     2,
     rshost::Service::kAllocate,
     true,
     {kMakeExtPool, kAllocExtension, kMakeSolverPool, kAllocSolver, "destroy(rynSolver pool)"}},
    {"log",
     RecordingHost::kOpenLog,
     1,
     rshost::Service::kOpenLog,
     true,
     {kMakeExtPool, kAllocExtension, kMakeSolverPool, kAllocSolver, kOpenLog,
      "destroy(rynSolver pool)"}},
    {"options block",
     RecordingHost::kAllocate,
     3,
     rshost::Service::kAllocate,
     true,
     {kMakeExtPool, kAllocExtension, kMakeSolverPool, kAllocSolver, kOpenLog, kAllocOptions,
      "destroy(rynSolver pool)"}},
};

TEST(ObjectsFailure, EveryFailureIsNullWithExactCallsAndNothingLeft) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    zoextent(host.services());
    // Set before rynsolve, as its own pool and object count as the first calls of their kinds.
    host.fail(c.call, c.k);
    ExtensionObject* x = rynsolve(nullptr, kParentHandle);
    if (!c.extension_made) {
      EXPECT_EQ(x, nullptr);
    } else {
      ASSERT_NE(x, nullptr);
      EXPECT_EQ(x->solver_create(x), nullptr);
    }
    // Compared before the release, whose own destroy event is not part of the table.
    EXPECT_EQ(host.events(), c.events);
    if (x != nullptr) {
      // The blocks a failed solver_create took stay in the extension pool
      // until its release.
      EXPECT_EQ(x->extension_release(x), 0);
    }
    EXPECT_EQ(host.live_pools(), 0);
    EXPECT_EQ(host.live_blocks(), 0);
    zoextent(nullptr);
  }
}

// Repeats the table on the other host, which also tracks live bytes, and adds a retry: a failed
// solver_create must leave the extension usable for another.
TEST(ObjectsFailure, ReferenceHostIsLeftWithNothing) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.name);
    rshost::ReferenceHost host;
    zoextent(host.services());
    host.fail_call(c.service, c.k);
    ExtensionObject* x = rynsolve(nullptr, kParentHandle);
    if (!c.extension_made) {
      EXPECT_EQ(x, nullptr);
    } else {
      ASSERT_NE(x, nullptr);
      EXPECT_EQ(x->solver_create(x), nullptr);
      // With the failure spent, the next solver is made and destroyed cleanly.
      SolverObject* s = x->solver_create(x);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(x->solver_destroy(x, s), 0);
      EXPECT_EQ(x->extension_release(x), 0);
    }
    EXPECT_EQ(host.live_pools(), 0);
    EXPECT_EQ(host.live_blocks(), 0);
    EXPECT_EQ(host.live_bytes(), 0);
    zoextent(nullptr);
  }
}

}  // namespace
