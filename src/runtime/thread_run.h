// Threads of one threaded run: the start, wait and join protocol shared by
// the threaded factorisations, on host threads or through a thread team.
//
// A run uses T threads: T - 1 workers started here and the calling thread,
// which runs the last worker itself.  On host threads each started worker
// has a per-thread object, named in its ThreadStartRecord and listed in the
// ThreadWaitSet, released once its thread has been waited for.  The objects
// are made by thread_run_prepare (and closed by
// thread_run_release_objects), or handed in by thread_run_adopt when the
// caller owns them.  The handles that start_thread returns are kept by the
// driver alone (entries 0 .. T-2 of the run's handle array, written only
// after the start returned, never by a worker), and are the ones
// interrupted and closed; a worker polls its own thread's context, which it
// looks up itself.
//
// With a thread team the workers are the team's submissions: each phase
// names its entry and a counter in the team's buffer (thread_run_team_phase)
// and the join asks both of the team's completion waits, each of which must
// answer 0.
//
// A run that must stop its workers raises what its ThreadRunStop names: an
// abort word (an AtomicCounter in the caller's shared records, incremented;
// a value above 0 means "leave at once"), a stop flag (an int32 set to 1,
// such as a task pool's error flag), and for host threads, when asked, an
// interrupt of every started thread.  This component stops the workers when
// a start fails (thread_run_start) or a wait fails.
//
// After a failed final wait nothing proves that the started workers have
// ended: the run stops them and waits once more.  If that wait fails too,
// `joined` stays false and the caller must leave every record a worker may
// still touch (states, counters, locks, lists, objects) to its pool instead
// of freeing or closing it.
//
// A run may have several phases (start, then join) over the same objects:
// each thread_run_begin starts a new one.
#pragma once

#include <cstdint>

#include "runtime/atomics.h"
#include "runtime/context.h"
#include "rynsolve.h"

namespace rs {

// What stopping a run raises.
struct ThreadRunStop {
  AtomicCounter* abort;  // incremented (or null)
  int32_t* flag;         // set to 1 with release order (or null)
  bool interrupt;        // the started host threads are interrupted too
};

struct ThreadRun {
  HostPool* allocator;
  int32_t threads;              // T; T - 1 workers are started
  HostThreadObject** objects;   // the T - 1 per-thread objects
  int32_t object_count;         // per-thread objects made (and closed) by this run
  ThreadTeam* team;             // null: host threads
  HostThreadContext** handles;  // the run's T handles: started objects, then the caller
  int32_t started;              // host threads: one past the highest started; team: submissions
  ThreadRunStop stop;
  bool wait_failed;        // a final wait failed
  bool joined;             // every started worker is known to have ended
  ThreadWaitSet wait_set;  // lists objects[0 .. started-1]
};

// thread_run_prepare: sets up run for T threads, on the thread team when
// team is not null, else on host threads.
//   allocator: on host threads with T > 1, gives the array of T - 1
//          per-thread object pointers; the objects are then made and the
//          wait set filled.
// Statuses: kStatusOk; kStatusNoResources when the array or an object
// cannot be made (everything made is released first).
int32_t thread_run_prepare(ThreadRun* run, HostPool* allocator, int32_t threads, ThreadTeam* team);

// thread_run_adopt: sets up run for T threads over the caller's per-thread
// objects, or over a thread team when team is not null.
//   objects: the caller's T - 1 per-thread objects, kept by the caller
//          (never closed here).
void thread_run_adopt(ThreadRun* run, int32_t threads, HostThreadObject** objects,
                      ThreadTeam* team);

// thread_run_release_objects: closes the per-thread objects the run made
// and frees their array.  Only for a run that started nothing or has been
// joined.
void thread_run_release_objects(ThreadRun* run);

// thread_run_begin: starts a phase: nothing started yet, no failure.
//   handles: T entries; entries 0 .. T-2 receive the started host threads'
//            objects (null where a start failed), handles[T-1] must hold
//            the calling thread's context.
//   stop:    what stopping the phase's workers raises.
void thread_run_begin(ThreadRun* run, HostThreadContext** handles, const ThreadRunStop& stop);

// thread_run_resume: takes over a phase whose workers an earlier call
// started and could not join, to stop and join them now.
//   handles: T entries; 0 .. started-1 the earlier phase's host threads
//            (null where none was started).
//   started: workers the earlier phase may have started.
//   stop:    what stopping them raises.
void thread_run_resume(ThreadRun* run, HostThreadContext** handles, int32_t started,
                       const ThreadRunStop& stop);

// thread_run_team_phase: names the phase's entry and counter (initialised
// here) in the team's buffer, before the phase's first submission.
void thread_run_team_phase(ThreadRun* run, int32_t (*entry)(void*), AtomicCounter* counter);

// thread_run_start_one: starts worker t (0 .. T-2) on argument: a team
// submission (the team runs the entry its buffer names), or a host thread
// running entry whose object goes to handles[t].  Returns false when the
// host could not start the thread (handles[t] is then null); nothing is
// stopped.
bool thread_run_start_one(ThreadRun* run, int32_t t, int32_t (*entry)(void*), void* argument);

// thread_run_start: begins a phase and starts workers 0 .. T-2 with
// entry(argument t).
//   first_argument, stride: argument t lies t * stride bytes after
//          first_argument.
//   handles, stop: as thread_run_begin takes them.
// Statuses: kStatusOk; kStatusNoResources when a start returned no object:
// the workers are then stopped (the caller skips its own worker and joins).
int32_t thread_run_start(ThreadRun* run, int32_t (*entry)(void*), void* first_argument,
                         int64_t stride, HostThreadContext** handles, const ThreadRunStop& stop);

// thread_run_stop: raises the phase's stop words and, when its stop says
// so, interrupts every started host thread.
void thread_run_stop(ThreadRun* run);

// thread_run_interrupt: raises the interrupt request (mode 0) of every
// started host thread.
void thread_run_interrupt(ThreadRun* run);

// thread_run_first_wait: the interruptible first wait of a static run on
// host threads, on the calling thread's context handles[T-1]; with
// interruptible set the wait set's flags carry the interruptible flag for
// this wait only.  When the host answers that the wait was interrupted,
// every started thread is interrupted so that their spins end.  Returns
// true in that case.  Any other result is left to the final wait.
bool thread_run_first_wait(ThreadRun* run, bool interruptible);

// thread_run_join: the final wait of the phase, on the context
// current_thread returns (host threads) or through the team's two waits.
// When the abort word is already raised and the stop interrupts, the
// started threads are interrupted first.  A failed wait stops the workers
// and waits once more.  Once joined, every started host thread's
// per-thread object is released and its handle closed and nulled.
// Statuses: kStatusOk; kStatusWaitFailed when a final wait failed (joined
// tells whether the second one succeeded).
int32_t thread_run_join(ThreadRun* run);

}  // namespace rs
