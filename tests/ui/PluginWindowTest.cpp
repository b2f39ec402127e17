// The configuration, About, Test and information entry points of the built plug-in, loaded
// by a host stand-in. The window tests run it on an Xvfb display of their own and drive the
// real window with xdotool, reading the settings file after each step, and run the compression
// tool from the window's buttons on track files written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "Process.h"
#include "base/CDTime.h"
#include "formats/CompressedTrackSource.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

const std::string kPlugin = KESTRUM_PLUGIN;
const std::string kHost = KESTRUM_TEST_HOST;
const std::string kMeterHost = KESTRUM_METER_HOST;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The settings file as the plug-in writes it: key=value lines, '#' lines are comments.
std::map<std::string, std::string> readSettings(const std::string& path) {
  std::map<std::string, std::string> values;
  std::istringstream in(readText(path));
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) result.push_back(line);
  return result;
}

// Entry points that need no window: they run headless, as in a host without a display.
class HeadlessEntryPoints : public ::testing::Test {
 protected:
  std::vector<std::string> headless() {
    return environmentWith({{"KESTRUMCDR_HEADLESS", "1"}, {"KESTRUMCDR_SETTINGS", settings}});
  }
  TempDir folder;
  std::string settings = folder.file("settings.ini");
};

TEST_F(HeadlessEntryPoints, InformationRecordIsExactly1156BytesAsTabled) {
  const std::string out = folder.file("record.bin");
  const Finished host = run({kHost, kPlugin, "about-record", out}, headless(), 30);
  ASSERT_EQ(host.exitCode, 0) << host.err;
  const std::string area = readText(out);
  ASSERT_EQ(area.size(), 2048u);

  std::string expected(1156, '\0');
  expected[0] = 5;
  expected[1] = 8;
  expected[2] = 1;
  expected.replace(4, 7, "Halvane");
  expected.replace(68, 28, "Kestrum cd disk image driver");
  expected.replace(132, 7, "Halvane");
  EXPECT_EQ(area.substr(0, 1156), expected);
  // Nothing beyond the record is touched.
  EXPECT_EQ(area.substr(1156), std::string(2048 - 1156, '\xAA'));
}

TEST_F(HeadlessEntryPoints, TestAndAboutShowTheirMessages) {
  const Finished test = run({kHost, kPlugin, "test"}, headless(), 30);
  EXPECT_EQ(test.exitCode, 0);
  EXPECT_EQ(test.out, "result 0\n");
  EXPECT_EQ(test.err, "KestrumCDR: Aye Aye Captain!\n");

  const Finished about = run({kHost, kPlugin, "about"}, headless(), 30);
  EXPECT_EQ(about.exitCode, 0) << about.err;
  // The headless message box joins the three lines with " | ".
  // The version and the build's commit, then every library linked with its version.
  const std::regex text(
      "KestrumCDR: KestrumCDR Image Driver 1\\.1\\.8 \\(([0-9a-f]{10}|unknown)\\) based on HalvaneCDR \\| [^|]+ \\| "
      "zlib 1\\.[0-9.]+, libdeflate 1\\.[0-9.]+, bzip2 1\\.[0-9.]+, LZMA SDK [0-9][^,]*, LZO 2\\.[0-9]+, "
      "zstd 1\\.[0-9.]+, FLAC 1\\.[0-9.]+, libsndfile 1\\.[0-9.]+, "
      "SDL ([0-9]+\\.[0-9]+\\.[0-9]+|not available), FLTK 1\\.3\\.[0-9]+\n");
  EXPECT_TRUE(std::regex_match(about.err, text)) << about.err;
}

