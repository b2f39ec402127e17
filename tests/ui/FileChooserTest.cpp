// Where the file chooser opens, and how a typed name becomes a path: never through the
// host's working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/fltk/FltkFileChooser.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

TEST(FileChooser, OpensAtTheStartFileThenTheLastFolderThenHome) {
  TempDir dir;
  const std::string games = dir.file("my games"), last = dir.file("last"), home = dir.file("home");
  for (const auto& folder : {games, last, home}) std::filesystem::create_directories(folder);
  std::ofstream(games + "/a.cue") << "a";
  const char* savedHome = std::getenv("HOME");
  const std::string previousHome = savedHome ? savedHome : "";
  ::setenv("HOME", home.c_str(), 1);
  const std::string workingFolder = std::filesystem::current_path();
  ASSERT_EQ(::chdir(last.c_str()), 0);  // the working folder is never where it opens by itself

  const struct {
    std::string startFile, lastFolder, opensIn;
  } cases[] = {
      {games + "/a.cue", last, games},
      {games + "/gone.cue", last, games},  // the image went, its folder stayed
      {games, last, games},                // a folder given as the start
      {dir.file("gone/a.cue"), last, last},
      {"", last, last},
      {"", dir.file("gone"), home},
      {"", "", home},
      {"a.cue", "", home},  // a bare name has no folder of its own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("start \"" + c.startFile + "\", last \"" + c.lastFolder + "\"");
    EXPECT_EQ(chooserFolder(c.startFile, c.lastFolder), c.opensIn);
  }
  ::setenv("HOME", "/nonexistent-home", 1);
  EXPECT_EQ(chooserFolder("", ""), "/");
  if (savedHome) ::setenv("HOME", previousHome.c_str(), 1);
  EXPECT_EQ(::chdir(workingFolder.c_str()), 0);
}

TEST(FileChooser, TypedNamesAreTakenAsTyped) {
  TempDir home;
  const char* savedHome = std::getenv("HOME");
  const std::string previousHome = savedHome ? savedHome : "";
  ::setenv("HOME", home.path().c_str(), 1);
  const struct {
    std::string typed;
    std::string folder;
    std::string path;
  } cases[] = {
      {"/games/Other (Europe)/Game (Europe).cue", "/tmp", "/games/Other (Europe)/Game (Europe).cue"},
      {"Game.cue", "/games", "/games/Game.cue"},
      {"Game.cue", "/", "/Game.cue"},
      {"sub/x.bin", "/games/", "/games/sub/x.bin"},
      {"~", "/games", home.path()},
      {"~/x.bin", "/games", home.file("x.bin")},
      {"a~b.bin", "/games", "/games/a~b.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(typedPath(c.typed, c.folder), c.path);
  }
  if (savedHome) ::setenv("HOME", previousHome.c_str(), 1);
}

}  // namespace
}  // namespace kestrum::test
