// The reference host: an implementation of HostServices and every host
// object, used by the tests, the benchmarks and the demo.
//
// Pools sit on malloc and account every live block; locks are std::mutex;
// every OS thread has its own HostThreadContext with each host, with an
// atomic interrupt flag; started threads run on std::thread, and a wait
// joins the threads started with the wait set's per-thread objects (with
// flag 4 it returns 0x803fc211 as soon as the waiter is interrupted).  Each service can be told to
// fail its k-th call from now on, so that every failure path of the library
// can be driven.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rynsolve.h"

namespace rshost {

// Services whose calls can be made to fail.
enum class Service : int {
  kAllocate = 0,  // HostPool.allocate and HostPool.reallocate
  kMakePool,
  kOpenLog,
  kMakeLock,
  kMakeThreadObject,
  kStartThread,
  kWait,  // HostThreadContext.wait: a failing wait returns 1 and joins nothing
  kCount
};

class ReferenceHost {
 public:
  ReferenceHost();
  ~ReferenceHost();
  ReferenceHost(const ReferenceHost&) = delete;
  ReferenceHost& operator=(const ReferenceHost&) = delete;

  HostServices* services() { return &table_.services; }

  // The k-th call (1-based) of the service from now on fails; 0 switches
  // the injection off.  Counting restarts with every call of this setter.
  void fail_call(Service service, int64_t k);
  // Number of calls of the service since construction.
  int64_t calls(Service service) const;

  // Live blocks and bytes over every pool this host made and has not
  // destroyed.
  int64_t live_blocks() const;
  int64_t live_bytes() const;
  // Pools made and not destroyed.
  int64_t live_pools() const;
  // Locks and per-thread objects made and not closed.
  int64_t live_locks() const;
  int64_t live_thread_objects() const;
  // Names of the pools made so far, in order, with their parents.
  std::vector<std::pair<std::string, void*>> pool_names() const;
  std::vector<std::u16string> log_names() const;

  // Uninitialised blocks are filled with the byte 0xA5 (on by default), so
  // that tests see reads of memory the library never wrote; benchmarks
  // switch it off to time only the library's work.
  void set_poison_fill(bool on) { poison_fill_.store(on); }

  // Integer settings.
  void set_setting(const std::u16string& name, int64_t value);
  void remove_setting(const std::u16string& name);
  // An existing setting whose read fails.
  void set_setting_unreadable(const std::u16string& name, bool unreadable);
  int64_t setting_queries() const { return setting_queries_.load(); }

  // The calling thread's context (made on first use).
  HostThreadContext* current_context();
  // Raise (mode 0) or withdraw (mode 1) the calling thread's interrupt.
  void interrupt_current(int32_t mode);

  // Internal: the table the library sees, with a back pointer to the host.
  struct Table {
    HostServices services;
    ReferenceHost* host;
    HostLogTable log_table;
  };

 private:
  friend struct HostImpl;
  bool should_fail(Service service);

  Table table_;
  uint64_t serial_;
  mutable std::mutex mutex_;
  // Guards the started threads' completion and wakes the waits on them.
  std::mutex thread_mutex_;
  std::condition_variable thread_cv_;
  int64_t calls_[static_cast<int>(Service::kCount)] = {};
  int64_t fail_at_[static_cast<int>(Service::kCount)] = {};
  int64_t since_[static_cast<int>(Service::kCount)] = {};
  std::atomic<int64_t> setting_queries_{0};
  std::atomic<bool> poison_fill_{true};
  std::map<std::u16string, int64_t> settings_;
  std::map<std::u16string, bool> unreadable_;
  std::vector<std::pair<std::string, void*>> pool_names_;
  std::vector<std::u16string> log_names_;
  int64_t live_pools_ = 0;
  int64_t live_locks_ = 0;
  int64_t live_thread_objects_ = 0;
  std::vector<void*> pools_;     // live pools (opaque)
  std::vector<void*> contexts_;  // every thread context made (opaque)
  std::vector<void*> logs_;
};

}  // namespace rshost