// Without a usable display no window can open: one line, result 0, the settings file as it was.
TEST_F(HeadlessEntryPoints, ConfigureWithoutDisplayLeavesTheSettingsAlone) {
  // Written by hand: any save would rewrite it in the plug-in's own form.
  const std::string original = "volume=33\nrepeat=playOne\nautorun=/images/a.cue\n";
  const struct {
    const char* what;
    std::map<std::string, std::optional<std::string>> env;
  } cases[] = {
      {"KESTRUMCDR_HEADLESS=1", {{"KESTRUMCDR_HEADLESS", "1"}, {"DISPLAY", ":0"}}},
      {"no DISPLAY", {{"KESTRUMCDR_HEADLESS", std::nullopt}, {"DISPLAY", std::nullopt}}},
      {"a display nobody serves", {{"KESTRUMCDR_HEADLESS", std::nullopt}, {"DISPLAY", ":4711"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(settings, std::ios::binary | std::ios::trunc) << original;
    auto env = c.env;
    env["KESTRUMCDR_SETTINGS"] = settings;
    for (const char* command : {"configure", "cd-configure"}) {
      const Finished host = run({kHost, kPlugin, command}, environmentWith(env), 30);
      ASSERT_FALSE(host.timedOut);
      EXPECT_EQ(host.exitCode, 0) << host.err;
      const auto out = lines(host.out);
      ASSERT_EQ(out.size(), 2u) << host.out;
      EXPECT_NE(out[0].find("no display"), std::string::npos) << out[0];
      EXPECT_EQ(out[1], "result 0");
      EXPECT_EQ(readText(settings), original);
    }
  }
}

// ---- Under Xvfb ----

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display.started()) {
      if (!onPath("Xvfb")) GTEST_SKIP() << display.whyNot();
      FAIL() << display.whyNot();
    }
    ASSERT_TRUE(onPath("xdotool")) << "xdotool is not installed";
    imageA = folder.file("first.bin");
    imageB = folder.file("second image.cue");
    std::ofstream(imageA) << "a";
    std::ofstream(imageB) << "b";
  }

  std::vector<std::string> environment() {
    return environmentWith(
        {{"KESTRUMCDR_HEADLESS", std::nullopt}, {"DISPLAY", display.name()}, {"KESTRUMCDR_SETTINGS", settings}});
  }

  // A chooser with no start file opens in the user's home (home, when given), never in the
  // host's working folder: the host runs in a folder of its own, holding a file of its own.
  void startHost(const char* command = "configure", const std::string& home = "") {
    const std::string hostFolder = hostPlace.path();
    std::ofstream(hostFolder + "/plugin.so") << "not an image";
    std::vector<std::string> argv{"env", "-C", hostFolder};
    if (!home.empty()) argv.push_back("HOME=" + home);
    argv.insert(argv.end(), {kHost, kPlugin, command});
    host = std::make_unique<Child>(argv, environment());
    window = findWindow("^cdrKestrum Configuration$");
    ASSERT_FALSE(window.empty()) << "the configuration window did not appear";
  }

  Finished xdotool(std::vector<std::string> args, double timeout = 10) {
    args.insert(args.begin(), "xdotool");
    return run(args, environment(), timeout);
  }

  // The id of the visible window whose title matches, waiting up to 20 s; empty if none.
  // Asked of the server here rather than by `xdotool search --sync`, which ends early, with
  // nothing found, on the X error a window closing during its walk of the tree raises.
  std::string findWindow(const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const auto ids = visibleWindowsNamed(display.name(), title);
      if (!ids.empty()) return std::to_string(ids.front());
      if (std::chrono::steady_clock::now() >= deadline) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // True once no visible window has that title (within 10 s).
  bool windowGone(const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (visibleWindowsNamed(display.name(), title).empty()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void click(const std::string& id, int x, int y) {
    ASSERT_EQ(xdotool({"mousemove", "--window", id, std::to_string(x), std::to_string(y), "click", "1"})
                  .exitCode,
              0);
  }

  void keys(const std::string& id, const std::vector<std::string>& names) {
    ASSERT_EQ(xdotool({"windowfocus", "--sync", id}).exitCode, 0);
    std::vector<std::string> args{"key", "--delay", "30"};
    args.insert(args.end(), names.begin(), names.end());
    ASSERT_EQ(xdotool(args).exitCode, 0);
  }

  // Presses at x0, moves through the middle to x1, lets go there: one xdotool call a step.
  void drag(const std::string& id, int x0, int x1, int y) {
    const std::string row = std::to_string(y);
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"mousemove", "--window", id, std::to_string(x0), row, "mousedown", "1"},
          {"mousemove", "--window", id, std::to_string((x0 + x1) / 2), row},
          {"mousemove", "--window", id, std::to_string(x1), row}, {"mouseup", "1"}}) {
      ASSERT_EQ(xdotool(step).exitCode, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // What a window manager sends when the frame's close button is pressed.
  void pressCloseButton(const std::string& id) {
    ASSERT_TRUE(sendCloseRequest(display.name(), std::stoul(id)));
  }

  // Waits (up to 5 s) until the settings file holds key=value.
  ::testing::AssertionResult stored(const std::string& key, const std::string& value) {
    std::map<std::string, std::string> now;
    for (int i = 0; i < 100; ++i) {
      now = readSettings(settings);
      if (now.count(key) && now[key] == value) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure() << "settings file has " << key << "="
                                         << (now.count(key) ? now[key] : "(absent)") << ", expected " << value;
  }

  std::string settingNow(const std::string& key) {
    auto now = readSettings(settings);
    return now.count(key) ? now[key] : "(absent)";
  }

  void expectHostEnds() {
    const Finished ended = host->wait(15);
    ASSERT_FALSE(ended.timedOut) << "CDRconfigure did not return after the window closed";
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_EQ(ended.out, "result 0\n");
  }

  VirtualDisplay display;
  TempDir folder;
  TempDir hostPlace;  // the host's working folder
  std::string settings = folder.file("settings.ini");
  std::string imageA, imageB;
  std::unique_ptr<Child> host;
  std::string window;
};

// Widget centres, relative to the configuration window (see its table of positions).
constexpr int kRepeatOne[] = {30, 65}, kPlayOne[] = {30, 85};
constexpr int kVolumeKnobAtTwelve[] = {98, 117};
constexpr int kCacheValueBox[] = {395, 117};
constexpr int kSubchannel[] = {390, 45}, kCacheMode[] = {390, 85};
constexpr int kChoose[] = {70, 187}, kClear[] = {70, 217}, kOk[] = {370, 332};
constexpr int kCompressEz[] = {430, 187};
// In the chooser: the third row of its file list (after "../" and first.bin), its OK button.
constexpr int kChooserThirdRow[] = {60, 93}, kChooserOk[] = {368, 357};
const char* const kChooser = "^Choose an image to run$";
const char* const kBox = "^KestrumCDR$";

TEST_F(WindowTest, EveryControlWritesItsSettingAndOkKeepsTheChosenImage) {
  std::ofstream(settings) << "repeat=RepeatOne\ncachesize=1000\nvolume=12\nlastrun=" << imageA << "\n";
  startHost();
  if (HasFatalFailure()) return;

  click(window, kRepeatOne[0], kRepeatOne[1]);
  EXPECT_TRUE(stored("repeat", "repeatOne"));
  click(window, kPlayOne[0], kPlayOne[1]);
  EXPECT_TRUE(stored("repeat", "playOne"));

  // Dragged past the end, the slider stops at its maximum.
  drag(window, kVolumeKnobAtTwelve[0], 700, kVolumeKnobAtTwelve[1]);
  EXPECT_TRUE(stored("volume", "100"));
  keys(window, {"Left"});
  EXPECT_TRUE(stored("volume", "99"));

  // 1000 sectors show as 2 MB; a click on the value box only takes the focus.
  click(window, kCacheValueBox[0], kCacheValueBox[1]);
  keys(window, {"Right"});
  EXPECT_TRUE(stored("cachesize", "14240"));
  keys(window, {"Right"});
  EXPECT_TRUE(stored("cachesize", "28480"));

  // Ticked for a "subenable" never stored: the first click stores it off.
  click(window, kSubchannel[0], kSubchannel[1]);
  EXPECT_TRUE(stored("subenable", ""));
  click(window, kSubchannel[0], kSubchannel[1]);
  EXPECT_TRUE(stored("subenable", "1"));
  click(window, kSubchannel[0], kSubchannel[1]);
  EXPECT_TRUE(stored("subenable", ""));
  click(window, kCacheMode[0], kCacheMode[1]);
  EXPECT_TRUE(stored("cachemode", "new"));

  // Choose: the chooser starts at "lastrun"; Enter takes it. The next save stores it.
  click(window, kChoose[0], kChoose[1]);
  std::string chooser = findWindow(kChooser);
  ASSERT_FALSE(chooser.empty());
  keys(chooser, {"Return"});
  ASSERT_TRUE(windowGone(kChooser));
  click(window, kCacheMode[0], kCacheMode[1]);
  EXPECT_TRUE(stored("cachemode", "old"));
  EXPECT_EQ(settingNow("autorun"), imageA);

  // Choose, cancel, "Yes", then another file.
  click(window, kChoose[0], kChoose[1]);
  chooser = findWindow(kChooser);
  ASSERT_FALSE(chooser.empty());
  keys(chooser, {"Escape"});
  std::string question = findWindow(kBox);
  ASSERT_FALSE(question.empty()) << "no question after the chooser was cancelled";
  keys(question, {"Return"});
  chooser = findWindow(kChooser);
  ASSERT_FALSE(chooser.empty()) << "\"Yes\" did not bring the chooser back";
  click(chooser, kChooserThirdRow[0], kChooserThirdRow[1]);
  click(chooser, kChooserOk[0], kChooserOk[1]);
  ASSERT_TRUE(windowGone(kChooser));

  // Choose, cancel, "No": nothing changes.
  click(window, kChoose[0], kChoose[1]);
  chooser = findWindow(kChooser);
  ASSERT_FALSE(chooser.empty());
  keys(chooser, {"Escape"});
  question = findWindow(kBox);
  ASSERT_FALSE(question.empty());
  keys(question, {"Escape"});
  ASSERT_TRUE(windowGone(kBox));
  ASSERT_TRUE(windowGone(kChooser)) << "\"No\" opened the chooser again";

  // A Compress button opens the tool's own chooser; cancelling it does nothing more.
  click(window, kCompressEz[0], kCompressEz[1]);
  const char* const toolChooser = "^Choose a file to compress into \\.ez with its \\.index$";
  const std::string chooserOfTool = findWindow(toolChooser);
  ASSERT_FALSE(chooserOfTool.empty()) << "Compress showed no chooser";
  keys(chooserOfTool, {"Escape"});
  ASSERT_TRUE(windowGone(toolChooser));
  EXPECT_TRUE(visibleWindowsNamed(display.name(), kBox).empty())
      << "a cancelled chooser must not lead to a message";

  click(window, kOk[0], kOk[1]);
  expectHostEnds();
  const auto final = readSettings(settings);
  EXPECT_EQ(final.at("autorun"), imageB);
  EXPECT_EQ(final.at("lastrun"), imageA);  // the window never writes it
  EXPECT_EQ(final.at("repeat"), "playOne");
  EXPECT_EQ(final.at("volume"), "99");
  EXPECT_EQ(final.at("cachesize"), "28480");
  EXPECT_EQ(final.at("subenable"), "");
  EXPECT_EQ(final.at("cachemode"), "old");
}

// OK with nothing changed leaves every setting as it was: keys nobody set stay absent (the
// window's defaults are shown, not stored), and a file a person wrote keeps its text.
TEST_F(WindowTest, OkWithoutChangesLeavesTheSettingsAsTheyWere) {
  for (const std::string original : {"", "# mine\nvolume=33\nautorun=/games/a.cue\nrepeat=\n"}) {
    SCOPED_TRACE(original.empty() ? "no settings yet" : "settings of a person");
    std::remove(settings.c_str());
    if (!original.empty()) std::ofstream(settings) << original;
    startHost();
    if (HasFatalFailure()) return;
    click(window, kOk[0], kOk[1]);
    expectHostEnds();
    if (original.empty()) {
      EXPECT_TRUE(readSettings(settings).empty()) << readText(settings);  // a comment line at most
    } else {
      EXPECT_EQ(readText(settings), original);
    }
  }
}

TEST_F(WindowTest, CloseButtonKeepsAClearedImage) {
  std::ofstream(settings) << "autorun=" << imageB << "\n";
  startHost();
  if (HasFatalFailure()) return;
  click(window, kClear[0], kClear[1]);
  pressCloseButton(window);
  expectHostEnds();
  EXPECT_TRUE(stored("autorun", ""));
}

TEST_F(WindowTest, CloseButtonKeepsAChosenImageThroughCdConfigure) {
  std::ofstream(settings) << "lastrun=" << imageA << "\n";
  startHost("cd-configure");
  if (HasFatalFailure()) return;
  click(window, kChoose[0], kChoose[1]);
  const std::string chooser = findWindow(kChooser);
  ASSERT_FALSE(chooser.empty());
  keys(chooser, {"Return"});
  ASSERT_TRUE(windowGone(kChooser));
  pressCloseButton(window);
  expectHostEnds();
  EXPECT_TRUE(stored("autorun", imageA));
}

// The chooser opens in the user's home when no image was run yet, takes an absolute path
// typed into its name field exactly as typed, and opens in that image's folder next time.
TEST_F(WindowTest, ChooserTakesATypedPathAndOpensWhereTheLastChoiceWas) {
  const std::string home = folder.file("home");
  const std::string elsewhere = folder.file("games/Other (Europe)");
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(elsewhere);
  std::ofstream(home + "/home.bin") << "h";
  std::ofstream(elsewhere + "/Game (Europe).cue") << "c";
  std::ofstream(elsewhere + "/Game (Europe).bin") << "b";
  startHost("configure", home);
  if (HasFatalFailure()) return;

  // A name typed into the chooser is looked for in the folder it shows.
  const auto chooseByTyping = [&](const std::string& text) {
    click(window, kChoose[0], kChoose[1]);
    const std::string chooser = findWindow(kChooser);
    ASSERT_FALSE(chooser.empty());
    ASSERT_EQ(xdotool({"windowfocus", "--sync", chooser}).exitCode, 0);
    ASSERT_EQ(xdotool({"type", "--delay", "40", text}).exitCode, 0);
    keys(chooser, {"Return"});
    ASSERT_TRUE(windowGone(kChooser)) << "the chooser did not take " << text;
  };
  int toggles = 0;
  const auto shownImage = [&] {
    // "Choose" saves nothing: a toggle, saved at once, shows the setting as it is now.
    click(window, kCacheMode[0], kCacheMode[1]);
    EXPECT_TRUE(stored("cachemode", toggles++ % 2 == 0 ? "new" : "old"));
    return settingNow("autorun");
  };

  chooseByTyping("home.bin");
  if (HasFatalFailure()) return;
  EXPECT_EQ(shownImage(), home + "/home.bin") << "the chooser did not open in the user's home";

  chooseByTyping(elsewhere + "/Game (Europe).cue");
  if (HasFatalFailure()) return;
  EXPECT_EQ(shownImage(), elsewhere + "/Game (Europe).cue");

  chooseByTyping("Game (Europe).bin");
  if (HasFatalFailure()) return;
  EXPECT_EQ(shownImage(), elsewhere + "/Game (Europe).bin") << "the chooser did not open where the last image was";

  click(window, kOk[0], kOk[1]);
  expectHostEnds();
  EXPECT_EQ(readSettings(settings).at("autorun"), elsewhere + "/Game (Europe).bin");
}

TEST_F(WindowTest, AboutAndTestBoxesAreClosedWithEnter) {
  for (const char* command : {"about", "test"}) {
    SCOPED_TRACE(command);
    Child entry({kHost, kPlugin, command}, environment());
    const std::string box = findWindow(kBox);
    ASSERT_FALSE(box.empty()) << "no message box";
    keys(box, {"Return"});
    const Finished ended = entry.wait(15);
    ASSERT_FALSE(ended.timedOut) << "the box did not close";
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_EQ(ended.out, std::string(command) == "about" ? "returned\n" : "result 0\n");
  }
}

// A long error (a child CHD's missing parent, with two long paths) is laid out for the box:
// the whole box fits a screen 800 pixels wide, its Close button on it.
TEST_F(WindowTest, TheBoxOfALongErrorFitsAScreen800PixelsWide) {
  const std::string games = "/home/player/games/PlayStation/Some Very Long Game Name (Europe) (En,Fr,De,Es,It)";
  const std::string text = "Cannot open CHD file: " + games + "/Some Very Long Game Name (Europe) (Disc 1).chd\n" +
                           "its parent CHD file (SHA-1 0123456789abcdef0123456789abcdef01234567) was not found beside "
                           "it nor in " + games + "/parents (0 CHD files checked); put the parent beside it or in the "
                           "folder of parent CHDs of the settings\nOn line: 52\nIn file: ChdFile\n";
  Child shown({kMeterHost, "box", "message", text}, environment());
  const std::string box = findWindow(kBox);
  ASSERT_FALSE(box.empty()) << "no message box";
  const Finished geometry = xdotool({"getwindowgeometry", box});
  int width = 0, height = 0;
  const size_t at = geometry.out.find("Geometry: ");
  ASSERT_NE(at, std::string::npos) << geometry.out;
  ASSERT_EQ(std::sscanf(geometry.out.c_str() + at, "Geometry: %dx%d", &width, &height), 2) << geometry.out;
  EXPECT_LE(width, 800) << "the box is " << width << " pixels wide";
  EXPECT_GT(height, 100) << "the text was not laid out on several lines";
  if (const char* shots = std::getenv("KESTRUM_TEST_SCREENSHOTS")) {
    run({"import", "-window", "root", std::string(shots) + "/long-error-box.png"}, environment(), 20);
  }
  keys(box, {"Return"});
  EXPECT_FALSE(shown.wait(10).timedOut);
}

// A host unloads the plug-in after its configuration dialog and reads its environment later:
// nothing the toolkit put there may point into the unloaded library. With a display, loading
// alone, a message box and the configuration window are each followed by an unload.
TEST_F(WindowTest, HostReadsItsEnvironmentAfterUnloadingThePlugin) {
  const struct {
    const char* command;
    const char* window;
    std::function<void(const std::string& window)> close;
  } cases[] = {
      {"name", nullptr, nullptr},
      {"about", kBox, [&](const std::string& box) { keys(box, {"Return"}); }},
      {"configure", "^cdrKestrum Configuration$", [&](const std::string& w) { click(w, kOk[0], kOk[1]); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Child entry({kHost, kPlugin, c.command, "--unload"}, environment());
    if (c.window) {
      const std::string shown = findWindow(c.window);
      ASSERT_FALSE(shown.empty()) << "the plug-in showed no window";
      c.close(shown);
      if (HasFatalFailure()) return;
    }
    const Finished ended = entry.wait(15);
    ASSERT_FALSE(ended.timedOut) << "the entry point did not return";
    EXPECT_EQ(ended.exitCode, 0) << "the host died reading its environment after the unload\n" << ended.err;
    EXPECT_NE(ended.out.find("unloaded; HOME=set"), std::string::npos) << ended.out;
  }
}

// A windowed host (its own X connection and main loop, no FLTK) gets the display back as it
// was: once the entry point has returned, no window of the plug-in is left on the screen,
// whichever way its windows were closed, while the host goes on running.
TEST_F(WindowTest, NoWindowOutlivesItsCallInAWindowedHost) {
  std::ofstream(settings) << "lastrun=" << imageA << "\n";
  const struct {
    const char* command;
    const char* firstWindow;
    std::function<void(const std::string& window)> close;
  } cases[] = {
      {"about", kBox, [&](const std::string& box) { keys(box, {"Return"}); }},
      {"test", kBox, [&](const std::string& box) { keys(box, {"Return"}); }},
      {"configure", "^cdrKestrum Configuration$", [&](const std::string& w) { click(w, kOk[0], kOk[1]); }},
      {"cd-configure", "^cdrKestrum Configuration$", [&](const std::string& w) { pressCloseButton(w); }},
      // The chooser, the question after it is cancelled, then OK.
      {"configure", "^cdrKestrum Configuration$",
       [&](const std::string& w) {
         click(w, kChoose[0], kChoose[1]);
         const std::string chooser = findWindow(kChooser);
         ASSERT_FALSE(chooser.empty());
         keys(chooser, {"Escape"});
         const std::string question = findWindow(kBox);
         ASSERT_FALSE(question.empty());
         keys(question, {"Escape"});
         click(w, kOk[0], kOk[1]);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string marker = folder.file(std::string("returned-") + c.command);
    std::remove(marker.c_str());
    Child entry({kHost, kPlugin, c.command, "--stay", marker}, environment());
    const std::string hostWindow = findWindow("^stand-in host$");
    ASSERT_FALSE(hostWindow.empty()) << "the host's own window did not appear";
    const std::string first = findWindow(c.firstWindow);
    ASSERT_FALSE(first.empty()) << "the plug-in showed no window";
    c.close(first);
    if (HasFatalFailure()) return;
    bool returned = false;
    for (int i = 0; i < 300 && !returned; ++i) {
      returned = std::filesystem::exists(marker);
      if (!returned) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(returned) << "the entry point did not return";
    // The call has returned: what the plug-in has not sent to the server by now stays
    // unsent, since the host never lets the plug-in's toolkit run again.
    const auto shown = shownWindows(display.name());
    std::string titles;
    for (const auto& [id, title] : shown) titles += " \"" + title + "\"";
    EXPECT_EQ(shown.size(), 1u) << "shown:" << titles;
    EXPECT_EQ(shown.count(std::stoul(hostWindow)), 1u) << "shown:" << titles;
    EXPECT_TRUE(entry.running()) << "the host ended";
  }
}

TEST_F(WindowTest, ProgressMeterKeepsItsClockGoingAndCancelHidesIt) {
  ASSERT_TRUE(onPath("import")) << "ImageMagick is not installed";
  Child run60({kMeterHost, "60"}, environment());
  const std::string meter = findWindow("^Compressing\\.\\.\\.$");
  ASSERT_FALSE(meter.empty()) << "the meter did not appear";

  // The row of elapsed and remaining time, as raw pixels, a second and a half apart.
  auto clockRow = [&](const std::string& name) {
    const std::string path = folder.file(name);
    const Finished shot =
        run({"import", "-window", meter, "-crop", "400x25+10+70", "-depth", "8", "rgb:" + path}, environment(), 20);
    EXPECT_EQ(shot.exitCode, 0) << shot.err;
    return readText(path);
  };
  const std::string before = clockRow("before.rgb");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::string after = clockRow("after.rgb");
  ASSERT_EQ(before.size(), 400u * 25 * 3);
  EXPECT_NE(before, after) << "the elapsed time did not move";

  constexpr int kCancel[] = {360, 117};
  click(meter, kCancel[0], kCancel[1]);
  const Finished ended = run60.wait(15);
  ASSERT_FALSE(ended.timedOut) << "Cancel did not stop the run";
  EXPECT_EQ(ended.exitCode, 0);
  int percent = -1;
  ASSERT_EQ(std::sscanf(ended.out.c_str(), "cancelled at %d", &percent), 1) << ended.out;
  EXPECT_GE(percent, 1);
  EXPECT_LT(percent, 50);
}

// ---- The compression tool, run from the window's buttons ----

// Rows of the split ecm and ecm bz formats; in the chooser, the second row of its list.
constexpr int kCompressSecm[] = {190, 187}, kDecompressSecm[] = {190, 217};
constexpr int kCompressEbz[] = {550, 187};
constexpr int kChooserSecondRow[] = {60, 75};

class TrackToolWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(onPath("import")) << "ImageMagick is not installed";
    std::filesystem::create_directory(tracks);
  }

  // Picks the only file the chooser of that title lists (its second row, after "../").
  ::testing::AssertionResult pickOnlyFile(const std::string& title) {
    const std::string chooser = findWindow(title);
    if (chooser.empty()) return ::testing::AssertionFailure() << "no chooser titled " << title;
    click(chooser, kChooserSecondRow[0], kChooserSecondRow[1]);
    click(chooser, kChooserOk[0], kChooserOk[1]);
    if (!windowGone(title)) return ::testing::AssertionFailure() << "the chooser did not close";
    return ::testing::AssertionSuccess();
  }

  // The icon and the text of a message box, as raw pixels, once two looks a moment apart agree.
  std::string boxTop(const std::string& id) {
    const std::string path = folder.file("box.rgb");
    std::string previous;
    for (int i = 0; i < 30; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const Finished shot =
          run({"import", "-window", id, "-crop", "400x60+0+0", "-depth", "8", "rgb:" + path}, environment(), 20);
      const std::string now = shot.exitCode == 0 ? readText(path) : "";
      if (!now.empty() && now == previous) return now;
      previous = now;
    }
    return "";
  }

  // Waits for the box, takes its picture and closes it with Enter; empty if it never showed.
  std::string closeBox() {
    const std::string box = findWindow(kBox);
    if (box.empty()) return "";
    const std::string picture = boxTop(box);
    keys(box, {"Return"});
    EXPECT_TRUE(windowGone(kBox));
    return picture;
  }

  // The same picture of the plug-in's own message ("message") or alert ("alert") box with text.
  std::string referenceBox(const std::string& kind, const std::string& text) {
    Child shown({kMeterHost, "box", kind, text}, environment());
    const std::string picture = closeBox();
    EXPECT_FALSE(shown.wait(10).timedOut);
    return picture;
  }

  // The files a person sees: not the toolkit's own settings folder (.fltk) in the home.
  std::vector<std::string> filesIn(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      if (entry.path().filename().string()[0] != '.') names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string tracks = folder.file("tracks");
  std::string track = tracks + "/game.bin";
};

TEST_F(TrackToolWindowTest, CompressThenDecompressRestoresTheTrackAndEndsWithDone) {
  // 400 sectors: eight blocks of 50.
  const std::vector<uint8_t> source = patternImage(400);
  writeFile(track, source);
  startHost("configure", tracks);
  if (HasFatalFailure()) return;

  click(window, kCompressSecm[0], kCompressSecm[1]);
  ASSERT_TRUE(pickOnlyFile("^Choose a file to compress into \\.secm with its \\.index$"));
  const std::string afterCompress = closeBox();
  ASSERT_FALSE(afterCompress.empty()) << "no box after compressing";
  EXPECT_EQ(filesIn(tracks), (std::vector<std::string>{"game.bin", "game.bin.secm", "game.bin.secm.index"}));

  // The reader finds game.bin.secm.index beside game.bin.secm and gives back every sector.
  {
    CompressedTrackSource reader(track + ".secm", *findCompressedFormat(".secm"));
    ASSERT_EQ(reader.indexFileName(), track + ".secm.index");
    ASSERT_EQ(reader.sectorCount(), 400u);
    std::vector<uint8_t> sector(kSectorSize);
    for (uint32_t i = 0; i < 400; ++i) {
      reader.read(i, 1, sector.data());
      ASSERT_EQ(sector, patternSector(i)) << "sector " << i;
    }
  }

  // Decompress writes game.bin again, from the compressed pair alone; its chooser opens in the
  // folder of the last choice.
  std::filesystem::remove(track);
  click(window, kDecompressSecm[0], kDecompressSecm[1]);
  ASSERT_TRUE(pickOnlyFile("^Choose a \\.secm file to decompress$"));
  const std::string afterDecompress = closeBox();
  ASSERT_FALSE(afterDecompress.empty()) << "no box after decompressing";
  EXPECT_EQ(filesIn(tracks), (std::vector<std::string>{"game.bin", "game.bin.secm", "game.bin.secm.index"}));
  EXPECT_TRUE(readFile(track) == source) << "the restored track differs from the source";

  click(window, kOk[0], kOk[1]);
  expectHostEnds();

  // Both runs ended with the message box saying "Done".
  const std::string done = referenceBox("message", "Done");
  ASSERT_FALSE(done.empty());
  EXPECT_TRUE(afterCompress == done) << "the box after compressing is not \"Done\"";
  EXPECT_TRUE(afterDecompress == done) << "the box after decompressing is not \"Done\"";
}

TEST_F(TrackToolWindowTest, CancelDuringCompressionLeavesNoFilesAndSaysCanceled) {
  // 47 MB that bzip2 takes several seconds over, so that the meter stays up for a while.
  writeFile(track, patternImage(20000));
  startHost("configure", tracks);
  if (HasFatalFailure()) return;
  const auto started = std::chrono::steady_clock::now();

  click(window, kCompressEbz[0], kCompressEbz[1]);
  ASSERT_TRUE(pickOnlyFile("^Choose a file to compress into \\.ebz with its \\.index$"));
  const char* const meterTitle = "^Compressing\\.\\.\\.$";
  const std::string meter = findWindow(meterTitle);
  ASSERT_FALSE(meter.empty()) << "the progress meter did not appear";
  constexpr int kCancel[] = {360, 117};
  click(meter, kCancel[0], kCancel[1]);
  const std::string afterCancel = closeBox();
  ASSERT_FALSE(afterCancel.empty()) << "no box after Cancel";
  EXPECT_TRUE(windowGone(meterTitle));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Neither the data file, nor the index, nor a temporary file is left.
  EXPECT_EQ(filesIn(tracks), std::vector<std::string>{"game.bin"});

  click(window, kOk[0], kOk[1]);
  expectHostEnds();

  const std::string canceled = referenceBox("alert", "Canceled");
  ASSERT_FALSE(canceled.empty());
  // The pictures tell the alert box from the message box with the same text.
  EXPECT_FALSE(canceled == referenceBox("message", "Canceled"));
  EXPECT_TRUE(afterCancel == canceled) << "the box after Cancel is not the alert \"Canceled\" (run of " << seconds
                                       << " s)";
}

// A playlist's disc window at a re-open (CDRopen, CDRclose, CDRopen) in a windowed host: Down
// and Enter play disc 2 and store "disc"; Escape, the close button, and the chooser cancelled
// after "Other image..." keep disc 1. No window of the plug-in is left once the call returns.
TEST_F(WindowTest, DiscWindowPlaysTheChosenDiscAndEveryCancelKeepsTheDisc) {
  for (int n : {1, 2}) {
    const std::string base = folder.file("Saga (Disc " + std::to_string(n) + ")");
    writeFile(base + ".bin", n == 1 ? patternImage(100) : patternImage(160, 1000));
  }
  writeFile(folder.file("Saga.m3u"), "#EXTM3U\nSaga (Disc 1).bin\nSaga (Disc 2).bin\n");
  constexpr int kOtherImage[] = {75, 76};
  const char* const kDiscWindow = "^Choose the disc to play$";
  const struct {
    const char* what;
    std::function<void(const std::string& window)> answer;
    const char* leadOut;  // of the disc open after the re-open
    const char* disc;     // the "disc" setting then
  } cases[] = {
      {"Down and Enter", [&](const std::string& w) { keys(w, {"Down", "Return"}); }, "00:04:10", "2"},
      {"Escape", [&](const std::string& w) { keys(w, {"Escape"}); }, "00:03:25", "(absent)"},
      {"the close button", [&](const std::string& w) { pressCloseButton(w); }, "00:03:25", "(absent)"},
      {"Other image, then cancel",
       [&](const std::string& w) {
         click(w, kOtherImage[0], kOtherImage[1]);
         const std::string chooser = findWindow(kChooser);
         ASSERT_FALSE(chooser.empty()) << "no chooser after Other image...";
         keys(chooser, {"Escape"});
       },
       "00:03:25", "(absent)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(settings, std::ios::trunc) << "autorun=" << folder.file("Saga.m3u") << "\n";
    const std::string marker = folder.file("returned-reopen");
    std::remove(marker.c_str());
    Child entry({kHost, kPlugin, "reopen", "--stay", marker}, environment());
    const std::string hostWindow = findWindow("^stand-in host$");
    ASSERT_FALSE(hostWindow.empty()) << "the host's own window did not appear";
    const std::string discWindow = findWindow(kDiscWindow);
    ASSERT_FALSE(discWindow.empty()) << "no disc window at the re-open";
    c.answer(discWindow);
    if (HasFatalFailure()) return;
    bool returned = false;
    for (int i = 0; i < 300 && !returned; ++i) {
      returned = std::filesystem::exists(marker);
      if (!returned) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(returned) << "CDRopen did not return";
    const auto shown = shownWindows(display.name());
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.count(std::stoul(hostWindow)), 1u);
    EXPECT_EQ(settingNow("disc"), c.disc);
    const Finished ended = entry.wait(0.5);  // the windowed host serves its window until ended
    EXPECT_NE(ended.out.find("open 1 result 0 lead-out 00:03:25"), std::string::npos) << ended.out;
    EXPECT_NE(ended.out.find(std::string("open 2 result 0 lead-out ") + c.leadOut), std::string::npos) << ended.out;
  }
}

}  // namespace
}  // namespace kestrum::test
