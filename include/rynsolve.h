/*
 * rynsolve.h - the host interface of librynsolve (Linux x86-64).
 *
 * librynsolve is a library of dense matrix decompositions that a host
 * process loads and drives through four C exports and a small set of
 * records whose slots are function pointers at fixed byte offsets.  This
 * header fixes every record that crosses the boundary, in both directions:
 *
 *   - the host's side: HostServices and the objects its slots return
 *     (HostPool, HostLock, HostThreadContext, HostThreadObject, HostLogTable)
 *     together with the two records the library hands to the host when it
 *     runs threads (ThreadStartRecord, ThreadWaitSet);
 *   - the library's side: ExtensionObject, SolverObject, the argument
 *     records of the SVD and QR operations, and the build-stamp record.
 *
 * ABI decisions (Linux x86-64, System V):
 *   - every slot is called with the record itself as its first argument
 *     (for HostServices, the table pointer);
 *   - parameter blocks ("N zero bytes") are passed as a pointer to a zeroed
 *     block; the literal 0 arguments are pointer-sized (void*, always null);
 *   - UTF-16 names are char16_t, NUL-terminated, with their length in
 *     characters passed as int64_t;
 *   - setting_exists returns int32_t of which only the low byte is tested;
 *   - effect-only slots return void;
 *   - HostThreadContext.wait returns int32_t, compared as uint32_t
 *     (RYNSOLVE_WAIT_INTERRUPTED is 0x803fc211);
 *   - operation slots take int32_t sizes and return int32_t statuses;
 *   - bytes of a host record that this header marks host_private are never
 *     read or written by the library; the host may keep its own data there.
 *
 * Order of use: call zoextent (or zoextver) with the services table first,
 * then rynsolve to obtain the extension object, then its solver_create slot.
 * Destroy every solver before releasing the extension.  docs/host.md is the
 * guide to writing a host.
 *
 * Language levels: the header stands alone in C89 and every later C (it
 * takes char16_t from <uchar.h>, which glibc offers at every level), and
 * in C++11 and later (char16_t and static_assert are C++11 keywords); an
 * older C++ stops at the #error below.
 */
#ifndef RYNSOLVE_H
#define RYNSOLVE_H

#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus) && __cplusplus < 201103L
#error "rynsolve.h needs C++11 or later (char16_t, static_assert)"
#endif

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#if defined(RYNSOLVE_BUILDING_LIBRARY)
#define RYNSOLVE_API __attribute__((visibility("default")))
#else
#define RYNSOLVE_API
#endif

/* ------------------------------------------------------------------------
 * Status codes returned by the operation slots
 * --------------------------------------------------------------------- */
enum {
  RYNSOLVE_OK = 0,              /* success */
  RYNSOLVE_REJECTED = -1,       /* input rejected, or an allocation failed */
  RYNSOLVE_NO_RESOURCES = 1,    /* records or locks of a blocked run could not be made */
  RYNSOLVE_WAIT_FAILED = 2,     /* waiting for worker threads failed */
  RYNSOLVE_NOT_POSITIVE = 5,    /* matrix not positive definite (or a later block failed) */
  RYNSOLVE_PIVOT_OVERFLOW = 8,  /* a pivot magnitude reached 1e38 */
  RYNSOLVE_OUT_OF_RANGE = 9,    /* option or value out of range */
  RYNSOLVE_NO_CONVERGENCE = 10, /* an iteration did not converge */
  RYNSOLVE_SWAP_REJECTED = 11,  /* a swap of Schur blocks was rejected */
  RYNSOLVE_INTERRUPTED = 13,    /* the calling thread's interrupt flag was set */
  RYNSOLVE_NO_ALTERNATIVE = 15, /* an alternative implementation was requested but is absent */
  RYNSOLVE_SORT_STACK = 1000    /* the eigenpair sort's stack was exhausted */
};

