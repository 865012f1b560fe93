// Host threads of one threaded run: the start and join protocol shared by
// the threaded factorisations.
//
// A run uses T threads: T - 1 host threads started here and the calling
// thread, which runs the last worker itself.  Each started thread has a
// per-thread object made before the start, named in its ThreadStartRecord
// and listed in the ThreadWaitSet, released once its thread has been
// waited for and closed at teardown.  The objects that start_thread returns
// are kept by the driver alone (entries 0 .. T-2 of the run's handle
// array, written only after the start returned, never by a worker), and
// are the ones interrupted and closed; a worker polls its own thread's
// context, which it looks up itself.
//
// Every spinning worker of a run also polls the run's abort word, an
// AtomicCounter in the caller's shared records: a value above 0 means
// "leave at once".  This component raises it when a thread cannot be
// started or a wait fails, so that no worker waits for work that will not
// come; the workers raise it when they leave early.
//
// After a failed final wait nothing proves that the started threads have
// ended: the run raises the abort word, interrupts them and waits once
// more.  If that wait fails too, `joined` stays false and the caller must
// leave every record a worker may still touch (states, counters, locks,
// lists, objects) to its pool instead of freeing or closing it.
#pragma once

#include <cstdint>

#include "runtime/atomics.h"
#include "rynsolve.h"

namespace rs {

struct ThreadRun {
  HostPool* allocator;
  int32_t threads;              // T; T - 1 threads are started
  HostThreadObject** objects;   // the T - 1 per-thread objects (from allocator)
  int32_t object_count;         // per-thread objects made so far
  HostThreadContext** handles;  // the run's T handles: started objects, then the caller
  int32_t started;              // threads started so far
  AtomicCounter* abort;         // the run's abort word
  bool start_failed;            // a start returned no object
  bool wait_failed;             // a final wait returned non-zero
  bool joined;                  // every started thread is known to have ended
  ThreadWaitSet wait_set;       // lists objects[0 .. started-1]
};

// thread_run_prepare: sets up run for T threads.  For T > 1 allocates the
// array of T - 1 per-thread object pointers from allocator, makes the
// objects and fills the wait set (flags 2).
// Statuses: kStatusOk; kStatusNoResources when the array or an object cannot be made (everything
// made is released first).
int32_t thread_run_prepare(ThreadRun* run, HostPool* allocator, int32_t threads);

// thread_run_release_objects: closes the per-thread objects and frees their
// array.  Only for a run that started nothing or has been joined.
void thread_run_release_objects(ThreadRun* run);

// thread_run_start: starts threads 0 .. T-2 with entry(argument t), where
// argument t lies t * stride bytes after first_argument, one start record
// on this frame serving every start.  handles (T entries) receives the
// started objects; handles[T-1] must already hold the calling thread's
// context.  abort is the run's abort word.
// Statuses: kStatusOk; kStatusNoResources when a start returned no object: the abort word is raised
// and every thread already started is interrupted (the caller then skips
// its own worker and joins).
int32_t thread_run_start(ThreadRun* run, int32_t (*entry)(void*), void* first_argument,
                         int64_t stride, HostThreadContext** handles, AtomicCounter* abort);

// thread_run_interrupt: raises the interrupt request (mode 0) of every
// started thread.
void thread_run_interrupt(ThreadRun* run);

// thread_run_first_wait: the interruptible first wait of a static run, on
// the calling thread's context handles[T-1]; with interruptible set the
// wait set's flags carry 4 for this wait only.  When the host answers that
// the wait was interrupted, every started thread is interrupted so that
// their spins end.  Returns true in that case.  Any other result is left
// to the final wait.
bool thread_run_first_wait(ThreadRun* run, bool interruptible);

// thread_run_join: the final wait, on the context current_thread returns.
// When the abort word is already raised, the started threads are
// interrupted first.  A failed wait raises the abort word, interrupts the
// started threads and waits once more.  Once joined, every started
// thread's per-thread object is released and its started object closed.
// Statuses: kStatusOk; kStatusWaitFailed when a final wait failed (joined tells whether the second
// one succeeded).
int32_t thread_run_join(ThreadRun* run);

}  // namespace rs
