// SolverContext defaults and option setter.
#include "runtime/context.h"

#include <algorithm>

#include "common/constants.h"
#include "common/status.h"
#include "runtime/host_services.h"

namespace rs {
namespace {

constexpr char16_t kCoreCountSetting[] = u"host.cpucorecount";
// Counts the char16_t units without the terminator (the array itself holds 18), so it has to
// change together with the name.
constexpr int64_t kCoreCountSettingLength = 17;

// The cast turns a negative value into a large unsigned one, so a single comparison checks both
// ends of 0..top: -1 becomes 4294967295 and fails for the small tops used here.
bool unsigned_at_most(int32_t value, uint32_t top) { return static_cast<uint32_t>(value) <= top; }

// Option 0: the thread count, capped by the host's "host.cpucorecount"
// (1 when the setting is absent, unreadable or below 1).  The host is asked
// before the value is checked; 0 counts as 1.
int32_t set_thread_count(SolverContext* c, int32_t value) {
  int64_t cap = 1;
  int64_t read = 1;
  if (setting_read_int(kCoreCountSetting, kCoreCountSettingLength, &read) && read >= 1) {
    cap = read;
  }
  if (value < 0) return kStatusOutOfRange;
  const int64_t v = value == 0 ? 1 : value;
  // The minimum is taken in 64 bits before narrowing; it never exceeds v, which came from an
  // int32, so the cast loses nothing. With a cap of 8, requests of 0, 4 and 32 store 1, 4 and 8. A
  // reduced count still returns kStatusOk, so a caller that needs the real number must read
  // thread_count back.
  c->thread_count = static_cast<int32_t>(std::min(v, cap));
  return kStatusOk;
}

}  // namespace

void context_init_unchecked(SolverContext* c, HostPool* allocator, int64_t user_value) {
  c->allocator = allocator;
  c->user_value = user_value;
  c->option_1 = 1;
  c->option_7 = -1;
  c->thread_count = 1;
  c->option_2 = 0;
  c->option_6 = 1;
  c->option_3 = 0;
  c->option_4 = 0;
  c->option_5 = 0;
  c->strict = 0;
  c->option_9 = 0;
  c->reserved_1 = 0;
  c->reserved_2 = 0;
  c->option_15 = 1;
  c->reserved_3 = 0;
  c->pivot_tolerance = kPivotTolerance;
  c->option_14 = 0;
  c->option_16 = 64;
  c->option_17 = 4;
  c->option_18 = 16;
  c->option_19 = 0;
  c->small_tolerance = kSmallTolerance;
  c->reserved_4 = 0;
  c->reserved_5 = 0;
  c->schedule = kScheduleStatic;
  c->option_24 = -1;
  c->option_byte = 83;  // 'S'
  c->option_26 = 1;
  c->size_464 = 464;
  c->size_64 = 64;
  // With 0 here context_uses_hook stops before it looks at hook, which this function leaves unset.
  c->use_hook = 0;
}

// Since team and hook keep whatever the storage held, the caller must set them before
// context_release_team or a kOptionUseHook request reads them.
int32_t context_init(SolverContext* storage, HostPool* allocator, int64_t user_value) {
  if (storage == nullptr || allocator == nullptr) return kStatusOutOfRange;
  context_init_unchecked(storage, allocator, user_value);
  return kStatusOk;
}

SolverContext* context_create(HostPool* allocator, int64_t user_value, int32_t* status) {
  // The block is not zero-filled, so a field added to the record needs a default in
  // context_init_unchecked or below. A null allocator also ends in the null result here.
  auto* c = static_cast<SolverContext*>(pool_allocate(allocator, sizeof(SolverContext), false));
  if (c == nullptr) {
    *status = kStatusNoResources;
    return nullptr;
  }
  context_init_unchecked(c, allocator, user_value);
  // context_release_team closes and frees through any non-null team, so this must be null before
  // the context can be released.
  c->team = nullptr;
  c->hook = nullptr;
  c->hook_table = nullptr;  // not part of the defaults, but never left as garbage
  *status = kStatusOk;
  return c;
}

// The team record goes last because the buffer and both object pointers are read from it. Nulling
// the field afterwards makes a second call do nothing.
void context_release_team(SolverContext* c) {
  ThreadTeam* team = c->team;
  if (team == nullptr) return;
  pool_free(c->allocator, team->buffer);
  if (team->object != nullptr) team->object->close(team->object);
  if (team->second_object != nullptr) team->second_object->close(team->second_object);
  pool_free(c->allocator, team);
  c->team = nullptr;
}

void context_release(SolverContext** context) {
  SolverContext* c = *context;
  if (c != nullptr) {
    // Must precede freeing the record, which holds both the team pointer and the allocator used to
    // free it.
    context_release_team(c);
    pool_free(c->allocator, c);
  }
  *context = nullptr;
}

int32_t context_set_option(SolverContext* c, uint32_t option, int32_t value) {
  // Writes the field only when the check passed, so a rejected value leaves the earlier setting in
  // force.
  auto store_if = [&](bool ok, int32_t* field) -> int32_t {
    if (!ok) return kStatusOutOfRange;
    *field = value;
    return kStatusOk;
  };
  switch (option) {
    case kOptionThreadCount:
      return set_thread_count(c, value);
    case 1:
      return store_if(unsigned_at_most(value, 7), &c->option_1);
    case 2:
      return store_if(unsigned_at_most(value, 1), &c->option_2);
    case 3:
      return store_if(unsigned_at_most(value, 1), &c->option_3);
    case 4:
      return store_if(unsigned_at_most(value, 1), &c->option_4);
    case 5:
      return store_if(value >= 0, &c->option_5);
    case 6:
      return store_if(value >= 1, &c->option_6);
    case 7:
      return store_if(value >= -1 && value <= 4, &c->option_7);
    case 8:
      return store_if(unsigned_at_most(value, 1), &c->strict);
    case 9:
      return store_if(unsigned_at_most(value, 1), &c->option_9);
    case 14:
      return store_if(unsigned_at_most(value, 1), &c->option_14);
    case 15:
      return store_if(unsigned_at_most(value, 1), &c->option_15);
    case 16:
      return store_if(value >= 0, &c->option_16);
    case 17:
      return store_if(value >= 1, &c->option_17);
    case 18:
      return store_if(value >= 1, &c->option_18);
    case 19:
      return store_if(unsigned_at_most(value, 2), &c->option_19);
    case 23:
      return store_if(unsigned_at_most(value, 1), &c->schedule);
    case 24:
      return store_if(value != 0, &c->option_24);
    case 26:
      return store_if(value >= 1, &c->option_26);
    case 29:
      if (!unsigned_at_most(value, 1)) return kStatusOutOfRange;
      if (value == 1 && c->hook == nullptr) {
        // Unlike the other rejections, this one changes the record: a use_hook left at 1 is
        // switched off.
        c->use_hook = 0;
        return kStatusNoAlternative;
      }
      c->use_hook = value;
      return kStatusOk;
    case 10:
    case 11:
    case 12:
    case 13:
    case 20:
    case 21:
    case 22:
    case 25:
    case 27:
    case 28:
      return kStatusOk;  // accepted and ignored
    default:
      return kStatusOutOfRange;
  }
}

}  // namespace rs
