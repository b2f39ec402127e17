/*
 * Runs the kestrum command in a child process and builds DAT files from real file hashes. The
 * child enters the folder, points stdout and stderr at two log files and becomes the tool; the
 * parent reads the logs only after the child has ended. A DAT comes from a Python script written
 * to a temporary folder and started through the shell, with its arguments quoted.
 */
#include "ToolRunner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace kestrum::test {

namespace {

std::string slurp(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A quote inside closes the string, adds an escaped one and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

ToolRun runKestrum(const std::vector<std::string>& args, const std::string& folder) {
  TempDir logs;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // _exit skips the exit handlers and stdio buffers copied from the parent. Status 126 means the
    // folder could not be entered, 127 that execv failed.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    const int out = ::open(logs.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(logs.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(KESTRUM_TOOL)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KESTRUM_TOOL, argv.data());
    ::_exit(127);
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  ToolRun run;
  // A run ended by SIGKILL (9) gives 137.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = slurp(logs.file("out"));
  run.err = slurp(logs.file("err"));
  return run;
}

int shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
}

void writeDat(const std::string& datName, const std::vector<DatGameFiles>& games) {
  // GAME= closes the game before it and opens the next; any other argument splits at its first =,
  // and without a name the path's last part is listed.
  const std::string script =
      "import hashlib, os, sys, zlib\n"
      "out = ['<?xml version=\"1.0\"?>', '<datafile>']\n"
      "game = None\n"
      "for arg in sys.argv[2:]:\n"
      "    if arg.startswith('GAME='):\n"
      "        if game: out.append('  </game>')\n"
      "        game = arg[5:]\n"
      "        out.append('  <game name=\"%s\">' % game)\n"
      "        continue\n"
      "    path, _, name = arg.partition('=')\n"
      "    data = open(path, 'rb').read()\n"
      "    out.append('    <rom name=\"%s\" size=\"%d\" crc=\"%08x\" md5=\"%s\" sha1=\"%s\"/>' % (\n"
      "        name or os.path.basename(path), len(data), zlib.crc32(data), hashlib.md5(data).hexdigest(),\n"
      "        hashlib.sha1(data).hexdigest()))\n"
      "if game: out.append('  </game>')\n"
      "out.append('</datafile>')\n"
      "open(sys.argv[1], 'w').write('\\n'.join(out) + '\\n')\n";
  TempDir scriptDir;
  { std::ofstream(scriptDir.file("dat.py")) << script; }
  std::string command = "python3 " + quoted(scriptDir.file("dat.py")) + " " + quoted(datName);
  for (const auto& game : games) {
    command += " " + quoted("GAME=" + game.name);
    for (const auto& f : game.files) command += " " + quoted(f);
  }
  // A failure here returns from writeDat only; the calling test goes on.
  ASSERT_EQ(shell(command), 0) << command;
}

}  // namespace kestrum::test