/* HostPool.allocate flag: the block must be zero-filled. */
#define RYNSOLVE_ALLOC_ZERO 0x80000000u
/* HostThreadContext.wait result: the wait was interrupted. */
#define RYNSOLVE_WAIT_INTERRUPTED 0x803fc211u
/* ThreadWaitSet.flags bit: return as soon as the waiter is interrupted. */
#define RYNSOLVE_WAIT_FLAG_INTERRUPTIBLE 4

typedef struct HostServices HostServices;
typedef struct HostPool HostPool;
typedef struct HostLock HostLock;
typedef struct HostThreadContext HostThreadContext;
typedef struct HostThreadObject HostThreadObject;
typedef struct HostLogTable HostLogTable;
typedef struct ThreadStartRecord ThreadStartRecord;
typedef struct ThreadWaitSet ThreadWaitSet;
typedef struct ExtensionObject ExtensionObject;
typedef struct SolverObject SolverObject;
typedef struct SvdRequest SvdRequest;
typedef struct QrRequest QrRequest;

/* ------------------------------------------------------------------------
 * Host records (implemented by the host, only read by the library)
 * --------------------------------------------------------------------- */

/* A named allocator.  Every array, record and object of the library comes
 * from one.  Blocks are aligned at least as a double. */
struct HostPool {
  void* host_private[2]; /* 0x00 */
  /* 0x10: release the pool and every block still allocated from it. */
  void (*destroy)(HostPool* pool);
  /* 0x18: a block of at least size bytes, null on failure.  flags is
   * RYNSOLVE_ALLOC_ZERO for a zero-filled block, 0 for an uninitialised one.
   * A size of 0 is answered with a valid block; a negative size fails. */
  void* (*allocate)(HostPool* pool, int64_t size, uint32_t flags);
  /* 0x20: the block goes back to the pool. */
  void (*free)(HostPool* pool, void* block);
  /* 0x28: the block moved or resized with its contents kept (up to the
   * smaller size); null on failure, and the old block then stays valid.
   * flags is always 0. */
  void* (*reallocate)(HostPool* pool, void* block, int64_t size, uint32_t flags);
};

/* A mutual-exclusion lock usable across threads; never re-acquired by the
 * thread that holds it. */
struct HostLock {
  void* host_private[2];                                         /* 0x00 */
  void (*close)(HostLock* lock);                                 /* 0x10: destroy */
  void (*acquire)(HostLock* lock, int32_t one_a, int32_t one_b); /* 0x18: (lock, 1, 1) */
  void (*release)(HostLock* lock);                               /* 0x20 */
};

/* The host's record of a thread: what current_thread returns for the
 * calling thread, and what start_thread returns for a new one. */
struct HostThreadContext {
  void* host_private[2]; /* 0x00 */
  /* 0x10: the library is done with the object (called on started threads'
   * objects only, never on the caller's own context). */
  void (*close)(HostThreadContext* object);
  /* 0x18: 1 when the thread is asked to stop; read atomically by the
   * library while other threads may raise it. */
  int32_t interrupt_flag;
  int32_t host_private_flag_pad;          /* 0x1c */
  uint8_t host_private_area[0xc8 - 0x20]; /* 0x20 */
  /* 0xc8: returns when every thread of the set has ended (0), when the wait
   * was interrupted (RYNSOLVE_WAIT_INTERRUPTED; only while the set's flags
   * hold RYNSOLVE_WAIT_FLAG_INTERRUPTIBLE), or on failure (any other value).
   * A second wait on threads already joined returns 0. */
  int32_t (*wait)(HostThreadContext* context, ThreadWaitSet* set);
  /* 0xd0: mode 0 raises the thread's interrupt request (its interrupt_flag
   * reads 1 and a wait pending on it returns); mode 1 withdraws it. */
  void (*interrupt)(HostThreadContext* object, int32_t mode, void* zero);
};

/* A per-thread object, made by make_thread_object before a thread starts,
 * named in its ThreadStartRecord and listed in the ThreadWaitSet. */
struct HostThreadObject {
  void* host_private[2];                     /* 0x00 */
  void (*close)(HostThreadObject* object);   /* 0x10: destroy */
  void* host_private_slot;                   /* 0x18 */
  void (*release)(HostThreadObject* object); /* 0x20: its thread was waited for */
};

