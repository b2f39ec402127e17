#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "platform/SettingsBackend.h"
#include "support/TempDir.h"
#include "platform/Settings.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

// Points the store at path, loads it, and restores the test's own settings file afterwards.
class SettingsFile {
 public:
  explicit SettingsFile(const std::string& path) : previous_(std::getenv("KESTRUMCDR_SETTINGS")) {
    ::setenv("KESTRUMCDR_SETTINGS", path.c_str(), 1);
    Settings::reset();
    Settings::load();
  }
  ~SettingsFile() {
    ::setenv("KESTRUMCDR_SETTINGS", previous_.c_str(), 1);
    Settings::reset();
    Settings::load();
  }

 private:
  std::string previous_;
};

std::string readFileText(const std::string& path) {
  const auto bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(Settings, AnyTextReadsBackExactly) {
  TempDir dir;
  const std::map<std::string, std::string> written = {
      {"autorun", "/home/me/My Games/Crash = Bandicoot (Europe) [ü].cue"},
      {"lastrun", "C:\\games\\x\\n.bin"},
      {"volume", "line one\nline two\r\nthree\\"},
      {"repeat", "=leading equals"},
      {"cachesize", ""},
  };
  {
    SettingsFile file(dir.file("settings.ini"));
    Settings::values = written;
    ASSERT_TRUE(Settings::save());
  }
  SettingsFile file(dir.file("settings.ini"));
  // Only the keys the file holds are loaded (the empty "cachesize" was never stored).
  std::map<std::string, std::string> expected = written;
  expected.erase("cachesize");
  EXPECT_EQ(Settings::values, expected);
  EXPECT_EQ(Settings::keys.front(), "volume");
}

TEST(Settings, FileIsPlainTextAPersonCanEdit) {
  TempDir dir;
  writeFile(dir.file("s.ini"), "# a comment\r\n\nvolume=75\r\nrepeat=repeatOne\nautorun=/a b/c=d.cue\nnonsense\n");
  SettingsFile file(dir.file("s.ini"));
  EXPECT_EQ(Settings::values["volume"], "75");
  EXPECT_EQ(Settings::values["repeat"], "repeatOne");
  EXPECT_EQ(Settings::values["autorun"], "/a b/c=d.cue");
  EXPECT_EQ(Settings::values["cachemode"], "");
}

TEST(Settings, MissingFileGivesEmptySettingsAndSaveCreatesFolders) {
  TempDir dir;
  const std::string path = dir.file("deep/er/settings.ini");
  SettingsFile file(path);
  EXPECT_EQ(Settings::values["autorun"], "");
  Settings::values["lastrun"] = "/x.bin";
  ASSERT_TRUE(Settings::save());
  std::string text;
  for (auto c : readFile(path)) text += static_cast<char>(c);
  EXPECT_NE(text.find("lastrun=/x.bin\n"), std::string::npos);
  EXPECT_EQ(text.find("autorun="), std::string::npos) << "looking a key up made it a setting";
  // The temporary file of the save is gone.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("deep/er"))) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(Settings, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("settings.ini");
  writeFile(path, "volume=40\n");
  FileSettingsBackend backend(path);
  // A folder where the temporary file would go cannot be written: block it with a file of
  // the temporary file's name turned into a folder.
  std::filesystem::create_directory(path + ".tmp." + std::to_string(::getpid()));
  EXPECT_FALSE(backend.write({{"volume", "90"}}));
  std::map<std::string, std::string> values;
  ASSERT_TRUE(backend.read(values));
  EXPECT_EQ(values["volume"], "40");
}

TEST(Settings, DefaultPathFollowsTheEnvironment) {
  const std::string saved = std::getenv("KESTRUMCDR_SETTINGS");
  ::unsetenv("KESTRUMCDR_SETTINGS");
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(defaultSettingsPath(), "/cfg/kestrumcdr/settings.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(defaultSettingsPath(), "/home/u/.config/kestrumcdr/settings.ini");
  ::setenv("KESTRUMCDR_SETTINGS", saved.c_str(), 1);
  EXPECT_EQ(defaultSettingsPath(), saved);
}

// A save keeps what the file holds besides the plug-in's values: comments, blank lines,
// keys of others and the order a person gave them; each value is set in its place.
TEST(Settings, SaveKeepsCommentsUnknownKeysAndOrder) {
  TempDir dir;
  const std::string path = dir.file("settings.ini");
  writeFile(path,
            "# my settings\r\n"
            "subenable=1\r\n"
            "\n"
            "theme=dark\n"
            "volume=40\n"
            "# the image I play\n"
            "autorun=/games/a.cue\n"
            "volume=41\n"
            "nonsense");
  {
    SettingsFile file(path);
    EXPECT_EQ(Settings::values["volume"], "41");
    Settings::values["volume"] = "75";
    Settings::values["autorun"] = "/games/b.cue";
    ASSERT_TRUE(Settings::save());
  }
  std::string text;
  for (auto c : readFile(path)) text += static_cast<char>(c);
  EXPECT_EQ(text,
            "# my settings\r\n"
            "subenable=1\r\n"
            "\n"
            "theme=dark\n"
            "volume=75\n"
            "# the image I play\n"
            "autorun=/games/b.cue\n"
            "volume=75\n"
            "nonsense\n");
}

// Looking a key up does not make it a setting: only keys the file held, or that a save has
// stored, are written empty; clearing such a key does write it empty.
TEST(Settings, OnlyStoredKeysAreWrittenEmpty) {
  TempDir dir;
  const std::string path = dir.file("settings.ini");
  writeFile(path, "autorun=/games/a.cue\nlastrun=\n");
  {
    SettingsFile file(path);
    for (const auto& key : Settings::keys) (void)Settings::values[key];  // every reader looks
    Settings::values["autorun"].clear();
    Settings::values["subenable"] = "1";
    ASSERT_TRUE(Settings::save());
    Settings::values["subenable"].clear();
    Settings::values["repeat"] = "playOne";
    Settings::values["repeat"].clear();  // never saved while set
    ASSERT_TRUE(Settings::save());
  }
  std::string text;
  for (auto c : readFile(path)) text += static_cast<char>(c);
  EXPECT_EQ(text, "autorun=\nlastrun=\nsubenable=\n");
}

// A settings file that is there but is no regular file (a FIFO, a folder) is read through the
// regular-file seam: no wait, one line saying why, the defaults as on a first run, and a save
// leaves it as it is.
TEST(Settings, FifoOrFolderAsTheSettingsFileGivesDefaultsAtOnce) {
  for (const std::string kind : {"FIFO", "folder"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    if (kind == "FIFO") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      std::filesystem::create_directory(path);
    }
    testing::internal::CaptureStderr();
    auto load = std::async(std::launch::async, [&] {
      SettingsFile file(path);
      return Settings::values;
    });
    if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "still blocked after 5 s";
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);  // lets a blocked open go on
      if (fd >= 0) ::close(fd);
    }
    const auto values = load.get();
    const std::string said = testing::internal::GetCapturedStderr();
    for (const auto& [key, value] : values) EXPECT_EQ(value, "") << key;
    const std::string reason = kind == "FIFO" ? "is a FIFO (named pipe), not a regular file" : "is a folder, not a file";
    EXPECT_NE(said.find("KestrumCDR: the settings file " + path + " cannot be read (" + reason +
                        "); the defaults are used\n"),
              std::string::npos)
        << said;

    FileSettingsBackend backend(path);
    auto save = std::async(std::launch::async, [&] { return backend.write({{"volume", "90"}}); });
    ASSERT_EQ(save.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "save blocked";
    EXPECT_FALSE(save.get());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(kind == "FIFO" ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode)) << "replaced";
  }
}

