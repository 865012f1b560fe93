// The private BLAS's kernel set: the feature decoding and the choice rule on
// hand-made cases, the set the library runs on this processor, and the
// host's environment, which must change nothing (checked in child
// processes, see child/blas_env_child.cpp).
#include "common/blas_kernel_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/cpu_features.h"

// Two table-driven tests hand literal feature words and BLIS answers to the library's decoder and
// chooser, so their results do not depend on the machine. With the private BLAS, one more test
// compares the set in use with what this processor reports, and the others start a child program
// through run_child, which collects its wait status, stdout and stderr by way of temporary files.
// clean_run keeps one child run as the baseline, and each parameterized case must reproduce its
// output exactly.
extern char** environ;

namespace {

using rs::CpuFeatures;
using rs::CpuIdWords;

// Bits of CPUID leaf 1 ECX; the AVX2 and AVX-512 bits below are from leaf 7 EBX.
constexpr uint32_t kFma = 1u << 12, kOsXsave = 1u << 27, kAvx = 1u << 28;
constexpr uint32_t kAvx2 = 1u << 5;
constexpr uint32_t kAvx512F = 1u << 16, kAvx512Dq = 1u << 17, kAvx512Bw = 1u << 30,
                   kAvx512Vl = 1u << 31;
constexpr uint32_t kAvx512All = kAvx512F | kAvx512Dq | kAvx512Bw | kAvx512Vl;
constexpr uint32_t kLeaf1 = kFma | kOsXsave | kAvx;
// XCR0 masks of the register state the system saves: 0x7 is x87, SSE and the upper YMM halves;
// 0xE7 adds opmask (bit 5) and the two ZMM parts (bits 6 and 7).
constexpr uint64_t kXcr0Ymm = 0x7, kXcr0Zmm = 0xE7;

struct DecodeCase {
  const char* what;
  // In the order the rows fill it: leaf 1 bits, leaf 7 bits, XCR0.
  CpuIdWords words;
  bool avx2_fma, avx512;
};

TEST(CpuFeatures, DecodedFromTheProcessorAndTheSavedState) {
  // Each row after a passing one takes away a single requirement or state. For example 0xC7 is
  // 0xE7 without the opmask bit 0x20, so avx512 must be false although all four AVX-512 feature
  // bits are set. Losing AVX-512 must not cost AVX2: avx2_fma stays true in those rows.
  const DecodeCase cases[] = {
      {"baseline x86-64", {0, 0, 0x3}, false, false},
      {"AVX2 and FMA with the 256-bit state", {kLeaf1, kAvx2, kXcr0Ymm}, true, false},
      {"AVX2 without FMA", {kOsXsave | kAvx, kAvx2, kXcr0Ymm}, false, false},
      {"AVX2 and FMA, 256-bit state not saved", {kLeaf1, kAvx2, 0x3}, false, false},
      {"AVX2 and FMA, no OSXSAVE", {kFma | kAvx, kAvx2, kXcr0Ymm}, false, false},
      {"AVX-512 with the 512-bit state", {kLeaf1, kAvx2 | kAvx512All, kXcr0Zmm}, true, true},
      {"AVX-512, only the 256-bit state saved",
       {kLeaf1, kAvx2 | kAvx512All, kXcr0Ymm},
       true,
       false},
      {"AVX-512, opmask state not saved", {kLeaf1, kAvx2 | kAvx512All, 0xC7}, true, false},
      {"AVX-512 F alone (no DQ, BW, VL)", {kLeaf1, kAvx2 | kAvx512F, kXcr0Zmm}, true, false},
      {"AVX-512 without BW",
       {kLeaf1, kAvx2 | kAvx512F | kAvx512Dq | kAvx512Vl, kXcr0Zmm},
       true,
       false},
  };
  for (const DecodeCase& c : cases) {
    const CpuFeatures f = rs::decode_cpu_features(c.words);
    EXPECT_EQ(f.avx2_fma, c.avx2_fma) << c.what;
    EXPECT_EQ(f.avx512, c.avx512) << c.what;
  }
}

struct ChoiceCase {
  const char* what;
  // The kernel set id BLIS picked by itself; chosen is the id expected after the rule has seen the
  // features.
  int blis_answer;
  CpuFeatures features;
  int chosen;
};

TEST(PrivateBlasKernelSet, ChoiceRule) {
  constexpr int kPenryn = 5, kKnl = 1, kExcavator = 9;
  const CpuFeatures none{false, false}, avx2{true, false}, avx512{true, true};
  // Two situations replace the answer: generic on a processor with more to offer, and a haswell or
  // zen set where AVX-512 is present. So zen3 stays zen3 with avx2 but becomes skx with avx512;
  // any other answer here comes back unchanged.
  const ChoiceCase cases[] = {
      {"generic, baseline processor", rs::kBlisArchGeneric, none, rs::kBlisArchGeneric},
      {"generic, AVX2 and FMA", rs::kBlisArchGeneric, avx2, rs::kBlisArchHaswell},
      {"generic, AVX-512", rs::kBlisArchGeneric, avx512, rs::kBlisArchSkx},
      {"AVX-512 set stands", rs::kBlisArchSkx, avx512, rs::kBlisArchSkx},
      {"haswell on AVX2 stands", rs::kBlisArchHaswell, avx2, rs::kBlisArchHaswell},
      {"zen3 on AVX2 stands", rs::kBlisArchZen3, avx2, rs::kBlisArchZen3},
      {"haswell filed AVX-512", rs::kBlisArchHaswell, avx512, rs::kBlisArchSkx},
      {"zen3 filed AVX-512", rs::kBlisArchZen3, avx512, rs::kBlisArchSkx},
      {"zen2 filed AVX-512", rs::kBlisArchZen2, avx512, rs::kBlisArchSkx},
      {"zen filed AVX-512", rs::kBlisArchZen, avx512, rs::kBlisArchSkx},
      {"knl stands", kKnl, avx2, kKnl},
      {"excavator stands", kExcavator, avx2, kExcavator},
      {"penryn stands", kPenryn, none, kPenryn},
  };
  for (const ChoiceCase& c : cases)
    EXPECT_EQ(rs::choose_blis_arch(c.blis_answer, c.features), c.chosen) << c.what;
}

#if RYNSOLVE_PRIVATE_BLAS

// On the processor running the test: never BLIS's portable kernels when the
// processor has AVX2 and FMA, its AVX-512 set when it has AVX-512.
TEST(PrivateBlasKernelSet, InUseOnThisProcessor) {
  const rs::BlasKernelSet set = rs::blas_kernel_set();
  // Held as std::string so that the comparisons below look at the text, not at pointers.
  const std::string name = rs::blas_kernel_set_name();
  if (rs::cpu_has_avx2_fma()) {
    EXPECT_NE(set, rs::BlasKernelSet::kGeneric) << name;
    EXPECT_NE(name, "generic");
  }
  if (rs::cpu_has_avx512()) {
    EXPECT_EQ(set, rs::BlasKernelSet::kAvx512) << name;
    EXPECT_EQ(name, "skx");
  }
}

// Output and exit status of one run of the child program, with the given
// variables added to this process's environment less every BLIS_ variable.
struct ChildRun {
  // Raw waitpid status, to be read with WIFEXITED and WEXITSTATUS. It stays -1 when the spawn or
  // the wait fails, which WIFEXITED does not take for a normal exit.
  int status = -1;
  std::string out, err;
};

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

ChildRun run_child(const std::vector<std::string>& vars) {
  // Together with the process id this keeps the file names of successive runs and of concurrent
  // test processes apart.
  static int runs = 0;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "BLIS_", 5) != 0) env.emplace_back(*e);
  env.insert(env.end(), vars.begin(), vars.end());
  std::vector<char*> envp;
  // envp points into the strings of env, so env must not change from here until the spawn.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string base = testing::TempDir() + "blas_env_child_" +
                           std::to_string(static_cast<long>(getpid())) + "_" +
                           std::to_string(runs++);
  const std::string out_path = base + ".out", err_path = base + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Files instead of pipes let the parent wait first and read afterwards, without the child
  // blocking on a full pipe.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // A writable array, since argv takes char*, which a string literal does not convert to.
  char path[] = RS_BLAS_ENV_CHILD;
  char* argv[] = {path, nullptr};
  pid_t pid = -1;
  ChildRun run;
  if (posix_spawn(&pid, path, &actions, nullptr, argv, envp.data()) == 0) {
    int wstatus = 0;
    // The wait must come before the files are read, or the output could be incomplete.
    if (waitpid(pid, &wstatus, 0) == pid) run.status = wstatus;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

// The child's run with no BLIS_ variable at all.
const ChildRun& clean_run() {
  // The child runs once, at the first call from whichever test needs it; later callers share the
  // result.
  static const ChildRun run = run_child({});
  return run;
}

TEST(PrivateBlasEnvironment, CleanRunAgreesAcrossBindings) {
  const ChildRun& run = clean_run();
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << "status " << run.status << "\n"
      << run.out << run.err;
  EXPECT_EQ(run.err, "");
  // The static build and the shared library run the same kernels: the same
  // bits for every operation.
  std::istringstream lines(run.out);
  std::string line;
  std::vector<std::string> statics, shareds;
  while (std::getline(lines, line)) {
    // rfind with position 0 tests for a prefix; both prefixes are 7 characters long, so what is
    // left can be compared directly.
    if (line.rfind("static ", 0) == 0) statics.push_back(line.substr(7));
    if (line.rfind("shared ", 0) == 0) shareds.push_back(line.substr(7));
  }
  // Without the count, two empty lists would pass as equal.
  EXPECT_EQ(statics.size(), 6u);
  EXPECT_EQ(statics, shareds);
  // The output must begin with this line; the newline keeps a longer name with the same beginning
  // from matching.
  EXPECT_EQ(run.out.rfind(std::string("kernel set ") + rs::blas_kernel_set_name() + "\n", 0), 0u)
      << run.out;
}

class PrivateBlasEnvironment : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(PrivateBlasEnvironment, ChangesNeitherResultsNorOutput) {
  const ChildRun& clean = clean_run();
  const ChildRun run = run_child(GetParam());
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status;
  EXPECT_EQ(run.out, clean.out);
  EXPECT_EQ(run.err, clean.err);
}

// Numbers, negative values and words that are not numbers, one variable at a time, then all four
// variables together.
INSTANTIATE_TEST_SUITE_P(
    Variables, PrivateBlasEnvironment,
    testing::Values(
        std::vector<std::string>{"BLIS_ARCH_TYPE=0"}, std::vector<std::string>{"BLIS_ARCH_TYPE=3"},
        std::vector<std::string>{"BLIS_ARCH_TYPE=6"}, std::vector<std::string>{"BLIS_ARCH_TYPE=25"},
        std::vector<std::string>{"BLIS_ARCH_TYPE=999"},
        std::vector<std::string>{"BLIS_ARCH_TYPE=-3"},
        std::vector<std::string>{"BLIS_ARCH_TYPE=skx"},
        std::vector<std::string>{"BLIS_ARCH_DEBUG=1"},
        std::vector<std::string>{"BLIS_ARCH_DEBUG=yes"}, std::vector<std::string>{"BLIS_PACK_A=1"},
        std::vector<std::string>{"BLIS_PACK_A=-1"}, std::vector<std::string>{"BLIS_PACK_B=1"},
        std::vector<std::string>{"BLIS_PACK_B=x"},
        std::vector<std::string>{"BLIS_ARCH_TYPE=25", "BLIS_ARCH_DEBUG=1", "BLIS_PACK_A=1",
                                 "BLIS_PACK_B=1"}));

#endif

}  // namespace
