// The demo host as a user meets it: its arguments, and its strict reading
// of the matrix file (every refused file has its own message, naming the
// file and the line, exit status 2 and nothing run).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct DemoRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Demo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "rynsolve_demo_XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name.data();
  }
  void TearDown() override {
    const std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  std::string write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ + "/" + name) << content;
    return name;
  }

  // Runs the demo in the temporary folder with the given arguments.
  DemoRun run(const std::string& args) {
    const std::string out = dir_ + "/stdout.txt", err = dir_ + "/stderr.txt";
    const std::string cmd =
        "cd '" + dir_ + "' && '" RYNSOLVE_DEMO "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(cmd.c_str());
    DemoRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  std::string dir_;
};

struct RefusedFile {
  const char* label;
  const char* content;  // null: no such file
  const char* message;  // the whole diagnostic after "rynsolve_demo: "
};

// The files a first user tried, each refused for its own reason.
const RefusedFile kRefused[] = {
    {"word among numbers", "4 1 0\n1 x 1\n0 1 4\n",
     "m.txt:2: \"x\" is not a number (number 2 of the row); numbers are separated by blanks"},
    {"commas", "4,1\n1,4\n",
     "m.txt:1: \"4,1\" is not a number (number 1 of the row); numbers are separated by blanks"},
    {"ragged rows of nine numbers", "1 2 3 4\n5 6 7\n8 9\n",
     "m.txt:2: row 2 has 3 numbers, the first row (line 1) has 4"},
    {"ragged after a blank line", "1 2\n\n3 4 5\n",
     "m.txt:3: row 2 has 3 numbers, the first row (line 1) has 2"},
    {"two rows of eight", "1 2 3 4 5 6 7 8\n1 2 3 4 5 6 7 8\n",
     "m.txt: 2 rows of 8 numbers: not square, and the Cholesky root, the inverses and the "
     "eigen-decompositions need a square matrix"},
    {"two by three", "1 2 3\n4 5 6\n",
     "m.txt: 2 rows of 3 numbers: not square, and the Cholesky root, the inverses and the "
     "eigen-decompositions need a square matrix"},
    {"empty", "", "m.txt: no numbers: the file holds no matrix"},
    {"blank lines only", "  \n\t\n", "m.txt: no numbers: the file holds no matrix"},
    {"overflow", "1 2\n3 1e999\n",
     "m.txt:2: \"1e999\" is beyond the range of a double (number 2 of the row)"},
    {"missing", nullptr, "cannot open m.txt: No such file or directory"},
};

TEST_F(Demo, EveryRefusedFileHasItsOwnMessageAndExitStatusTwo) {
  for (const RefusedFile& c : kRefused) {
    SCOPED_TRACE(c.label);
    const std::string path = dir_ + "/m.txt";
    std::remove(path.c_str());
    if (c.content != nullptr) write("m.txt", c.content);
    const DemoRun r = run("m.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("rynsolve_demo: ") + c.message + "\n");
    EXPECT_EQ(r.out, "");  // nothing was run, not even the library loaded
  }
}

TEST_F(Demo, AFolderIsRefusedAsUnreadable) {
  ASSERT_EQ(mkdir((dir_ + "/m.txt").c_str(), 0700), 0);
  const DemoRun r = run("m.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "rynsolve_demo: cannot read m.txt: Is a directory\n");
  EXPECT_EQ(r.out, "");
}

struct Arguments {
  const char* args;
  int status;
  const char* out_has;  // on stdout
  const char* err;      // stderr exactly
};

const Arguments kArguments[] = {
    {"--help", 0, "Usage: rynsolve_demo [MATRIX_FILE]", ""},
    {"-h", 0, "Usage: rynsolve_demo [MATRIX_FILE]", ""},
    {"--version", 0, "release: rynsolve ", ""},
    {"a.txt b.txt", 2, "",
     "rynsolve_demo: too many arguments: at most one matrix file (see rynsolve_demo --help)\n"},
    {"--version a.txt", 2, "",
     "rynsolve_demo: too many arguments: at most one matrix file (see rynsolve_demo --help)\n"},
    {"--frobnicate", 2, "",
     "rynsolve_demo: unknown option --frobnicate (see rynsolve_demo --help)\n"},
};

TEST_F(Demo, ArgumentsAreAnsweredOrRefused) {
  for (const Arguments& c : kArguments) {
    SCOPED_TRACE(c.args);
    const DemoRun r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    EXPECT_EQ(r.err, c.err);
    if (c.status != 0) {
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST_F(Demo, VersionNamesTheInterfaceAndRunsNothing) {
  const DemoRun r = run("--version");
  EXPECT_NE(r.out.find("interface 7.1, extension interface 7.1.1, object 1.0.0"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("cholesky root"), std::string::npos) << r.out;
}

// Statuses by their names in the public header; the checked inverse's
// rejection of an asymmetric matrix says what it is.
TEST_F(Demo, StatusesAreNamedAndARejectionExplained) {
  struct Case {
    const char* content;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"4 2\n2 5\n",
       {"cholesky root: RYNSOLVE_OK (0): success\n",
        "checked spd inverse: RYNSOLVE_OK (0): success\n", "qr: RYNSOLVE_OK (0): success\n"}},
      {"4 1\n2 4\n",
       {"A is not symmetric: the Cholesky root, the SPD inverse and the symmetric eigen method "
        "read its upper triangle only\n",
        "checked spd inverse: RYNSOLVE_REJECTED (-1): A is not symmetric (beyond the library's "
        "tolerance)\n"}},
      {"1 2\n2 1\n",
       {"cholesky root: RYNSOLVE_NOT_POSITIVE (5): the matrix is not positive definite\n",
        "spd inverse: RYNSOLVE_NOT_POSITIVE (5): the matrix is not positive definite\n"}},
      {"  4\t2 \r\n\n2   5\n", {"cholesky root: RYNSOLVE_OK (0): success\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    write("m.txt", c.content);
    const DemoRun r = run("m.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not available"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("live blocks after release: 0\n"), std::string::npos) << r.out;
  }
}

}  // namespace