/* The host's logging table, reached through HostServices.log_table. */
struct HostLogTable {
  void* host_private[0x90 / 8]; /* 0x00 */
  /* 0x90: a log handle for the UTF-16 name, null on failure. */
  void* (*open_log)(HostLogTable* table, const char16_t* name, int64_t length);
};

/* The host's table of services, handed in through zoextent or zoextver and
 * kept by the library for every later service call. */
struct HostServices {
  void* host_private_a[2]; /* 0x00 */
  /* 0x10: (table, 32 zero bytes, null, "") -> per-thread object or null */
  HostThreadObject* (*make_thread_object)(HostServices* table, const void* params, void* zero,
                                          const char* name);
  /* 0x18: (table, 24 zero bytes, null, "") -> lock or null */
  HostLock* (*make_lock)(HostServices* table, const void* params, void* zero, const char* name);
  void* host_private_b[2]; /* 0x20 */
  /* 0x30: (table, 24 zero bytes, parent handle or null, name) -> pool or null */
  HostPool* (*make_pool)(HostServices* table, const void* params, void* parent, const char* name);
  void* host_private_c[3]; /* 0x38 */
  /* 0x50: start a thread running record->entry(record->argument); returns
   * the started thread's object.  The host copies what it needs from the
   * record before returning. */
  HostThreadContext* (*start_thread)(HostServices* table, const ThreadStartRecord* record,
                                     void* zero, const char* name);
  /* 0x58: the calling thread's context. */
  HostThreadContext* (*current_thread)(HostServices* table);
  void* host_private_d; /* 0x60 */
  /* 0x68: low byte non-zero when the setting exists. */
  int32_t (*setting_exists)(HostServices* table, const char16_t* name, int64_t length);
  /* 0x70: 0 when the value was read into *value.  kind is 3; the caller
   * presets *value to 1 and *size to 8. */
  int32_t (*read_setting)(HostServices* table, const char16_t* name, int64_t length, int32_t kind,
                          int64_t* value, int64_t* size);
  void* host_private_e[(0xf8 - 0x78) / 8]; /* 0x78 */
  HostLogTable* log_table;                 /* 0xf8: a pointer, not a slot */
};

/* The record given to start_thread (80 bytes, zero except where noted). */
struct ThreadStartRecord {
  int32_t (*entry)(void* argument); /* 0: worker function */
  uint64_t reserved_a[2];           /* 8 */
  void* argument;                   /* 24: worker state */
  uint64_t reserved_b;              /* 32 */
  HostThreadObject* thread_object;  /* 40: its per-thread object */
  uint64_t reserved_c[4];           /* 48 */
};

/* The record given to HostThreadContext.wait (160 bytes, zero except where
 * noted). */
struct ThreadWaitSet {
  int64_t thread_count;              /* 0: started threads */
  HostThreadObject** thread_objects; /* 8: their per-thread objects */
  void* frame;                       /* 16: inside the waiter's frame; opaque */
  uint8_t option_a;                  /* 24: 1 */
  uint8_t reserved_pad[3];           /* 25 */
  int32_t option_b;                  /* 28: -1 */
  int32_t flags;                     /* 32: 2, plus 4 for an interruptible wait */
  int32_t reserved_a;                /* 36 */
  int32_t reserved_b;                /* 40 */
  uint8_t reserved_tail[160 - 44];   /* 44 */
};

/* ------------------------------------------------------------------------
 * Library records (made by the library, read by the host)
 * --------------------------------------------------------------------- */

/* Argument record of the SVD operation: A is m by n row-major and only read;
 * u (m by m), v (n by n) and s (min(m, n)) are written. */
struct SvdRequest {
  int32_t m; /* 0x00 */
  int32_t n; /* 0x04 */
  double* u; /* 0x08 */
  double* v; /* 0x10 */
  double* s; /* 0x18 */
};

/* Argument record of the QR operation: A is m by n row-major (m >= n) and
 * only read; q (m by m) and r (n by n, upper triangular) are written. */
