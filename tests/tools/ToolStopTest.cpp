// The kestrum command when it has to stop: a signal in the middle of any command, memory that
// runs out, a file system that fills up between a compressed track and its index.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ProgramGuard.h"
#include "support/ContainerFixtures.h"
#include "base/Exception.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

std::string slurp(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a bash script in folder; its standard error (and output) go to a file there.
struct Shell {
  int status;
  std::string output;
};

Shell bash(const std::string& folder, const std::string& script) {
  const std::string log = folder + "/.log";
  const std::string command = "cd '" + folder + "' && bash -c '" + script + "' >'" + log + "' 2>&1";
  const int raw = std::system(command.c_str());
  Shell run{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), slurp(log)};
  std::remove(log.c_str());
  return run;
}

bool anyTemporary(const std::string& folder) {
  for (const auto& name : listFolder(folder))
    if (name.find(".kestrum-") != std::string::npos) return true;
  return false;
}

}  // namespace

// The outermost guard turns whatever escapes a command into one line and status 1.
TEST(ProgramGuard, EveryKindOfFailureIsOneLineAndStatusOne) {
  const struct {
    const char* name;
    void (*raise)();
    const char* line;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "kestrum: out of memory; the command was stopped\n"},
      {"the system's error", [] { throwError(site::toolCannotCreate, "Cannot create file: x"); },
       "kestrum: Cannot create file: x\n"},
      {"a standard error", [] { throw std::runtime_error("odd"); }, "kestrum: unexpected error: odd\n"},
      {"anything else", [] { throw 7; }, "kestrum: unexpected error of an unknown kind\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const int status = cli::runGuarded([&]() -> int {
      c.raise();
      return 0;
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  EXPECT_EQ(cli::runGuarded([] { return 130; }), 130);
}

// A real allocation failure: a database larger than the memory the process may take.
TEST(ToolStop, RunningOutOfMemoryIsALineAndAFailureStatus) {
  TempDir dir;
  writeFile(dir.file("game.bin"), patternImage(20));
  { std::ofstream(dir.file("big.dat")) << "<datafile>"; }
  ASSERT_EQ(::truncate(dir.file("big.dat").c_str(), off_t{900} << 20), 0);  // sparse: no disk taken
  const Shell run = bash(dir.path(), "ulimit -v 600000; exec \"" KESTRUM_TOOL "\" hash --dat big.dat game.bin");
  EXPECT_EQ(run.status, 2) << run.output;  // a database that cannot be used
  EXPECT_EQ(run.output.find("terminate"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("kestrum: "), std::string::npos) << run.output;
}

// A signal stops every command soon, long before its work would end, with a failure status
// and no temporary left behind.
TEST(ToolStop, ASignalStopsEveryCommandSoonAndLeavesNoTemporary) {
  TempDir dir;
  // Sparse: as many sectors as a disc can address, without taking the disk.
  { std::ofstream(dir.file("big.bin")); }
  ASSERT_EQ(::truncate(dir.file("big.bin").c_str(), off_t{1100000} * 2352), 0);
  const struct {
    std::vector<std::string> args;
    int signal;
  } cases[] = {
      {{"hash", "big.bin"}, SIGINT},
      {{"hash", "big.bin"}, SIGTERM},
      {{"verify", "big.bin"}, SIGTERM},
      {{"compress", "--format", "ez", "--threads", "1", "big.bin"}, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.signal == SIGINT ? " SIGINT" : " SIGTERM"));
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      std::vector<char*> argv{const_cast<char*>(KESTRUM_TOOL)};
      for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(KESTRUM_TOOL, argv.data());
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // well into its work
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, WNOHANG), 0) << "ended before the signal: the input is too small";
    ::kill(pid, c.signal);
    // The promise is a second; a loaded machine gets some slack, and a command that ignored
    // the signal would still run for many seconds more.
    bool ended = false;
    for (int i = 0; i < 400 && !ended; ++i) {
      ended = ::waitpid(pid, &raw, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
    }
    EXPECT_TRUE(ended) << "still running 4 s after the signal";
    EXPECT_TRUE(WIFEXITED(raw)) << "ended by a signal instead of stopping";
    EXPECT_NE(WEXITSTATUS(raw), 0);
    EXPECT_FALSE(anyTemporary(dir.path()));
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"big.bin"});
  }
}

// The file system fills up between the compressed track and its index: neither keeps its
// name, and the next run is not refused as if the output were there. A small tmpfs in a
// mount namespace of its own (root, or a user namespace) is the full disk.
TEST(ToolStop, AFullDiskLeavesNeitherTheTrackNorItsIndex) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("source"));
  writeFile(dir.file("source/game.bin"), patternImage(600));
  // The size of the compressed track alone, written where there is room.
  const Shell sized = bash(dir.path(), "cd source && \"" KESTRUM_TOOL "\" compress --format ez game.bin");
  ASSERT_EQ(sized.status, 0) << sized.output;
  struct stat data {};
  ASSERT_EQ(::stat(dir.file("source/game.bin.ez").c_str(), &data), 0);
  const long pages = (static_cast<long>(data.st_size) + 4095) / 4096;
  std::remove(dir.file("source/game.bin.ez").c_str());
  std::remove(dir.file("source/game.bin.ez.index").c_str());
  std::filesystem::create_directory(dir.file("full"));
  // Room for the track and not for its index too; the source is reached through a link.
  writeFile(dir.file("full.sh"),
            "mount -t tmpfs -o size=" + std::to_string(pages * 4) + "k tmpfs full || exit 77\n"
            "ln -s \"$PWD/source/game.bin\" full/game.bin\n"
            "cd full\n"
            "for run in 1 2; do \"" KESTRUM_TOOL "\" compress --format ez game.bin 2>&1 | grep -v %; echo \"status ${PIPESTATUS[0]}\"; done\n"
            "echo files: $(ls -A)\n");
  const Shell run = bash(dir.path(), "unshare -m bash full.sh");
  if (run.status == 77 || run.output.rfind("unshare:", 0) == 0) GTEST_SKIP() << "no tmpfs to fill: " << run.output;
  ASSERT_EQ(run.status, 0) << run.output;
  // The pair does not fit: whichever file meets the full disk, neither takes its name.
  size_t failures = 0;
  for (size_t at = run.output.find("status 1\n"); at != std::string::npos; at = run.output.find("status 1\n", at + 1))
    ++failures;
  EXPECT_EQ(failures, 2u) << run.output;
  EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("exists already"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("status 0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("files: game.bin\n"), std::string::npos) << run.output;
}

}  // namespace kestrum::test
