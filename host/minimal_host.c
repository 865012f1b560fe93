/*
 * minimal_host.c - a minimal host of librynsolve, written from the public
 * header alone; docs/host.md walks through it.
 *
 * It fills the service table with the least a host needs: pools on malloc
 * that free what is left when they are destroyed, locks on POSIX mutexes,
 * one thread context for the thread that calls the library, a log table,
 * and no settings.  Without the setting "host.cpucorecount" the library
 * runs every operation on the calling thread and starts no thread, so the
 * thread slots here only answer failure.
 *
 * It then binds the table, makes the extension and a solver, runs the
 * Cholesky root on a 2 by 2 matrix and on a 2000 by 2000 one (a blocked
 * run, which takes locks and the calling thread's context) and the
 * symmetric eigen-decomposition, releases everything and checks that no
 * block, pool or lock is left.  Exit status 0 when all is as expected.
 *
 * Build against an installed library:
 *   cc minimal_host.c $(pkg-config --cflags --libs rynsolve) -lpthread -lm
 */
#define _POSIX_C_SOURCE 200809L
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rynsolve.h"

/* ---- pools ---------------------------------------------------------------- */

/* Every block starts with a header that links it into its pool, so that
 * destroy can free the blocks still allocated; 16 bytes keep the block
 * aligned as malloc's. */
typedef struct Block {
  struct Block* prev;
  struct Block* next;
} Block;

typedef struct Pool {
  HostPool slots; /* first, so that a HostPool* is a Pool* */
  pthread_mutex_t mutex;
  Block blocks; /* circular list of live blocks */
} Pool;

static long live_pools;

static void block_link(Pool* pool, Block* b) {
  b->next = pool->blocks.next;
  b->prev = &pool->blocks;
  pool->blocks.next->prev = b;
  pool->blocks.next = b;
}

static void block_unlink(Block* b) {
  b->prev->next = b->next;
  b->next->prev = b->prev;
}

static void* pool_allocate(HostPool* host_pool, int64_t size, uint32_t flags) {
  Pool* pool = (Pool*)host_pool;
  Block* b;
  if (size < 0 || (uint64_t)size > (uint64_t)SIZE_MAX - sizeof(Block)) return NULL;
  b = (Block*)malloc(sizeof(Block) + (size_t)size);
  if (b == NULL) return NULL;
  if (flags & RYNSOLVE_ALLOC_ZERO) memset(b + 1, 0, (size_t)size);
  pthread_mutex_lock(&pool->mutex);
  block_link(pool, b);
  pthread_mutex_unlock(&pool->mutex);
  return b + 1;
}

static void pool_free(HostPool* host_pool, void* block) {
  Pool* pool = (Pool*)host_pool;
  Block* b = (Block*)block - 1;
  pthread_mutex_lock(&pool->mutex);
  block_unlink(b);
  pthread_mutex_unlock(&pool->mutex);
  free(b);
}

static void* pool_reallocate(HostPool* host_pool, void* block, int64_t size, uint32_t flags) {
  Pool* pool = (Pool*)host_pool;
  Block* old = (Block*)block - 1;
  Block* b;
  (void)flags;
  if (size < 0 || (uint64_t)size > (uint64_t)SIZE_MAX - sizeof(Block)) return NULL;
  pthread_mutex_lock(&pool->mutex);
  block_unlink(old);
  b = (Block*)realloc(old, sizeof(Block) + (size_t)size);
  block_link(pool, b != NULL ? b : old); /* on failure the old block stays valid */
  pthread_mutex_unlock(&pool->mutex);
  return b != NULL ? b + 1 : NULL;
}

static void pool_destroy(HostPool* host_pool) {
  Pool* pool = (Pool*)host_pool;
  while (pool->blocks.next != &pool->blocks) {
    Block* b = pool->blocks.next;
    block_unlink(b);
    free(b);
  }
  pthread_mutex_destroy(&pool->mutex);
  free(pool);
  --live_pools;
}