struct QrRequest {
  int32_t m; /* 0x00 */
  int32_t n; /* 0x04 */
  double* q; /* 0x08 */
  double* r; /* 0x10 */
};

/* The solver.  Operation slots, each returning a status:
 *   op_cholesky: A (n by n row-major, upper triangle read) becomes U with
 *     A = U'U, zeros below the diagonal whatever the status.
 *   op_eigen: eigenvalues (and right eigenvectors when vectors is not null)
 *     sorted by descending real part.  options[0] != 0 selects the symmetric
 *     method (values: n doubles; with vectors, the input is read from the
 *     vectors array), 0 the general method (values: n (real, imaginary)
 *     pairs).
 *   op_spd_inverse: A becomes the full symmetric inverse.
 *   op_svd: full singular value decomposition.
 *   op_spd_inverse_checked: as op_spd_inverse after rejecting (-1) a missing
 *     value (top 16 bits all ones) or an asymmetry beyond the tolerance.
 *   op_qr: A = QR with the full m by m Q. */
struct SolverObject {
  void* parent;     /* 0x00 */
  HostPool* pool;   /* 0x08 */
  void* log;        /* 0x10 */
  uint8_t* options; /* 0x18: 32-byte block, host-written */
  int32_t (*op_cholesky)(SolverObject* solver, double* a, int32_t n); /* 0x20 */
  int32_t (*op_eigen)(SolverObject* solver, double* a, int32_t n, double* values,
                      double* vectors);                                          /* 0x28 */
  int32_t (*op_spd_inverse)(SolverObject* solver, double* a, int32_t n);         /* 0x30 */
  int32_t (*op_svd)(SolverObject* solver, const double* a, SvdRequest* request); /* 0x38 */
  int32_t (*op_spd_inverse_checked)(SolverObject* solver, double* a, int32_t n); /* 0x40 */
  int32_t (*op_qr)(SolverObject* solver, const double* a, QrRequest* request);   /* 0x48 */
  uint64_t reserved;                                                             /* 0x50: zero */
};

/* The extension object returned by rynsolve (136 bytes). */
struct ExtensionObject {
  uint32_t magic;         /* 0x00: 0x6f76656e */
  uint32_t reserved_a[5]; /* 0x04 */
  /* 0x18: writes 7, 1, 1; returns 0 */
  int64_t (*extension_version_interface)(ExtensionObject* object, uint64_t* a, uint64_t* b,
                                         uint64_t* c);
  /* 0x20: writes 1, 0, 0; returns 0 */
  int64_t (*extension_version_object)(ExtensionObject* object, uint64_t* a, uint64_t* b,
                                      uint64_t* c);
  uint64_t reserved_b; /* 0x28 */
  /* 0x30: destroys the extension pool; returns 0 */
  int64_t (*extension_release)(ExtensionObject* object);
  uint64_t reserved_c[2];                                  /* 0x38 */
  void* parent;                                            /* 0x48: the host handle */
  uint64_t reserved_d[4];                                  /* 0x50 */
  HostPool* pool;                                          /* 0x70: the extension pool */
  SolverObject* (*solver_create)(ExtensionObject* object); /* 0x78: null on failure */
  int64_t (*solver_destroy)(ExtensionObject* object, SolverObject* solver); /* 0x80 */
};

#define RYNSOLVE_EXTENSION_MAGIC 0x6f76656eu
#define RYNSOLVE_BUILD_STAMP_BYTES 208

/* The build-stamp record that zovercn1 copies (26 eight-byte words). */
typedef struct BuildStamp {
  const char* release;        /* 0x00: release, maintenance level and date */
  const char* build_path;     /* 0x08 */
  const char* empty_a;        /* 0x10 */
  uint64_t build_time;        /* 0x18: seconds since 1970-01-01 UTC, upper half zero */
  const char* module_name;    /* 0x20 */
  const char* build_id;       /* 0x28 */
  const char* component_name; /* 0x30 */
  const char* build_id_2;     /* 0x38 */
  const char* empty_b;        /* 0x40 */
  const char* label;          /* 0x48 */
  const char* separator;      /* 0x50 */
  const char* empty_c;        /* 0x58 */
  const char* hotfix_field;   /* 0x60: 65 characters */
  const char* empty_d;        /* 0x68 */
  const char* image_field;    /* 0x70: 65 characters */
  const char* platform_code;  /* 0x78 */
  const char* build_date;     /* 0x80 */
  uint64_t zero[9];           /* 0x88 */
} BuildStamp;

