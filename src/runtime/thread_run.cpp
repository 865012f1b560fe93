// Start, wait and join protocol of the threaded runs, on host threads or
// through a thread team.
#include "runtime/thread_run.h"

#include <cstring>

#include "common/status.h"
#include "runtime/host_services.h"

namespace rs {
namespace {

// Wait set flags: kWaitFlagsBase always, the interruptible flag added for an
// interruptible wait.
constexpr int32_t kWaitFlagsBase = 2;

void fill_wait_set(ThreadRun* run) {
  std::memset(static_cast<void*>(&run->wait_set), 0, sizeof(run->wait_set));
  run->wait_set.thread_objects = run->objects;
  run->wait_set.option_a = 1;
  run->wait_set.option_b = -1;
  run->wait_set.flags = kWaitFlagsBase;
}

// One wait of the calling thread on the started host threads.  The wait
// set's frame word names an address of this frame; the host gives it its
// own meaning and the library never reads it.  A missing context fails.
uint32_t host_wait(ThreadRun* run, HostThreadContext* waiter) {
  if (waiter == nullptr) return 1u;
  int32_t frame_marker = 0;
  run->wait_set.frame = &frame_marker;
  run->wait_set.thread_count = run->started;
  const uint32_t result = thread_wait(waiter, &run->wait_set);
  run->wait_set.frame = nullptr;
  return result;
}

// One wait for the phase's workers: true when they are known to have ended.
// The team's two answers are not added, so two failures cannot cancel.
bool wait_once(ThreadRun* run) {
  if (run->team != nullptr) {
    TeamObject* object = run->team->object;
    const int32_t a = object->completion_a(object);
    const int32_t b = object->completion_b(object);
    return a == 0 && b == 0;
  }
  return host_wait(run, current_thread()) == 0;
}

// A run of T threads with nothing made, started or failed yet.
void reset(ThreadRun* run, int32_t threads, ThreadTeam* team) {
  std::memset(static_cast<void*>(run), 0, sizeof(*run));
  run->threads = threads;
  run->team = team;
  run->joined = true;
}

}  // namespace

int32_t thread_run_prepare(ThreadRun* run, HostPool* allocator, int32_t threads, ThreadTeam* team) {
  reset(run, threads, team);
  run->allocator = allocator;
  if (threads <= 1 || team != nullptr) return kStatusOk;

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
  fill_wait_set(run);
  return kStatusOk;
}

void thread_run_adopt(ThreadRun* run, int32_t threads, HostThreadObject** objects,
                      ThreadTeam* team) {
  reset(run, threads, team);
  run->objects = objects;
  fill_wait_set(run);
}

void thread_run_release_objects(ThreadRun* run) {
  for (int32_t k = 0; k < run->object_count; ++k) run->objects[k]->close(run->objects[k]);
  if (run->allocator != nullptr) pool_free(run->allocator, run->objects);
  run->object_count = 0;
  run->objects = nullptr;
  run->wait_set.thread_objects = nullptr;
}

void thread_run_begin(ThreadRun* run, HostThreadContext** handles, const ThreadRunStop& stop) {
  run->handles = handles;
  run->stop = stop;
  run->started = 0;
  run->wait_failed = false;
  run->joined = true;
}

void thread_run_resume(ThreadRun* run, HostThreadContext** handles, int32_t started,
                       const ThreadRunStop& stop) {
  thread_run_begin(run, handles, stop);
  run->started = started;
}

void thread_run_team_phase(ThreadRun* run, int32_t (*entry)(void*), AtomicCounter* counter) {
  atomic_counter_init(counter);
  run->team->buffer[0] = reinterpret_cast<void*>(entry);
  run->team->buffer[2] = counter;
}

bool thread_run_start_one(ThreadRun* run, int32_t t, int32_t (*entry)(void*), void* argument) {
  if (run->team != nullptr) {
    run->team->object->submit(run->team->object, run->team->buffer, nullptr, nullptr, nullptr);
    run->started = t + 1;
    return true;
  }
  ThreadStartRecord record;
  std::memset(static_cast<void*>(&record), 0, sizeof(record));
  record.entry = entry;
  record.argument = argument;
  record.thread_object = run->objects[t];
  HostThreadContext* object = start_thread(&record);
  run->handles[t] = object;
  if (object == nullptr) return false;
  run->started = t + 1;
  return true;
}

int32_t thread_run_start(ThreadRun* run, int32_t (*entry)(void*), void* first_argument,
                         int64_t stride, HostThreadContext** handles, const ThreadRunStop& stop) {
  thread_run_begin(run, handles, stop);
  for (int32_t t = 0; t < run->threads - 1; ++t) {
    void* argument = static_cast<char*>(first_argument) + stride * t;
    if (!thread_run_start_one(run, t, entry, argument)) {
      // The missing thread's work would never be done: every worker
      // already started is told to leave, and is joined by the caller.
      thread_run_stop(run);
      return kStatusNoResources;
    }
  }
  return kStatusOk;
}

void thread_run_stop(ThreadRun* run) {
  if (run->stop.abort != nullptr) atomic_add_fetch(&run->stop.abort->value, 1);
  if (run->stop.flag != nullptr) __atomic_store_n(run->stop.flag, 1, __ATOMIC_RELEASE);
  if (run->stop.interrupt) thread_run_interrupt(run);
}

void thread_run_interrupt(ThreadRun* run) {
  if (run->team != nullptr) return;
  for (int32_t t = 0; t < run->started; ++t) {
    if (run->handles[t] != nullptr) thread_interrupt(run->handles[t], 0);
  }
}

bool thread_run_first_wait(ThreadRun* run, bool interruptible) {
  if (run->started == 0 || run->team != nullptr) return false;
  if (interruptible) run->wait_set.flags |= RYNSOLVE_WAIT_FLAG_INTERRUPTIBLE;
  const uint32_t result = host_wait(run, run->handles[run->threads - 1]);
  run->wait_set.flags &= ~RYNSOLVE_WAIT_FLAG_INTERRUPTIBLE;
  if (result != RYNSOLVE_WAIT_INTERRUPTED) return false;
  thread_run_interrupt(run);
  return true;
}

int32_t thread_run_join(ThreadRun* run) {
  if (run->started == 0) return kStatusOk;
  // A worker that left early has raised the abort word; the others are
  // also interrupted so that no wait of theirs outlasts the run.
  if (run->stop.interrupt && run->stop.abort != nullptr &&
      atomic_counter_load(run->stop.abort) > 0) {
    thread_run_interrupt(run);
  }
  if (!wait_once(run)) {
    run->wait_failed = true;
    thread_run_stop(run);
    run->joined = wait_once(run);
  }
  if (!run->joined) return kStatusWaitFailed;
  if (run->team == nullptr) {
    for (int32_t t = 0; t < run->started; ++t) {
      run->objects[t]->release(run->objects[t]);
      if (run->handles[t] != nullptr) {
        run->handles[t]->close(run->handles[t]);
        run->handles[t] = nullptr;
      }
    }
  }
  return run->wait_failed ? kStatusWaitFailed : kStatusOk;
}

}  // namespace rs
