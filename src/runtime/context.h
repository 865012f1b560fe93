// SolverContext: the per-call options record handed to the Cholesky-family
// drivers, with its one option setter.
//
// The record's field order is fixed (the sparse supernodal factorisation
// takes a record of the same layout from its own caller).  Most option
// fields are accepted, stored and never read.
#pragma once

#include <cstdint>

#include "rynsolve.h"

namespace rs {

struct SolverContext;

// Host object of a thread team (slots at fixed byte offsets).
struct TeamObject {
  void* host_private[2];                                                  // 0x00
  void (*close)(TeamObject* object);                                      // 0x10
  void (*submit)(TeamObject* object, void* buffer, void*, void*, void*);  // 0x18
  void (*signal)(TeamObject* object, void*, uint32_t, void*);             // 0x20
  int32_t (*completion_b)(TeamObject* object);                            // 0x28
  void* host_private_b;                                                   // 0x30
  int32_t (*completion_a)(TeamObject* object);                            // 0x38
  void* host_private_c[4];                                                // 0x40
  int32_t (*wait)(TeamObject* object, void*, uint32_t, void*);            // 0x60
};
static_assert(sizeof(void*) == 8 && __builtin_offsetof(TeamObject, wait) == 0x60);

// Optional thread team through which a threaded driver submits its workers
// instead of starting threads.  Nothing in the library ever stores one.
struct ThreadTeam {
  TeamObject* object;
  void* unused_a;
  void* unused_b;
  void** buffer;  // [0] worker function, [1] address of the states array, [2] counter address
  TeamObject* second_object;
};

// Table of an alternative implementation; each slot gets the hook last.
struct HookTable {
  void* host_private[0xe0 / 8];                                                         // 0x00
  int32_t (*block_size)(int32_t n, int32_t upper, SolverContext* context, void* hook);  // 0xe0
  int32_t (*chol_lower)(int32_t n, int32_t nb, double* a, int32_t lda, double tol,
                        const double* tol_vector, int32_t strict, void* hook);  // 0xe8
  int32_t (*chol_upper)(int32_t n, double* a, int32_t nb, double tol, const double* tol_vector,
                        int32_t strict, void* hook);                                        // 0xf0
  int32_t (*tri_inverse_lower)(int32_t n, int32_t nb, double* a, int32_t lda, void* hook);  // 0xf8
  int32_t (*tri_inverse_upper)(int32_t n, double* a, int32_t nb, void* hook);               // 0x100
  int32_t (*product_lower)(int32_t n, int32_t nb, double* a, int32_t lda, void* hook);      // 0x108
  int32_t (*product_upper)(int32_t n, double* a, int32_t nb, void* hook);                   // 0x110
  int32_t (*spd_sweep)(int32_t n, int32_t k, double* a, int32_t lda, void* hook);           // 0x118
};
static_assert(__builtin_offsetof(HookTable, spd_sweep) == 0x118);

struct SolverContext {
  HostPool* allocator;
  int64_t user_value;
  int32_t option_1;
  int32_t option_7;
  int32_t thread_count;
  int32_t option_2;
  int32_t option_6;
  int32_t option_3;
  int32_t option_4;
  int32_t option_5;
  int32_t strict;
  int32_t option_9;
  int32_t reserved_1;
  int32_t reserved_2;
  int32_t option_15;
  int64_t reserved_3;
  double pivot_tolerance;
  int32_t option_14;
  int32_t option_16;
  int32_t option_17;
  int32_t option_18;
  int32_t option_19;
  double small_tolerance;
  int64_t reserved_4;
  int64_t reserved_5;
  int32_t schedule;  // 1 static, 0 dynamic task schedule
  int32_t option_24;
  uint8_t option_byte;
  int32_t option_26;
  int32_t size_464;
  int32_t size_64;
  ThreadTeam* team;
  void* hook;
  int32_t use_hook;
  HookTable* hook_table;
};

// Option numbers that the library itself sets or reads.
inline constexpr uint32_t kOptionThreadCount = 0;
inline constexpr uint32_t kOptionStrict = 8;
inline constexpr uint32_t kOptionSchedule = 23;
inline constexpr uint32_t kOptionUseHook = 29;
inline constexpr int32_t kScheduleStatic = 1;
inline constexpr int32_t kScheduleDynamic = 0;

// Allocates a context from allocator (an uninitialised block) and sets its
// defaults; null on allocation failure.
//   status: out, kStatusOk, or kStatusNoResources on allocation failure.
SolverContext* context_create(HostPool* allocator, int64_t user_value, int32_t* status);
// Sets the defaults into caller storage (team, hook, hook_table untouched):
// kStatusOutOfRange when storage or allocator is null, else kStatusOk.
int32_t context_init(SolverContext* storage, HostPool* allocator, int64_t user_value);
// The same without the null checks.
void context_init_unchecked(SolverContext* storage, HostPool* allocator, int64_t user_value);
// Releases the team, frees the record and nulls *context (must not be null).
void context_release(SolverContext** context);
void context_release_team(SolverContext* context);
// Sets option to value.  Returns kStatusOk when the value is stored (or the
// option is one that is accepted and ignored); kStatusOutOfRange for an
// unknown option or a value outside its range; kStatusNoAlternative for
// kOptionUseHook = 1 without a hook (use_hook is then 0).
int32_t context_set_option(SolverContext* context, uint32_t option, int32_t value);
// True when the alternative implementation is to be used.
inline bool context_uses_hook(const SolverContext* context) {
  return context->use_hook == 1 && context->hook != nullptr;
}

}  // namespace rs
