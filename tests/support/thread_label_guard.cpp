// Guard of the `threaded` test label: ThreadSanitizer runs only the tests
// labelled `threaded` in tests/CMakeLists.txt, so a test that starts a
// thread without the label would never be checked for races.  Linked into
// every test program of the normal build (the sanitizer builds intercept
// pthread_create themselves), this file counts the threads the process
// starts, and a test run by CTest without the label (RYNSOLVE_TEST_THREADED
// set to 0) that starts one makes its program exit with status 1 after
// naming itself.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> g_threads_created{0};

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

class ThreadLabelGuard : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { start_ = g_threads_created.load(); }
  void OnTestEnd(const testing::TestInfo& info) override {
    if (g_threads_created.load() == start_) return;
    std::fprintf(stderr,
                 "%s.%s starts threads but is not labelled `threaded` in tests/CMakeLists.txt: "
                 "ThreadSanitizer would never run it\n",
                 info.test_suite_name(), info.name());
    violated_ = true;
  }
  void OnTestProgramEnd(const testing::UnitTest&) override {
    if (!violated_) return;
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  }

 private:
  long start_ = 0;
  bool violated_ = false;
};

// Installed before main: CTest marks every test it runs with the variable,
// 1 under the label and 0 without it; run by hand, the guard stays off.
const bool g_installed = [] {
  const char* label = std::getenv("RYNSOLVE_TEST_THREADED");
  if (label == nullptr || std::strcmp(label, "0") != 0) return false;
  testing::UnitTest::GetInstance()->listeners().Append(new ThreadLabelGuard);
  return true;
}();

}  // namespace

// Every thread of the program, std::thread included, starts here; the
// call goes on to the C library's pthread_create.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* argument) {
  static const CreateFn next = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  g_threads_created.fetch_add(1);
  return next(thread, attr, start, argument);
}