// A settings file that is a link (to a dotfiles folder, say) stays a link: the save replaces
// the file at the end of the chain, relative links included, with that file's own mode.
TEST(Settings, SaveWritesThroughLinksKeepingTheTargetsMode) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("dotfiles/kestrum"));
  const std::string target = dir.file("dotfiles/kestrum/real.ini");
  writeFile(target, "# mine\nvolume=40\n");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  std::filesystem::create_symlink("dotfiles/kestrum/real.ini", dir.file("middle.ini"));  // relative
  std::filesystem::create_symlink(dir.file("middle.ini"), dir.file("settings.ini"));
  FileSettingsBackend backend(dir.file("settings.ini"));
  ASSERT_TRUE(backend.write({{"volume", "90"}}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("settings.ini")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("middle.ini")));
  EXPECT_EQ(readFileText(target), "# mine\nvolume=90\n");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("dotfiles/kestrum")),
                          std::filesystem::directory_iterator()),
            1);  // no temporary left beside it

  // A link to a file not made yet: the save makes it there.
  std::filesystem::create_symlink(dir.file("later.ini"), dir.file("dangling.ini"));
  FileSettingsBackend dangling(dir.file("dangling.ini"));
  ASSERT_TRUE(dangling.write({{"volume", "10"}}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling.ini")));
  EXPECT_NE(readFileText(dir.file("later.ini")).find("volume=10\n"), std::string::npos);
}

// Every key the plug-in documents is loaded; reload reads them again (a key gone reads empty);
// other keys stay in the file untouched by a save.
TEST(Settings, EveryDocumentedKeyLoadsAndReloadSeesTheFileAsItIsNow) {
  TempDir dir;
  const std::string path = dir.file("settings.ini");
  writeFile(path, "preload=64\nchdparents=/games/parents\ndisc=2\nautorun=/a.cue\nmine=kept\n");
  SettingsFile file(path);
  EXPECT_EQ(Settings::values["preload"], "64");
  EXPECT_EQ(Settings::values["chdparents"], "/games/parents");
  EXPECT_EQ(Settings::values["disc"], "2");
  EXPECT_EQ(Settings::values.count("mine"), 0u);

  writeFile(path, "disc=1\nautorun=/b.m3u\nmine=kept\n");
  Settings::reload();
  EXPECT_EQ(Settings::values["disc"], "1");
  EXPECT_EQ(Settings::values["autorun"], "/b.m3u");
  EXPECT_EQ(Settings::values["preload"], "");
  Settings::values["lastrun"] = "/b.m3u";
  ASSERT_TRUE(Settings::save());
  EXPECT_EQ(readFileText(path), "disc=1\nautorun=/b.m3u\nmine=kept\nlastrun=/b.m3u\n");
}