static HostPool* make_pool(HostServices* table, const void* params, void* parent,
                           const char* name) {
  Pool* pool = (Pool*)calloc(1, sizeof(Pool));
  (void)table;
  (void)params;
  (void)parent; /* a host may make the pool a child of its own handle */
  (void)name;
  if (pool == NULL) return NULL;
  pthread_mutex_init(&pool->mutex, NULL);
  pool->blocks.next = pool->blocks.prev = &pool->blocks;
  pool->slots.destroy = pool_destroy;
  pool->slots.allocate = pool_allocate;
  pool->slots.free = pool_free;
  pool->slots.reallocate = pool_reallocate;
  ++live_pools;
  return &pool->slots;
}

/* ---- locks ---------------------------------------------------------------- */

typedef struct Lock {
  HostLock slots;
  pthread_mutex_t mutex;
} Lock;

static long live_locks;

static void lock_close(HostLock* lock) {
  pthread_mutex_destroy(&((Lock*)lock)->mutex);
  free(lock);
  --live_locks;
}

static void lock_acquire(HostLock* lock, int32_t one_a, int32_t one_b) {
  (void)one_a;
  (void)one_b;
  pthread_mutex_lock(&((Lock*)lock)->mutex);
}

static void lock_release(HostLock* lock) { pthread_mutex_unlock(&((Lock*)lock)->mutex); }

static HostLock* make_lock(HostServices* table, const void* params, void* zero, const char* name) {
  Lock* lock = (Lock*)calloc(1, sizeof(Lock));
  (void)table;
  (void)params;
  (void)zero;
  (void)name;
  if (lock == NULL) return NULL;
  pthread_mutex_init(&lock->mutex, NULL);
  lock->slots.close = lock_close;
  lock->slots.acquire = lock_acquire;
  lock->slots.release = lock_release;
  ++live_locks;
  return &lock->slots;
}

/* ---- threads -------------------------------------------------------------- */

/* This host calls the library from its main thread only, so one context
 * serves; a host with several threads gives each thread its own. */
static HostThreadContext main_context;

static void context_close(HostThreadContext* context) { (void)context; }

/* No thread is ever started (see make_thread_object), so a wait has
 * nothing to join. */
static int32_t context_wait(HostThreadContext* context, ThreadWaitSet* set) {
  (void)context;
  return set->thread_count == 0 ? 0 : 1;
}

/* Mode 0 raises the interrupt request, mode 1 withdraws it.  A host whose
 * other threads raise it must store the flag atomically. */
static void context_interrupt(HostThreadContext* context, int32_t mode, void* zero) {
  (void)zero;
  context->interrupt_flag = mode == 0 ? 1 : 0;
}

static HostThreadContext* current_thread(HostServices* table) {
  (void)table;
  return &main_context;
}

/* Without "host.cpucorecount" the library asks for no thread; should it
 * ever, these answers make it run on the calling thread or fail cleanly. */
static HostThreadObject* make_thread_object(HostServices* table, const void* params, void* zero,
                                            const char* name) {
  (void)table;
  (void)params;
  (void)zero;
  (void)name;
  return NULL;
}

static HostThreadContext* start_thread(HostServices* table, const ThreadStartRecord* record,
                                       void* zero, const char* name) {
  (void)table;
  (void)record;
  (void)zero;
  (void)name;
  return NULL;
}

/* ---- settings and logs ---------------------------------------------------- */

static int32_t setting_exists(HostServices* table, const char16_t* name, int64_t length) {
  (void)table;
  (void)name;
  (void)length;
  return 0; /* no settings: the library keeps its defaults */
}

static int32_t read_setting(HostServices* table, const char16_t* name, int64_t length, int32_t kind,
                            int64_t* value, int64_t* size) {
  (void)table;
  (void)name;
  (void)length;
  (void)kind;
  (void)value;
  (void)size;
  return 1; /* not read */
}

/* The library keeps each solver's log handle and never writes to it. */
static char the_log;

static void* open_log(HostLogTable* table, const char16_t* name, int64_t length) {
  (void)table;
  (void)name;
  (void)length;
  return &the_log;
}

static HostLogTable log_table;
static HostServices services;

