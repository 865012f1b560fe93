// The public header on its own: every record that crosses the boundary with
// the host has its fields at the fixed byte offsets, with the fixed sizes
// and slot types.  This file includes nothing but rynsolve.h, so it also
// shows that the header stands alone.
#include "rynsolve.h"

namespace {

template <typename A, typename B>
struct Same {
  static constexpr bool value = false;
};
// More specialised than the primary template, so the compiler prefers it exactly when both
// arguments are one and the same type.
template <typename A>
struct Same<A, A> {
  static constexpr bool value = true;
};

// Runs entirely at compile time: offsetof, sizeof and decltype need no object of the record. The
// offset check catches a moved field, and the type check catches one that changed while keeping
// its width. A function pointer type can be passed as Type because its commas lie inside
// parentheses; a template type with a bare comma between angle brackets would be split into two
// macro arguments.
#define CHECK_FIELD(Record, field, offset, Type)                                    \
  static_assert(offsetof(Record, field) == (offset), #Record "." #field " offset"); \
  static_assert(sizeof(Record::field) == sizeof(Type), #Record "." #field " size"); \
  static_assert(Same<decltype(Record::field), Type>::value, #Record "." #field " type")

// ---- HostServices -----------------------------------------------------------
CHECK_FIELD(HostServices, make_thread_object, 0x10,
            HostThreadObject* (*)(HostServices*, const void*, void*, const char*));
// Eight bytes after make_thread_object at 0x10, so the offsets assume 8-byte pointers. These
// factory slots differ in type only by what they return.
CHECK_FIELD(HostServices, make_lock, 0x18,
            HostLock* (*)(HostServices*, const void*, void*, const char*));
CHECK_FIELD(HostServices, make_pool, 0x30,
            HostPool* (*)(HostServices*, const void*, void*, const char*));
CHECK_FIELD(HostServices, start_thread, 0x50,
            HostThreadContext* (*)(HostServices*, const ThreadStartRecord*, void*, const char*));
CHECK_FIELD(HostServices, current_thread, 0x58, HostThreadContext* (*)(HostServices*));
CHECK_FIELD(HostServices, setting_exists, 0x68,
            int32_t (*)(HostServices*, const char16_t*, int64_t));
CHECK_FIELD(HostServices, read_setting, 0x70,
            int32_t (*)(HostServices*, const char16_t*, int64_t, int32_t, int64_t*, int64_t*));
CHECK_FIELD(HostServices, log_table, 0xf8, HostLogTable*);
// log_table at 0xf8 takes 8 bytes and ends at 0x100, so this also fails if a field is appended
// after it.
static_assert(sizeof(HostServices) == 0x100, "HostServices size");

// ---- logging table ------------------------------------------------------------
CHECK_FIELD(HostLogTable, open_log, 0x90, void* (*)(HostLogTable*, const char16_t*, int64_t));
static_assert(sizeof(HostLogTable) == 0x98, "HostLogTable size");

// ---- HostPool -----------------------------------------------------------------
CHECK_FIELD(HostPool, destroy, 0x10, void (*)(HostPool*));
CHECK_FIELD(HostPool, allocate, 0x18, void* (*)(HostPool*, int64_t, uint32_t));
CHECK_FIELD(HostPool, free, 0x20, void (*)(HostPool*, void*));
CHECK_FIELD(HostPool, reallocate, 0x28, void* (*)(HostPool*, void*, int64_t, uint32_t));
static_assert(sizeof(HostPool) == 0x30, "HostPool size");
// Bit 31 alone: it fits the uint32_t last parameter of allocate and reallocate, but is too large
// for a positive int32_t.
static_assert(RYNSOLVE_ALLOC_ZERO == 0x80000000u, "zero-fill flag");

// ---- HostLock -----------------------------------------------------------------
CHECK_FIELD(HostLock, close, 0x10, void (*)(HostLock*));
CHECK_FIELD(HostLock, acquire, 0x18, void (*)(HostLock*, int32_t, int32_t));
// Has the same type as close, so only the offset check can tell if the two slots are swapped.
CHECK_FIELD(HostLock, release, 0x20, void (*)(HostLock*));
static_assert(sizeof(HostLock) == 0x28, "HostLock size");

// ---- HostThreadContext (and the started threads' objects) ---------------------
CHECK_FIELD(HostThreadContext, close, 0x10, void (*)(HostThreadContext*));
// Ends at 0x1c, while the next field checked, wait, starts at 0xc8. The 172 bytes between are held
// in place only by the offset of wait.
CHECK_FIELD(HostThreadContext, interrupt_flag, 0x18, int32_t);
CHECK_FIELD(HostThreadContext, wait, 0xc8, int32_t (*)(HostThreadContext*, ThreadWaitSet*));
CHECK_FIELD(HostThreadContext, interrupt, 0xd0, void (*)(HostThreadContext*, int32_t, void*));
static_assert(sizeof(HostThreadContext) == 0xd8, "HostThreadContext size");
// The wait slot returns int32_t, where these bits read as -2143305199. Comparing that with an
// unsigned 32-bit constant converts it modulo 2^32, so the two still match.
static_assert(RYNSOLVE_WAIT_INTERRUPTED == 0x803fc211u, "interrupted wait result");
static_assert(RYNSOLVE_WAIT_FLAG_INTERRUPTIBLE == 4, "interruptible wait flag");

// ---- per-thread object -------------------------------------------------------
CHECK_FIELD(HostThreadObject, close, 0x10, void (*)(HostThreadObject*));
CHECK_FIELD(HostThreadObject, release, 0x20, void (*)(HostThreadObject*));
static_assert(sizeof(HostThreadObject) == 0x28, "HostThreadObject size");

// ---- ThreadStartRecord (80 bytes) ---------------------------------------------
CHECK_FIELD(ThreadStartRecord, entry, 0, int32_t (*)(void*));
// The entry pointer ends at byte 8, so bytes 8 to 23 come before this field and a change in their
// total size shows up here.
CHECK_FIELD(ThreadStartRecord, argument, 24, void*);
CHECK_FIELD(ThreadStartRecord, thread_object, 40, HostThreadObject*);
// thread_object ends at byte 48; the remaining 32 bytes are covered by this size check alone.
static_assert(sizeof(ThreadStartRecord) == 80, "ThreadStartRecord size");

// ---- ThreadWaitSet (160 bytes) --------------------------------------------------
CHECK_FIELD(ThreadWaitSet, thread_count, 0, int64_t);
CHECK_FIELD(ThreadWaitSet, thread_objects, 8, HostThreadObject**);
CHECK_FIELD(ThreadWaitSet, frame, 16, void*);
CHECK_FIELD(ThreadWaitSet, option_a, 24, uint8_t);
// option_a fills only byte 24, and an int32_t needs 4-byte alignment, so this field lands on 28
// and not on 25.
CHECK_FIELD(ThreadWaitSet, option_b, 28, int32_t);
CHECK_FIELD(ThreadWaitSet, flags, 32, int32_t);
CHECK_FIELD(ThreadWaitSet, reserved_a, 36, int32_t);
CHECK_FIELD(ThreadWaitSet, reserved_b, 40, int32_t);
// reserved_b ends at byte 44, which leaves a tail of 116 bytes that only the total size pins.
static_assert(sizeof(ThreadWaitSet) == 160, "ThreadWaitSet size");

// ---- ExtensionObject (136 bytes) -------------------------------------------------
CHECK_FIELD(ExtensionObject, magic, 0x00, uint32_t);
CHECK_FIELD(ExtensionObject, extension_version_interface, 0x18,
            int64_t (*)(ExtensionObject*, uint64_t*, uint64_t*, uint64_t*));
// Same signature as the slot before it, so exchanging the two would pass the size and type checks
// and fail only on the offsets.
CHECK_FIELD(ExtensionObject, extension_version_object, 0x20,
            int64_t (*)(ExtensionObject*, uint64_t*, uint64_t*, uint64_t*));
CHECK_FIELD(ExtensionObject, extension_release, 0x30, int64_t (*)(ExtensionObject*));
CHECK_FIELD(ExtensionObject, parent, 0x48, void*);
CHECK_FIELD(ExtensionObject, pool, 0x70, HostPool*);
CHECK_FIELD(ExtensionObject, solver_create, 0x78, SolverObject* (*)(ExtensionObject*));
CHECK_FIELD(ExtensionObject, solver_destroy, 0x80, int64_t (*)(ExtensionObject*, SolverObject*));
static_assert(sizeof(ExtensionObject) == 136, "ExtensionObject size");
static_assert(RYNSOLVE_EXTENSION_MAGIC == 0x6f76656eu, "extension magic");

// ---- SolverObject (88 bytes) -----------------------------------------------------
CHECK_FIELD(SolverObject, parent, 0x00, void*);
CHECK_FIELD(SolverObject, pool, 0x08, HostPool*);
CHECK_FIELD(SolverObject, log, 0x10, void*);
// A pointer to option bytes held outside the record, so its 8 bytes here do not depend on how many
// options there are. The pointed-to bytes are not const: callers write options[0] to select the
// eigen method before calling op_eigen.
CHECK_FIELD(SolverObject, options, 0x18, uint8_t*);
CHECK_FIELD(SolverObject, op_cholesky, 0x20, int32_t (*)(SolverObject*, double*, int32_t));
CHECK_FIELD(SolverObject, op_eigen, 0x28,
            int32_t (*)(SolverObject*, double*, int32_t, double*, double*));
// op_cholesky, this slot and op_spd_inverse_checked share one type. A mix-up among them would
// still compile at the call site and run the wrong operation, so their offsets matter most.
CHECK_FIELD(SolverObject, op_spd_inverse, 0x30, int32_t (*)(SolverObject*, double*, int32_t));
// The const on the input matrix is part of the compared type, so dropping it from the header fails
// here.
CHECK_FIELD(SolverObject, op_svd, 0x38, int32_t (*)(SolverObject*, const double*, SvdRequest*));
CHECK_FIELD(SolverObject, op_spd_inverse_checked, 0x40,
            int32_t (*)(SolverObject*, double*, int32_t));
CHECK_FIELD(SolverObject, op_qr, 0x48, int32_t (*)(SolverObject*, const double*, QrRequest*));
CHECK_FIELD(SolverObject, reserved, 0x50, uint64_t);
static_assert(sizeof(SolverObject) == 88, "SolverObject size");

// ---- operation requests ------------------------------------------------------------
CHECK_FIELD(SvdRequest, m, 0x00, int32_t);
CHECK_FIELD(SvdRequest, n, 0x04, int32_t);
// m and n fill the first 8 bytes together, so the pointers start at 8 without padding.
CHECK_FIELD(SvdRequest, u, 0x08, double*);
CHECK_FIELD(SvdRequest, v, 0x10, double*);
// u, v and s have one type and callers fill the request by position, so a changed order would send
// results to the wrong arrays without a compile error.
CHECK_FIELD(SvdRequest, s, 0x18, double*);
static_assert(sizeof(SvdRequest) == 0x20, "SvdRequest size");
CHECK_FIELD(QrRequest, m, 0x00, int32_t);
CHECK_FIELD(QrRequest, n, 0x04, int32_t);
CHECK_FIELD(QrRequest, q, 0x08, double*);
CHECK_FIELD(QrRequest, r, 0x10, double*);
static_assert(sizeof(QrRequest) == 0x18, "QrRequest size");

// ---- build stamp (208 bytes, 26 words) -----------------------------------------------
CHECK_FIELD(BuildStamp, release, 0x00, const char*);
CHECK_FIELD(BuildStamp, build_path, 0x08, const char*);
CHECK_FIELD(BuildStamp, empty_a, 0x10, const char*);
// An integer among the string pointers, but also 8 bytes wide, so the fields keep advancing in
// steps of 8.
CHECK_FIELD(BuildStamp, build_time, 0x18, uint64_t);
CHECK_FIELD(BuildStamp, module_name, 0x20, const char*);
CHECK_FIELD(BuildStamp, build_id, 0x28, const char*);
CHECK_FIELD(BuildStamp, component_name, 0x30, const char*);
CHECK_FIELD(BuildStamp, build_id_2, 0x38, const char*);
CHECK_FIELD(BuildStamp, empty_b, 0x40, const char*);
CHECK_FIELD(BuildStamp, label, 0x48, const char*);
CHECK_FIELD(BuildStamp, separator, 0x50, const char*);
CHECK_FIELD(BuildStamp, empty_c, 0x58, const char*);
CHECK_FIELD(BuildStamp, hotfix_field, 0x60, const char*);
CHECK_FIELD(BuildStamp, empty_d, 0x68, const char*);
CHECK_FIELD(BuildStamp, image_field, 0x70, const char*);
CHECK_FIELD(BuildStamp, platform_code, 0x78, const char*);
CHECK_FIELD(BuildStamp, build_date, 0x80, const char*);
// The 17 words before it end at 17 * 8 = 136 = 0x88, and 72 bytes make 9 more, giving 26 words or
// 208 bytes. The element type is left unchecked.
static_assert(offsetof(BuildStamp, zero) == 0x88 && sizeof(BuildStamp::zero) == 72,
              "build stamp zero tail");
// Ties the macro to the real size, so code using either one agrees.
static_assert(sizeof(BuildStamp) == 208 && RYNSOLVE_BUILD_STAMP_BYTES == 208, "BuildStamp size");

// ---- exports --------------------------------------------------------------------------
static_assert(Same<decltype(&zoextent), int64_t (*)(HostServices*)>::value, "zoextent");
// Taking the address inside decltype is unevaluated, so the exports need not be linked in. An
// overload would make the expression ambiguous, and from C++17 on an added noexcept would change
// the type; both stop the build.
static_assert(Same<decltype(&zoextver), int64_t (*)(HostServices*, uint64_t*, uint64_t*)>::value,
              "zoextver");
static_assert(Same<decltype(&rynsolve), ExtensionObject* (*)(void*, void*)>::value, "rynsolve");
static_assert(Same<decltype(&zovercn1), int64_t (*)(void*)>::value, "zovercn1");

// ---- status codes ------------------------------------------------------------------------
static_assert(RYNSOLVE_OK == 0 && RYNSOLVE_REJECTED == -1 && RYNSOLVE_NO_RESOURCES == 1 &&
                  RYNSOLVE_WAIT_FAILED == 2 && RYNSOLVE_NOT_POSITIVE == 5 &&
                  RYNSOLVE_PIVOT_OVERFLOW == 8 && RYNSOLVE_OUT_OF_RANGE == 9 &&
                  RYNSOLVE_NO_CONVERGENCE == 10 && RYNSOLVE_SWAP_REJECTED == 11 &&
                  RYNSOLVE_INTERRUPTED == 13 && RYNSOLVE_NO_ALTERNATIVE == 15 &&
                  RYNSOLVE_SORT_STACK == 1000,
              "status codes");

}  // namespace