/* ------------------------------------------------------------------------
 * Exports
 * --------------------------------------------------------------------- */

/* Stores the services table for every later service call; returns 0. */
RYNSOLVE_API int64_t zoextent(HostServices* services);
/* Writes 7 to *first and 1 to *second, stores the table; returns 0. */
RYNSOLVE_API int64_t zoextver(HostServices* services, uint64_t* first, uint64_t* second);
/* The extension object, or null (also while no services table is bound). */
RYNSOLVE_API ExtensionObject* rynsolve(void* ignored, void* parent);
/* Copies the 208-byte build-stamp record into buffer; returns 0. */
RYNSOLVE_API int64_t zovercn1(void* buffer);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(HostPool) == 0x30, "HostPool layout");
static_assert(offsetof(HostLock, release) == 0x20, "HostLock layout");
static_assert(offsetof(HostThreadContext, interrupt_flag) == 0x18, "HostThreadContext layout");
static_assert(offsetof(HostThreadContext, wait) == 0xc8, "HostThreadContext layout");
static_assert(offsetof(HostThreadContext, interrupt) == 0xd0, "HostThreadContext layout");
static_assert(offsetof(HostThreadObject, release) == 0x20, "HostThreadObject layout");
static_assert(offsetof(HostLogTable, open_log) == 0x90, "HostLogTable layout");
static_assert(offsetof(HostServices, make_thread_object) == 0x10, "HostServices layout");
static_assert(offsetof(HostServices, make_lock) == 0x18, "HostServices layout");
static_assert(offsetof(HostServices, make_pool) == 0x30, "HostServices layout");
static_assert(offsetof(HostServices, start_thread) == 0x50, "HostServices layout");
static_assert(offsetof(HostServices, current_thread) == 0x58, "HostServices layout");
static_assert(offsetof(HostServices, setting_exists) == 0x68, "HostServices layout");
static_assert(offsetof(HostServices, read_setting) == 0x70, "HostServices layout");
static_assert(offsetof(HostServices, log_table) == 0xf8, "HostServices layout");
static_assert(sizeof(ThreadStartRecord) == 80, "ThreadStartRecord layout");
static_assert(offsetof(ThreadStartRecord, argument) == 24, "ThreadStartRecord layout");
static_assert(offsetof(ThreadStartRecord, thread_object) == 40, "ThreadStartRecord layout");
static_assert(sizeof(ThreadWaitSet) == 160, "ThreadWaitSet layout");
static_assert(offsetof(ThreadWaitSet, flags) == 32, "ThreadWaitSet layout");
static_assert(sizeof(SvdRequest) == 0x20, "SvdRequest layout");
static_assert(sizeof(QrRequest) == 0x18, "QrRequest layout");
static_assert(sizeof(SolverObject) == 88, "SolverObject layout");
static_assert(offsetof(SolverObject, op_qr) == 0x48, "SolverObject layout");
static_assert(sizeof(ExtensionObject) == 136, "ExtensionObject layout");
static_assert(offsetof(ExtensionObject, extension_release) == 0x30, "ExtensionObject layout");
static_assert(offsetof(ExtensionObject, parent) == 0x48, "ExtensionObject layout");
static_assert(offsetof(ExtensionObject, pool) == 0x70, "ExtensionObject layout");
static_assert(offsetof(ExtensionObject, solver_destroy) == 0x80, "ExtensionObject layout");
static_assert(sizeof(BuildStamp) == RYNSOLVE_BUILD_STAMP_BYTES, "BuildStamp layout");
#endif

#endif /* RYNSOLVE_H */