static void fill_services(void) {
  main_context.close = context_close;
  main_context.wait = context_wait;
  main_context.interrupt = context_interrupt;
  log_table.open_log = open_log;
  services.make_thread_object = make_thread_object;
  services.make_lock = make_lock;
  services.make_pool = make_pool;
  services.start_thread = start_thread;
  services.current_thread = current_thread;
  services.setting_exists = setting_exists;
  services.read_setting = read_setting;
  services.log_table = &log_table;
}

/* ---- the library in use --------------------------------------------------- */

static int failures;

static void expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "minimal host: %s\n", what);
    ++failures;
  }
}

/* The Cholesky root of the n by n matrix n*I + ones (row-major), checked
 * on a few entries of U'U. */
static void blocked_cholesky(SolverObject* solver, int32_t n) {
  double* a = (double*)malloc((size_t)n * (size_t)n * sizeof(double));
  int32_t i, j, k, status;
  double worst = 0.0;
  if (a == NULL) {
    expect(0, "no memory for the blocked run");
    return;
  }
  for (i = 0; i < n; ++i)
    for (j = 0; j < n; ++j) a[(size_t)i * n + j] = 1.0 + (i == j ? n : 0.0);
  status = solver->op_cholesky(solver, a, n);
  expect(status == RYNSOLVE_OK, "the blocked Cholesky root failed");
  for (i = 0; i < n; i += 97) {
    for (j = i; j < n; j += 89) {
      double s = 0.0;
      for (k = 0; k <= i; ++k) s += a[(size_t)k * n + i] * a[(size_t)k * n + j];
      worst = fmax(worst, fabs(s - (1.0 + (i == j ? n : 0.0))));
    }
  }
  expect(worst <= 1e-10 * n, "U'U differs from A in the blocked run");
  expect(a[(size_t)(n - 1) * n] == 0.0, "the lower triangle was not zeroed");
  free(a);
}

int main(void) {
  uint64_t first = 0, second = 0, a = 0, b = 0, c = 0;
  ExtensionObject* ext;
  SolverObject* solver;
  BuildStamp stamp;
  double small[4] = {4, 2, 2, 5};
  double sym[4] = {2, 1, 1, 2}, values[2], vectors[4];
  int32_t status;

  fill_services();
  zoextver(&services, &first, &second);
  zovercn1(&stamp);
  printf("librynsolve %s, interface %lu.%lu\n", stamp.release, (unsigned long)first,
         (unsigned long)second);

  ext = rynsolve(NULL, NULL);
  if (ext == NULL || ext->magic != RYNSOLVE_EXTENSION_MAGIC) {
    fprintf(stderr, "minimal host: rynsolve() gave no extension object\n");
    return 1;
  }
  ext->extension_version_interface(ext, &a, &b, &c);
  expect(a == 7 && b == 1 && c == 1, "unexpected extension interface version");
  solver = ext->solver_create(ext);
  if (solver == NULL) {
    fprintf(stderr, "minimal host: solver_create failed\n");
    ext->extension_release(ext);
    return 1;
  }

  /* A = U'U with U = [2 1; 0 2]. */
  status = solver->op_cholesky(solver, small, 2);
  expect(status == RYNSOLVE_OK, "the Cholesky root failed");
  expect(small[0] == 2 && small[1] == 1 && small[2] == 0 && small[3] == 2, "wrong Cholesky root");

  blocked_cholesky(solver, 2000);

  /* Byte 0 of the options block selects the symmetric method; with
   * vectors, the input is read from the vectors array. */
  solver->options[0] = 1;
  memcpy(vectors, sym, sizeof(sym));
  status = solver->op_eigen(solver, sym, 2, values, vectors);
  expect(status == RYNSOLVE_OK, "the symmetric eigen-decomposition failed");
  expect(fabs(values[0] - 3) < 1e-14 && fabs(values[1] - 1) < 1e-14, "wrong eigenvalues");
  printf("cholesky root [2 1; 0 2], eigenvalues %g %g\n", values[0], values[1]);

  ext->solver_destroy(ext, solver);
  ext->extension_release(ext);
  expect(live_pools == 0, "a pool was left");
  expect(live_locks == 0, "a lock was left");
  if (failures != 0) return 1;
  printf("minimal host: ok\n");
  return 0;
}
