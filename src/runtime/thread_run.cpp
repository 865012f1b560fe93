// Start and join protocol of the threaded runs on host threads.
#include "runtime/thread_run.h"

#include <cstring>

#include "common/status.h"
#include "runtime/host_services.h"

namespace rs {
namespace {

// Wait set flags: 2 always, 4 added for an interruptible wait.
constexpr int32_t kWaitFlagsBase = 2;

void raise_abort(ThreadRun* run) {
  if (run->abort != nullptr) atomic_add_fetch(&run->abort->value, 1);
}

// One wait of the calling thread on the started threads.  The wait set's
// frame word names an address of this frame; the host gives it its own
// meaning and the library never reads it.
uint32_t wait_once(ThreadRun* run, HostThreadContext* waiter) {
  int32_t frame_marker = 0;
  run->wait_set.frame = &frame_marker;
  run->wait_set.thread_count = run->started;
  const uint32_t result = thread_wait(waiter, &run->wait_set);
  run->wait_set.frame = nullptr;
  return result;
}

}  // namespace

int32_t thread_run_prepare(ThreadRun* run, HostPool* allocator, int32_t threads) {
  std::memset(static_cast<void*>(run), 0, sizeof(*run));
  run->allocator = allocator;
  run->threads = threads;
  run->joined = true;
  if (threads <= 1) return kStatusOk;

  run->objects = pool_allocate_array<HostThreadObject*>(allocator, threads - 1);
  if (run->objects == nullptr) return kStatusNoResources;
  for (int32_t t = 0; t < threads - 1; ++t) {
    HostThreadObject* object = make_thread_object();
    if (object == nullptr) {
      thread_run_release_objects(run);
      return kStatusNoResources;
    }
    run->objects[run->object_count++] = object;
  }
  run->wait_set.thread_count = threads - 1;
  run->wait_set.thread_objects = run->objects;
  run->wait_set.option_a = 1;
  run->wait_set.option_b = -1;
  run->wait_set.flags = kWaitFlagsBase;
  return kStatusOk;
}

void thread_run_release_objects(ThreadRun* run) {
  for (int32_t k = 0; k < run->object_count; ++k) run->objects[k]->close(run->objects[k]);
  run->object_count = 0;
  pool_free(run->allocator, run->objects);
  run->objects = nullptr;
  run->wait_set.thread_objects = nullptr;
}

int32_t thread_run_start(ThreadRun* run, int32_t (*entry)(void*), void* first_argument,
                         int64_t stride, HostThreadContext** handles, AtomicCounter* abort) {
  run->handles = handles;
  run->abort = abort;
  ThreadStartRecord record;
  std::memset(static_cast<void*>(&record), 0, sizeof(record));
  record.entry = entry;
  for (int32_t t = 0; t < run->threads - 1; ++t) {
    record.argument = static_cast<char*>(first_argument) + stride * t;
    record.thread_object = run->objects[t];
    HostThreadContext* object = start_thread(&record);
    if (object == nullptr) {
      // The missing thread's work would never be done: every thread
      // already started is told to leave, and is joined by the caller.
      run->start_failed = true;
      raise_abort(run);
      thread_run_interrupt(run);
      return kStatusNoResources;
    }
    handles[t] = object;
    run->started = t + 1;
  }
  return kStatusOk;
}

void thread_run_interrupt(ThreadRun* run) {
  for (int32_t t = 0; t < run->started; ++t) thread_interrupt(run->handles[t], 0);
}

bool thread_run_first_wait(ThreadRun* run, bool interruptible) {
  if (run->started == 0) return false;
  if (interruptible) run->wait_set.flags |= RYNSOLVE_WAIT_FLAG_INTERRUPTIBLE;
  const uint32_t result = wait_once(run, run->handles[run->threads - 1]);
  run->wait_set.flags &= ~RYNSOLVE_WAIT_FLAG_INTERRUPTIBLE;
  if (result != RYNSOLVE_WAIT_INTERRUPTED) return false;
  thread_run_interrupt(run);
  return true;
}

int32_t thread_run_join(ThreadRun* run) {
  if (run->started == 0) return kStatusOk;
  // A worker that left early has raised the abort word; the others are
  // also interrupted so that no wait of theirs outlasts the run.
  if (run->abort != nullptr && atomic_counter_load(run->abort) > 0) thread_run_interrupt(run);
  HostThreadContext* self = current_thread();
  if (wait_once(run, self) != 0) {
    run->wait_failed = true;
    raise_abort(run);
    thread_run_interrupt(run);
    run->joined = wait_once(run, self) == 0;
  }
  if (!run->joined) return kStatusWaitFailed;
  for (int32_t t = 0; t < run->started; ++t) {
    run->objects[t]->release(run->objects[t]);
    run->handles[t]->close(run->handles[t]);
  }
  return run->wait_failed ? kStatusWaitFailed : kStatusOk;
}

}  // namespace rs
