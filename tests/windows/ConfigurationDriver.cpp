// Drives the configuration window of cdrkestrum.dll as a person would, through window
// messages only: the plug-in is loaded as a host loads it, CDRconfigure runs on a thread of
// its own (the host's thread, which stays inside it), and this program finds the window and
// its controls, checks their texts, positions and initial states against the FLTK window's
// table, then clicks, types and moves them and reads what reached the registry.
//
// Usage: configuration_driver.exe check DLL IMAGE TRACK LONG_TRACK
//          every check; exit status 0 when all pass. IMAGE is chosen as the autorun image,
//          TRACK compressed to .ez and restored (the caller compares it), LONG_TRACK's
//          compression to .ebz cancelled.
//        configuration_driver.exe decline DLL
//          the chooser at open cancelled and "No" answered: the plug-in ends this process
//          with exit status 0 after printing "answering No"
//        configuration_driver.exe parents DLL CHILD PARENTS RAW
//          CHILD (a child CHD, its parent only in the folder PARENTS) opened at CDRopen: the
//          box of the missing parent fits 800 pixels and shows the whole message; then with
//          "chdparents" PARENTS in the registry the child opens and its sectors are RAW's
//        configuration_driver.exe preload DLL CUE BIN on|off
//          CUE opened with "preload" set (on) or empty (off); BIN overwritten once the disc is
//          loaded; prints how many sectors still read as BIN's old bytes
//        configuration_driver.exe show DLL
//          the window with example settings, until it is closed
//
// Nothing here waits without a limit: every wait for a window gives up after kWaitSeconds, and
// a failure ends the whole process, the plug-in's thread and whatever box it shows with it.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/TextWrap.h"
#include "support/ConfigurationWindowLayout.h"
#include "HostCall.h"

namespace {

const char* const kKey = "Software\\Vision Thing\\PSEmu Pro\\CDR\\KestrumCDR";
const char* const kTitle = "cdrKestrum Configuration";
// KESTRUM_WAIT_SCALE (a whole number, default 1) multiplies both limits, for an emulated
// machine that runs everything many times slower.
DWORD waitScale() {
  const char* text = std::getenv("KESTRUM_WAIT_SCALE");
  const long scale = text ? std::strtol(text, nullptr, 10) : 1;
  return scale >= 1 && scale <= 100 ? static_cast<DWORD>(scale) : 1;
}
const DWORD kWaitSeconds = 30 * waitScale();
const UINT kSendTimeoutMs = 10000 * waitScale();

int failures = 0;

void check(bool condition, const std::string& what) {
  if (condition) return;
  ++failures;
  std::printf("FAIL: %s\n", what.c_str());
  std::fflush(stdout);
}

[[noreturn]] void giveUp(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  std::fflush(stdout);
  ExitProcess(2);  // also ends the plug-in's thread and any window it waits in
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}

// --- the registry, as the plug-in keeps it -------------------------------------------------

std::map<std::string, std::string> storedSettings() {
  std::map<std::string, std::string> values;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return values;
  for (DWORD index = 0;; ++index) {
    char name[256];
    BYTE data[4096];
    DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
    if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    data[dataSize] = 0;
    values[name] = type == REG_SZ ? reinterpret_cast<const char*>(data) : "<not REG_SZ>";
  }
  RegCloseKey(key);
  return values;
}

void storeSettings(const std::map<std::string, std::string>& values) {
  RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    giveUp("cannot create the settings key");
  }
  for (const auto& [name, text] : values) {
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
  }
  RegCloseKey(key);
}

void expectStored(const std::string& name, const std::string& text, const std::string& after) {
  const auto values = storedSettings();
  const auto found = values.find(name);
  check(found != values.end() && found->second == text,
        after + ": registry value " + name + " is " + (found == values.end() ? "absent" : quoted(found->second)) +
            ", expected " + quoted(text));
}

// --- windows ------------------------------------------------------------------------------

template <typename Condition>
void waitFor(const std::string& what, Condition condition) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > kWaitSeconds * 1000) giveUp("gave up waiting for " + what);
    Sleep(50);
  }
}

std::string textOf(HWND window) {
  char text[4096];
  // WM_GETTEXT through a timeout: the window's thread answers while it waits for messages.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                           kSendTimeoutMs, &length)) {
    giveUp("the plug-in's window does not answer");
  }
  return std::string(text, length);
}

std::string classOf(HWND window) {
  char name[128];
  const int length = GetClassNameA(window, name, sizeof name);
  return std::string(name, length > 0 ? length : 0);
}

LRESULT send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) {
    giveUp("the plug-in's window does not answer message " + std::to_string(message));
  }
  return static_cast<LRESULT>(result);
}

// A click that may open a modal window: posted, so that this program never waits inside it.
void clickLater(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

bool ours(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process == GetCurrentProcessId();
}

// A shown top-level window of this process with this class and title.
HWND topLevel(const char* windowClass, const std::string& title) {
  HWND found = nullptr;
  while ((found = FindWindowExA(nullptr, found, windowClass, title.c_str()))) {
    if (ours(found) && IsWindowVisible(found)) return found;
  }
  return nullptr;
}

HWND waitForTopLevel(const char* windowClass, const std::string& title) {
  HWND found = nullptr;
  waitFor("the window " + quoted(title), [&] { return (found = topLevel(windowClass, title)) != nullptr; });
  return found;
}

void waitUntilGone(HWND window, const std::string& what) {
  waitFor(what + " to close", [&] { return !IsWindow(window) || !IsWindowVisible(window); });
}

// Types name into the file chooser titled title and presses its Open button.
void pickFile(const std::string& title, const std::string& name) {
  HWND chooser = waitForTopLevel("#32770", title);
  HWND field = GetDlgItem(chooser, 0x47C);  // the name field of the Explorer-style chooser
  if (!field) field = GetDlgItem(chooser, 0x480);
  if (!field) giveUp("the file chooser " + quoted(title) + " has no name field");
  send(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
  clickLater(GetDlgItem(chooser, IDOK));
  waitUntilGone(chooser, "the file chooser");
}

// Waits for the plug-in's message box, checks its text and presses its button (the first of
// buttons, IDOK by default). Answers with the text it showed.
std::string answerBox(const std::string& expected, int button = IDOK) {
  HWND box = waitForTopLevel("#32770", "KestrumCDR");
  const std::string shown = textOf(GetDlgItem(box, 0xFFFF));  // a message box's text
  if (!expected.empty()) check(shown == expected, "the box says " + quoted(shown) + ", expected " + quoted(expected));
  HWND press = GetDlgItem(box, button);
  if (!press) giveUp("the box " + quoted(shown) + " has no button " + std::to_string(button));
  clickLater(press);
  waitUntilGone(box, "the box " + quoted(shown));
  return shown;
}

bool fileExists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct Child {
  HWND handle;
  std::string kind;  // window class
  std::string text;
  RECT place;  // in the window's client coordinates
  LONG style;
  bool claimed = false;
};

BOOL CALLBACK collect(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

std::vector<Child> childrenOf(HWND window) {
  std::vector<HWND> handles;
  EnumChildWindows(window, collect, reinterpret_cast<LPARAM>(&handles));
  std::vector<Child> children;
  for (HWND handle : handles) {
    if (GetParent(handle) != window) continue;
    RECT place;
    GetWindowRect(handle, &place);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    children.push_back({handle, classOf(handle), textOf(handle), place, GetWindowLongA(handle, GWL_STYLE)});
  }
  return children;
}

// --- the window's table: the FLTK window's 30 widgets -------------------------------------

using namespace kestrum::test;

bool samePlace(const RECT& r, const Row& row) {
  return r.left == row.x && r.top == row.y && r.right == row.x + row.w && r.bottom == row.y + row.h;
}
bool inside(const RECT& r, const Row& row) {
  return r.left >= row.x && r.top >= row.y && r.right <= row.x + row.w && r.bottom <= row.y + row.h;
}

LONG buttonType(const Child& c) { return c.style & BS_TYPEMASK; }

bool kindMatches(const Child& c, Kind kind) {
  if (kind == Label) return c.kind == "Static";
  if (c.kind != "Button") return false;
  switch (kind) {
    case Radio:
      return buttonType(c) == BS_RADIOBUTTON || buttonType(c) == BS_AUTORADIOBUTTON;
    case Check:
      return buttonType(c) == BS_CHECKBOX || buttonType(c) == BS_AUTOCHECKBOX;
    case Button:
      return buttonType(c) == BS_PUSHBUTTON;
    case Return:
      return buttonType(c) == BS_DEFPUSHBUTTON;
    default:
      return false;
  }
}

// The controls that stand for one row of the table.
struct Found {
  Child* control = nullptr;  // the row's control; for a slider, the slider itself
  Child* valueBox = nullptr;
  Child* caption = nullptr;
};

Child* claim(std::vector<Child>& children, const std::function<bool(const Child&)>& wanted) {
  for (Child& c : children) {
    if (!c.claimed && wanted(c)) {
      c.claimed = true;
      return &c;
    }
  }
  return nullptr;
}

// Finds every row's controls by kind, text and place; fails for each one missing and for any
// control the table does not list.
std::vector<Found> matchTable(std::vector<Child>& children, const std::string& autorunText) {
  std::vector<Found> found;
  for (const Row& row : kTable) {
    Found f;
    const std::string text = row.text ? row.text : autorunText;
    if (row.kind == Slider) {
      f.control = claim(children, [&](const Child& c) { return c.kind == "msctls_trackbar32" && inside(c.place, row); });
      f.valueBox = claim(children, [&](const Child& c) { return c.kind == "Static" && inside(c.place, row); });
      // The caption centred below the slider, as FLTK draws it.
      f.caption = claim(children, [&](const Child& c) {
        return c.kind == "Static" && c.text == text && c.place.top == row.y + row.h && c.place.left <= row.x &&
               c.place.right >= row.x + row.w && (c.style & SS_TYPEMASK) == SS_CENTER;
      });
      check(f.control && f.valueBox && f.caption, "slider " + quoted(text) + ": slider, value box or caption missing");
    } else {
      f.control = claim(children, [&](const Child& c) {
        return kindMatches(c, row.kind) && c.text == text && samePlace(c.place, row);
      });
      check(f.control != nullptr, "no control " + quoted(text) + " of the right kind at " + std::to_string(row.x) +
                                      "," + std::to_string(row.y) + " " + std::to_string(row.w) + "x" +
                                      std::to_string(row.h));
    }
    found.push_back(f);
  }
  for (const Child& c : children) {
    if (!c.claimed) check(false, "a control the window should not have: " + c.kind + " " + quoted(c.text));
  }
  return found;
}

// Every text fits the room its control gives it, measured with the control's own font: the
// labels on their lines (3 pixels free at each side, as FLTK leaves), the buttons' texts
// beside their marks.
void checkTextsFit(const std::vector<Child>& children) {
  for (const Child& c : children) {
    if (c.text.empty() || c.kind == "msctls_trackbar32") continue;
    HDC dc = GetDC(c.handle);
    const HFONT font = reinterpret_cast<HFONT>(send(c.handle, WM_GETFONT));
    const HGDIOBJ before = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    const int w = c.place.right - c.place.left, h = c.place.bottom - c.place.top;
    int room = w - 6;
    if (c.kind == "Button" && buttonType(c) != BS_PUSHBUTTON && buttonType(c) != BS_DEFPUSHBUTTON) {
      room -= GetSystemMetrics(SM_CXMENUCHECK) + 4;
    }
    RECT text{0, 0, room, 0};
    DrawTextA(dc, c.text.c_str(), static_cast<int>(c.text.size()), &text,
              DT_CALCRECT | DT_NOPREFIX | (c.kind == "Static" ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE));
    SelectObject(dc, before);
    ReleaseDC(c.handle, dc);
    check(text.right <= room && text.bottom <= h,
          quoted(c.text) + " does not fit its control: " + std::to_string(text.right) + "x" +
              std::to_string(text.bottom) + " in " + std::to_string(room) + "x" + std::to_string(h));
  }
}

// --- the plug-in --------------------------------------------------------------------------

using Configure = long(HOSTCALL*)();

struct Plugin {
  HMODULE module = nullptr;
  Configure configure = nullptr;
};

Plugin load(const char* dll) {
  Plugin plugin;
  plugin.module = LoadLibraryA(dll);
  if (!plugin.module) giveUp(std::string("LoadLibrary ") + dll + " failed: " + std::to_string(GetLastError()));
  plugin.configure = reinterpret_cast<Configure>(reinterpret_cast<void*>(GetProcAddress(plugin.module, "CDRconfigure")));
  if (!plugin.configure) giveUp("no export CDRconfigure");
  return plugin;
}

Configure entry(const Plugin& plugin, const char* name) {
  auto found = reinterpret_cast<Configure>(reinterpret_cast<void*>(GetProcAddress(plugin.module, name)));
  if (!found) giveUp(std::string("no export ") + name);
  return found;
}

void call(const Plugin& plugin, const char* name) {
  const long answer = entry(plugin, name)();
  check(answer == 0, std::string(name) + " answered " + std::to_string(answer));
}

const char* const kOpenQuestion =
    "You hit cancel or didn't pick a file.\nPick a different file? ('No' will end the program)";

struct HostThread {
  Configure configure;
  bool withWindow = false;  // the host's own window, active on its thread during the call
  long result = -1;
  HWND window = nullptr;
  bool enabledAfter = false;  // the host's window takes input again once the call is over
};

DWORD WINAPI hostThread(void* data) {
  auto& host = *static_cast<HostThread*>(data);
  if (host.withWindow) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "StandInHostWindow";
    RegisterClassA(&windowClass);
    host.window = CreateWindowExA(0, "StandInHostWindow", "Stand-in host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320,
                                  240, nullptr, nullptr, windowClass.hInstance, nullptr);
    SetActiveWindow(host.window);
  }
  host.result = host.configure();
  if (host.window) {
    host.enabledAfter = IsWindowEnabled(host.window) != 0;
    DestroyWindow(host.window);
  }
  return 0;
}

// The About and Test boxes' entry points on a host thread (CDRtest's answer, always 0, is not needed).
using Box = void(HOSTCALL*)();
DWORD WINAPI callBox(void* entry) {
  reinterpret_cast<Box>(entry)();
  return 0;
}

int bm(HWND button) { return static_cast<int>(send(button, BM_GETCHECK)); }

// Rows of the table the checks use.
enum { kRepeatAll = 1, kRepeatOne = 2, kPlayOne = 3, kVolume = 4, kChoose = 21, kClear = 22, kOk = 23, kSubchannel = 25,
       kCacheMode = 26, kCacheSize = 27, kAutorunLabel = 29 };

// With no settings at all the window shows what the player will do (full volume, repeat
// all), and OK with nothing changed stores no key: the defaults are shown, not written.
void checkDefaults(const char* dll) {
  storeSettings({});
  Plugin plugin = load(dll);
  HostThread host{plugin.configure};
  HANDLE thread = CreateThread(nullptr, 0, hostThread, &host, 0, nullptr);
  if (!thread) giveUp("cannot start the host's thread");
  HWND window = waitForTopLevel(nullptr, kTitle);
  std::vector<Child> children = childrenOf(window);
  const int failedBefore = failures;
  const std::vector<Found> found = matchTable(children, "no image selected");
  if (failures > failedBefore) giveUp("the window with empty settings does not hold the table's controls");
  check(bm(found[kRepeatAll].control->handle) == BST_CHECKED && bm(found[kRepeatOne].control->handle) == BST_UNCHECKED &&
            bm(found[kPlayOne].control->handle) == BST_UNCHECKED,
        "with empty settings \"Repeat all tracks\" alone is not on");
  check(send(found[kVolume].control->handle, TBM_GETPOS) == 100 && found[kVolume].valueBox->text == "100",
        "with empty settings the volume is not shown as 100");
  clickLater(found[kOk].control->handle);
  if (WaitForSingleObject(thread, kWaitSeconds * 1000) != WAIT_OBJECT_0) giveUp("CDRconfigure did not return after OK");
  CloseHandle(thread);
  std::string stored;
  for (const auto& [key, text] : storedSettings()) stored += " " + key + "=" + quoted(text);
  check(stored.empty(), "OK with nothing changed stored" + stored);
  FreeLibrary(plugin.module);
}

// Settings from before the window opened, in the registry when the plug-in is loaded.
// The last image run is in a folder that is gone: the chooser must open all the same.
const std::map<std::string, std::string> kBefore = {{"repeat", "repeatAll"},
                                                    {"volume", "75"},
                                                    {"cachesize", "1000"},
                                                    {"cachemode", "old"},
                                                    {"lastrun", "C:\\Removed folder\\game.cue"}};

int checkWindow(const char* dll, const std::string& image, const std::string& track, const std::string& longTrack) {
  checkDefaults(dll);
  storeSettings(kBefore);
  const std::map<std::string, std::string> before = storedSettings();
  Plugin plugin = load(dll);
  HostThread host{plugin.configure, true};
  HANDLE thread = CreateThread(nullptr, 0, hostThread, &host, 0, nullptr);
  if (!thread) giveUp("cannot start the host's thread");

  HWND window = waitForTopLevel(nullptr, kTitle);
  // Modal for the host: its window owns this one and takes no clicks while it is open.
  check(host.window && GetWindow(window, GW_OWNER) == host.window, "the host's window does not own the window");
  check(host.window && !IsWindowEnabled(host.window), "the host's window takes clicks while the window is open");
  RECT client;
  GetClientRect(window, &client);
  check(client.right == 740 && client.bottom == 350,
        "the window's inside is " + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
            ", expected 740x350");
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  check(!(style & WS_THICKFRAME) && !(style & WS_MAXIMIZEBOX), "the window can be resized");

  std::vector<Child> children = childrenOf(window);
  const std::vector<Found> found = matchTable(children, "no image selected");
  checkTextsFit(children);
  if (failures) giveUp("the window does not hold the table's controls; nothing driven");
  auto control = [&](int row) { return found[row].control->handle; };

  // Initial states from the settings, and nothing written while building.
  check(bm(control(kRepeatAll)) == BST_CHECKED, "\"Repeat all tracks\" is not on for repeat=repeatAll");
  check(bm(control(kRepeatOne)) == BST_UNCHECKED && bm(control(kPlayOne)) == BST_UNCHECKED,
        "another repeat button is on");
  check(send(control(kVolume), TBM_GETPOS) == 75 && found[kVolume].valueBox->text == "75",
        "the volume slider does not show 75");
  check(send(control(kVolume), TBM_GETRANGEMAX) == 100 && send(control(kVolume), TBM_GETLINESIZE) == 1,
        "the volume slider does not run from 0 to 100 in steps of 1");
  check(send(control(kCacheSize), TBM_GETPOS) == 2 && found[kCacheSize].valueBox->text == "2",
        "the cache size slider does not show 1000 / 445 = 2");
  check(send(control(kCacheSize), TBM_GETRANGEMAX) == 768 && send(control(kCacheSize), TBM_GETLINESIZE) == 32,
        "the cache size slider does not run from 0 to 768 in steps of 32");
  check(bm(control(kSubchannel)) == BST_CHECKED, "\"Read subchannel data\" is off with no subenable stored");
  check(bm(control(kCacheMode)) == BST_UNCHECKED, "\"Alternative caching mode\" is on for cachemode=old");
  check(storedSettings() == before, "building the window wrote the registry");

  // A check box: off (stored empty), on again, each saved at once.
  send(control(kSubchannel), BM_CLICK);
  check(bm(control(kSubchannel)) == BST_UNCHECKED, "a click does not switch \"Read subchannel data\" off");
  expectStored("subenable", "", "\"Read subchannel data\" switched off");
  send(control(kSubchannel), BM_CLICK);
  check(bm(control(kSubchannel)) == BST_CHECKED, "a click does not switch \"Read subchannel data\" on");
  expectStored("subenable", "1", "\"Read subchannel data\" switched on");
  send(control(kCacheMode), BM_CLICK);
  expectStored("cachemode", "new", "\"Alternative caching mode\" switched on");
  send(control(kCacheMode), BM_CLICK);
  expectStored("cachemode", "old", "\"Alternative caching mode\" switched off");

  // The choice among the repeat buttons: the one clicked on, the others off.
  send(control(kPlayOne), BM_CLICK);
  check(bm(control(kPlayOne)) == BST_CHECKED && bm(control(kRepeatAll)) == BST_UNCHECKED &&
            bm(control(kRepeatOne)) == BST_UNCHECKED,
        "after a click on \"Play one track and stop\" it is not the only repeat button on");
  expectStored("repeat", "playOne", "\"Play one track and stop\" clicked");

  // The sliders, moved with the keyboard: one step each, the cache size in steps of 32 MB.
  send(control(kVolume), WM_KEYDOWN, VK_RIGHT, 0);
  send(control(kVolume), WM_KEYUP, VK_RIGHT, 0);
  expectStored("volume", "76", "the volume slider moved one step");
  check(textOf(found[kVolume].valueBox->handle) == "76", "the volume's value box does not show 76");
  send(control(kCacheSize), WM_KEYDOWN, VK_RIGHT, 0);
  send(control(kCacheSize), WM_KEYUP, VK_RIGHT, 0);
  expectStored("cachesize", "14240", "the cache size slider moved one step from 2 MB");
  check(send(control(kCacheSize), TBM_GETPOS) == 32 && textOf(found[kCacheSize].valueBox->handle) == "32",
        "the cache size slider does not stand at 32");

  // A text field: the file chooser's name, typed after a cancel and a "Yes" to ask again.
  clickLater(control(kChoose));
  HWND chooser = waitForTopLevel("#32770", "Choose an image to run");
  clickLater(GetDlgItem(chooser, IDCANCEL));
  waitUntilGone(chooser, "the file chooser");
  HWND question = waitForTopLevel("#32770", "KestrumCDR");
  check(GetDlgItem(question, IDNO) != nullptr, "the question has no No button");
  answerBox("You hit cancel or didn't pick a file.\nPick a different file?", IDYES);
  pickFile("Choose an image to run", image);
  waitFor("the chosen image in the \"Autorun image:\" label",
          [&] { return textOf(control(kAutorunLabel)) == image; });
  check(storedSettings()["autorun"].empty(), "choosing an image saved the settings before the window closed");

  // The tool's buttons: a track compressed to .ez and restored through the window, "Done"
  // after each; then a long compression cancelled from its progress meter.
  enum { kCompressEz = 18, kDecompressEz = 19, kCompressEbz = 6 };
  clickLater(control(kCompressEz));
  pickFile("Choose a file to compress into .ez with its .index", track);
  answerBox("Done");
  check(fileExists(track + ".ez") && fileExists(track + ".ez.index"), "compressing wrote no " + track + ".ez and index");
  check(DeleteFileA(track.c_str()) != 0, "cannot remove " + track + " before restoring it");
  clickLater(control(kDecompressEz));
  pickFile("Choose a .ez file to decompress", track + ".ez");
  answerBox("Done");
  check(fileExists(track), "decompressing did not write " + track);

  clickLater(control(kCompressEbz));
  pickFile("Choose a file to compress into .ebz with its .index", longTrack);
  HWND meter = waitForTopLevel(nullptr, "Compressing...");
  check(!IsWindowEnabled(window), "the configuration window takes clicks while the progress meter is shown");
  HWND cancel = FindWindowExA(meter, nullptr, "Button", "Cancel");
  if (!cancel) giveUp("the progress meter has no Cancel button");
  clickLater(cancel);
  answerBox("Canceled");
  check(!fileExists(longTrack + ".ebz") && !fileExists(longTrack + ".ebz.index"),
        "a cancelled compression left " + longTrack + ".ebz or its index");
  // The box re-enables the windows it disabled just after it has gone.
  waitFor("the configuration window to take clicks again after the progress meter",
          [&] { return IsWindowEnabled(window) != 0; });

  // The button that closes the window; the entry point then saves every setting.
  clickLater(control(kOk));
  if (WaitForSingleObject(thread, kWaitSeconds * 1000) != WAIT_OBJECT_0) giveUp("CDRconfigure did not return after OK");
  check(host.result == 0, "CDRconfigure answered " + std::to_string(host.result));
  check(host.enabledAfter, "the host's window stays disabled after the window closed");
  check(!IsWindow(window), "the window is still there after CDRconfigure returned");
  expectStored("autorun", image, "the window closed");
  expectStored("repeat", "playOne", "the window closed");
  expectStored("subenable", "1", "the window closed");
  CloseHandle(thread);

  // A second open after the plug-in was unloaded and loaded again reads the stored settings.
  FreeLibrary(plugin.module);
  plugin = load(dll);
  HostThread again{plugin.configure};
  thread = CreateThread(nullptr, 0, hostThread, &again, 0, nullptr);
  window = waitForTopLevel(nullptr, kTitle);
  std::vector<Child> reopened = childrenOf(window);
  const int failedBefore = failures;
  const std::vector<Found> refound = matchTable(reopened, image);
  if (failures > failedBefore) giveUp("the window opened again does not hold the table's controls");
  check(bm(refound[kPlayOne].control->handle) == BST_CHECKED, "opened again, \"Play one track and stop\" is off");
  check(bm(refound[kSubchannel].control->handle) == BST_CHECKED, "opened again, \"Read subchannel data\" is off");
  check(refound[kAutorunLabel].control->text == image, "opened again, the label shows " +
                                                            quoted(refound[kAutorunLabel].control->text));
  // "Clear", then the frame's close button: the entry point stores the cleared image.
  send(refound[kClear].control->handle, BM_CLICK);
  check(textOf(refound[kAutorunLabel].control->handle) == "no image selected", "\"Clear\" left the label's text");
  send(window, WM_CLOSE);
  if (WaitForSingleObject(thread, kWaitSeconds * 1000) != WAIT_OBJECT_0) giveUp("CDRconfigure did not return after close");
  CloseHandle(thread);
  expectStored("autorun", "", "\"Clear\" pressed and the window closed");

  // With no autorun image the host's open asks for one: a cancel, "Yes", then the track as a
  // bare image; it is remembered as the last image run.
  call(plugin, "CDRinit");
  HostThread opening{entry(plugin, "CDRopen")};
  thread = CreateThread(nullptr, 0, hostThread, &opening, 0, nullptr);
  chooser = waitForTopLevel("#32770", "Choose an image to run");
  clickLater(GetDlgItem(chooser, IDCANCEL));
  waitUntilGone(chooser, "the file chooser");
  answerBox(kOpenQuestion, IDYES);
  pickFile("Choose an image to run", track);
  if (WaitForSingleObject(thread, kWaitSeconds * 1000) != WAIT_OBJECT_0) giveUp("CDRopen did not return");
  CloseHandle(thread);
  check(opening.result == 0, "CDRopen answered " + std::to_string(opening.result) + " for the chosen track");
  expectStored("lastrun", track, "an image chosen at open");
  call(plugin, "CDRclose");
  call(plugin, "CDRshutdown");

  // The About and Test boxes.
  auto about = reinterpret_cast<Box>(reinterpret_cast<void*>(GetProcAddress(plugin.module, "CDRabout")));
  auto test = reinterpret_cast<Box>(reinterpret_cast<void*>(GetProcAddress(plugin.module, "CDRtest")));
  if (!about || !test) giveUp("no export CDRabout or CDRtest");
  for (Box entry : {about, test}) {
    thread = CreateThread(nullptr, 0, callBox, reinterpret_cast<void*>(entry), 0, nullptr);
    const std::string said = answerBox(entry == test ? "Aye Aye Captain!" : "");
    if (entry == about) {
      // The version and the build's commit; the libraries linked into the DLL with their
      // versions, SDL2 and libsndfile among them, and no window toolkit (the windows are the
      // system's own).
      check(said.rfind("KestrumCDR Image Driver 1.1.8 (", 0) == 0 && said.find(") based on HalvaneCDR\n") != std::string::npos &&
                said.find("zlib 1.") != std::string::npos && said.find(", zstd 1.") != std::string::npos &&
                said.find(", FLAC 1.") != std::string::npos && said.find(", SDL 2.") != std::string::npos &&
                said.find("libsndfile") != std::string::npos && said.find("FLTK") == std::string::npos,
            "the About box says " + quoted(said));
    }
    if (WaitForSingleObject(thread, kWaitSeconds * 1000) != WAIT_OBJECT_0) giveUp("the box's entry point did not return");
    CloseHandle(thread);
  }

  for (const auto& [key, text] : storedSettings()) std::printf("%s=%s\n", key.c_str(), text.c_str());
  std::printf(failures ? "%d checks failed\n" : "the configuration window passed\n", failures);
  return failures ? 1 : 0;
}

// Declining to choose an image at open ends the host with exit status 0: this process never
// comes back from the "No".
int declineImage(const char* dll) {
  storeSettings({});
  Plugin plugin = load(dll);
  call(plugin, "CDRinit");
  HostThread opening{entry(plugin, "CDRopen")};
  HANDLE thread = CreateThread(nullptr, 0, hostThread, &opening, 0, nullptr);
  HWND chooser = waitForTopLevel("#32770", "Choose an image to run");
  clickLater(GetDlgItem(chooser, IDCANCEL));
  waitUntilGone(chooser, "the file chooser");
  HWND question = waitForTopLevel("#32770", "KestrumCDR");
  const std::string asked = textOf(GetDlgItem(question, 0xFFFF));
  if (asked != kOpenQuestion) giveUp("the question after a cancel at open is " + quoted(asked));
  std::printf("answering No\n");
  clickLater(GetDlgItem(question, IDNO));
  if (WaitForSingleObject(thread, kWaitSeconds * 1000) == WAIT_OBJECT_0) {
    std::printf("FAIL: CDRopen came back (answer %ld) after \"No\"\n", opening.result);
    return 3;
  }
  giveUp("the host was not ended after \"No\"");
}

// A disc whose files have Japanese names, chosen with the chooser at open: the wide name typed
// into the chooser reaches the plug-in whole, its sectors are the raw track's and "lastrun"
// is stored as the registry's wide string of that name.
int chooseWideName(const char* dll, const char* folder, const char* rawName) {
  storeSettings({});
  std::wstring image(folder, folder + std::strlen(folder));  // an ASCII folder
  image += L"\\\u65E5\u672C\u8A9E\\\u30B2\u30FC\u30E0.cue";
  Plugin plugin = load(dll);
  call(plugin, "CDRinit");
  HostThread opening{entry(plugin, "CDRopen")};
  HANDLE thread = CreateThread(nullptr, 0, hostThread, &opening, 0, nullptr);
  HWND chooser = waitForTopLevel("#32770", "Choose an image to run");
  HWND field = GetDlgItem(chooser, 0x47C);
  if (!field) field = GetDlgItem(chooser, 0x480);
  if (!field) giveUp("the file chooser has no name field");
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(image.c_str()));
  clickLater(GetDlgItem(chooser, IDOK));
  waitUntilGone(chooser, "the file chooser");
  if (WaitForSingleObject(thread, kWaitSeconds * 1000) != WAIT_OBJECT_0) giveUp("CDRopen did not return");
  CloseHandle(thread);
  check(opening.result == 0, "CDRopen answered " + std::to_string(opening.result) + " for the Japanese name");
  using ReadTrack = long(HOSTCALL*)(unsigned char*);
  using Buffer = unsigned char*(HOSTCALL*)();
  auto readTrack = reinterpret_cast<ReadTrack>(reinterpret_cast<void*>(GetProcAddress(plugin.module, "CDRreadTrack")));
  auto buffer = reinterpret_cast<Buffer>(reinterpret_cast<void*>(GetProcAddress(plugin.module, "CDRgetBuffer")));
  std::FILE* raw = std::fopen(rawName, "rb");
  if (!raw) giveUp(std::string("cannot read ") + rawName);
  int wrong = 0, read = 0;
  std::vector<unsigned char> sector(2352);
  for (int lba = 0; std::fread(sector.data(), 1, sector.size(), raw) == sector.size(); ++lba, ++read) {
    const int at = lba + 150;
    unsigned char time[3] = {static_cast<unsigned char>(at / 4500 / 10 * 16 + at / 4500 % 10),
                             static_cast<unsigned char>(at / 75 % 60 / 10 * 16 + at / 75 % 60 % 10),
                             static_cast<unsigned char>(at % 75 / 10 * 16 + at % 75 % 10)};
    const unsigned char* got = readTrack(time) == 0 ? buffer() : nullptr;
    if (!got || std::memcmp(got, sector.data() + 12, 2340) != 0) ++wrong;
  }
  std::fclose(raw);
  check(read > 0 && wrong == 0, std::to_string(wrong) + " of " + std::to_string(read) + " sectors differ from the raw track's");
  HKEY key = nullptr;
  wchar_t stored[4096] = {};
  DWORD size = sizeof stored - sizeof(wchar_t);
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    RegQueryValueExW(key, L"lastrun", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size);
    RegCloseKey(key);
  }
  check(image == stored, "lastrun is not the Japanese name chosen");
  call(plugin, "CDRclose");
  std::printf(failures ? "%d checks failed\n" : "the Japanese name passed\n", failures);
  return failures ? 1 : 0;
}

// The disc window of a playlist at a re-open: its controls, Enter playing the selected disc
// (stored as "disc"), Escape and the close button keeping the disc that is in, "Other image..."
// going to the chooser (whose cancel keeps the disc too). Each open's first sector tells the
// disc in the drive: FIRST_BYTE_1 and _2 are the first bytes of each disc's first sector.
struct OpenedDisc {
  long result;
  int firstByte;
};

OpenedDisc reopen(const Plugin& plugin, const std::function<void(HWND)>& answer) {
  call(plugin, "CDRclose");
  HostThread opening{entry(plugin, "CDRopen")};
  HANDLE thread = CreateThread(nullptr, 0, hostThread, &opening, 0, nullptr);
  HWND window = waitForTopLevel(nullptr, "Choose the disc to play");
  answer(window);
  waitUntilGone(window, "the disc window");
  if (WaitForSingleObject(thread, kWaitSeconds * 1000) != WAIT_OBJECT_0) giveUp("CDRopen did not return");
  CloseHandle(thread);
  using ReadTrack = long(HOSTCALL*)(unsigned char*);
  using Buffer = unsigned char*(HOSTCALL*)();
  auto readTrack = reinterpret_cast<ReadTrack>(reinterpret_cast<void*>(GetProcAddress(plugin.module, "CDRreadTrack")));
  auto buffer = reinterpret_cast<Buffer>(reinterpret_cast<void*>(GetProcAddress(plugin.module, "CDRgetBuffer")));
  unsigned char start[3] = {0x00, 0x02, 0x00};
  const unsigned char* sector = readTrack(start) == 0 ? buffer() : nullptr;
  return {opening.result, sector ? sector[12] : -1};  // the byte after the sync and header
}

HWND childWithId(HWND window, int id) {
  HWND found = GetDlgItem(window, id);
  if (!found) giveUp("the disc window has no control " + std::to_string(id));
  return found;
}

// Posts a key to the list, as typing it there does: the window's own loop must act on it.
void pressKey(HWND window, WPARAM key) {
  HWND list = childWithId(window, 100);
  PostMessageA(list, WM_KEYDOWN, key, 0);
  PostMessageA(list, WM_KEYUP, key, 0xC0000000);
}

int checkDiscWindow(const char* dll, const char* playlist, int firstByte1, int firstByte2) {
  storeSettings({{"autorun", playlist}});
  Plugin plugin = load(dll);
  call(plugin, "CDRinit");
  // The first open takes "disc" (empty: disc 1) without asking.
  call(plugin, "CDRopen");

  OpenedDisc opened = reopen(plugin, [&](HWND window) {
    std::vector<Child> children = childrenOf(window);
    std::string texts;
    for (const Child& c : children) texts += c.kind + ":" + c.text + ";";
    check(texts == "ListBox:;Button:Other image...;Button:Keep;Button:Play;", "the disc window holds " + quoted(texts));
    HWND list = childWithId(window, 100);
    check(send(list, LB_GETCOUNT) == 2, "the list has " + std::to_string(send(list, LB_GETCOUNT)) + " discs");
    char label[256] = {};
    send(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(label));
    check(std::string(label) == "Disc 2: Saga (Disc 2).cue", "the second line is " + quoted(label));
    check(send(list, LB_GETCURSEL) == 0, "the current disc (1) is not selected");
    check((GetWindowLongA(childWithId(window, IDOK), GWL_STYLE) & BS_DEFPUSHBUTTON) != 0, "Play is not the default");
    send(list, LB_SETCURSEL, 1);
    pressKey(window, VK_RETURN);
  });
  check(opened.result == 0 && opened.firstByte == firstByte2, "Enter on disc 2 opened the disc starting with " +
                                                                   std::to_string(opened.firstByte));
  expectStored("disc", "2", "Enter on disc 2");

  opened = reopen(plugin, [&](HWND window) {
    HWND list = childWithId(window, 100);
    check(send(list, LB_GETCURSEL) == 1, "at the next re-open disc 2 is not selected");
    send(list, LB_SETCURSEL, 0);
    pressKey(window, VK_ESCAPE);
  });
  check(opened.result == 0 && opened.firstByte == firstByte2, "Escape did not keep disc 2");
  expectStored("disc", "2", "Escape");

  opened = reopen(plugin, [&](HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); });
  check(opened.result == 0 && opened.firstByte == firstByte2, "closing the window did not keep disc 2");

  opened = reopen(plugin, [&](HWND window) {
    clickLater(childWithId(window, 101));
    HWND chooser = waitForTopLevel("#32770", "Choose an image to run");
    clickLater(GetDlgItem(chooser, IDCANCEL));
    waitUntilGone(chooser, "the file chooser");
  });
  check(opened.result == 0 && opened.firstByte == firstByte2, "a cancelled chooser after \"Other image...\" did not keep disc 2");

  opened = reopen(plugin, [&](HWND window) {
    send(childWithId(window, 100), LB_SETCURSEL, 0);
    clickLater(childWithId(window, IDOK));
  });
  check(opened.result == 0 && opened.firstByte == firstByte1, "Play on disc 1 did not open it");
  expectStored("disc", "1", "Play on disc 1");
  call(plugin, "CDRclose");
  std::printf(failures ? "%d checks failed\n" : "the disc window passed\n", failures);
  return failures ? 1 : 0;
}

// The window as users see it, with settings that put every kind of control to use.
using ReadTrack = long(HOSTCALL*)(unsigned char*);
using Buffer = unsigned char*(HOSTCALL*)();

// How many of raw's sectors (2352 bytes each, from the first) the open disc serves as they
// are in raw (user data and headers past the sync); sectors counts the sectors of raw.
int sectorsServedAs(const Plugin& plugin, const std::vector<unsigned char>& raw, int& sectors) {
  auto readTrack = reinterpret_cast<ReadTrack>(reinterpret_cast<void*>(GetProcAddress(plugin.module, "CDRreadTrack")));
  auto buffer = reinterpret_cast<Buffer>(reinterpret_cast<void*>(GetProcAddress(plugin.module, "CDRgetBuffer")));
  if (!readTrack || !buffer) giveUp("no export CDRreadTrack or CDRgetBuffer");
  int same = 0;
  sectors = static_cast<int>(raw.size() / 2352);
  for (int lba = 0; lba < sectors; ++lba) {
    const int at = lba + 150;
    unsigned char time[3] = {static_cast<unsigned char>(at / 4500 / 10 * 16 + at / 4500 % 10),
                             static_cast<unsigned char>(at / 75 % 60 / 10 * 16 + at / 75 % 60 % 10),
                             static_cast<unsigned char>(at % 75 / 10 * 16 + at % 75 % 10)};
    const unsigned char* got = readTrack(time) == 0 ? buffer() : nullptr;
    if (got && std::memcmp(got, raw.data() + lba * 2352 + 12, 2340) == 0) ++same;
  }
  return same;
}

std::vector<unsigned char> fileBytes(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (!file) giveUp(std::string("cannot read ") + name);
  std::vector<unsigned char> bytes;
  unsigned char block[65536];
  for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + got);
  std::fclose(file);
  return bytes;
}

long openOnHostThread(const Plugin& plugin, const std::function<void()>& whileOpening) {
  HostThread opening{entry(plugin, "CDRopen")};
  HANDLE thread = CreateThread(nullptr, 0, hostThread, &opening, 0, nullptr);
  whileOpening();
  if (WaitForSingleObject(thread, kWaitSeconds * 1000) != WAIT_OBJECT_0) giveUp("CDRopen did not return");
  CloseHandle(thread);
  return opening.result;
}

std::string withoutSpaces(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The box of a long error (the missing parent of a child CHD deep in folders, its path one
// word) is at most 800 pixels wide, its text inside it, and the text holds the whole path;
// then "chdparents" read from the registry at CDRopen finds the parent.
int checkParents(const char* dll, const char* child, const char* parents, const char* rawName) {
  const std::vector<unsigned char> raw = fileBytes(rawName);
  storeSettings({{"autorun", child}});
  Plugin plugin = load(dll);
  call(plugin, "CDRinit");
  const long failed = openOnHostThread(plugin, [&] {
    HWND box = waitForTopLevel("#32770", "KestrumCDR");
    HWND text = GetDlgItem(box, 0xFFFF);
    const std::string shown = textOf(text);
    RECT outer{}, inner{};
    GetWindowRect(box, &outer);
    GetWindowRect(text, &inner);
    const long width = outer.right - outer.left;
    std::printf("the box of the missing parent is %ld x %ld pixels, its text %ld pixels wide in %d lines\n", width,
                outer.bottom - outer.top, inner.right - inner.left,
                1 + static_cast<int>(std::count(shown.begin(), shown.end(), '\n')));
    check(width <= 800, "the box of the missing parent is " + std::to_string(width) + " pixels wide");
    check(inner.left >= outer.left && inner.right <= outer.right && inner.bottom <= outer.bottom,
          "the text of the box is not inside the box");
    // The text, laid out in the box's font at its width as the box draws it, takes no more
    // room than the box gives it: nothing of it is cut off.
    RECT room{};
    GetClientRect(text, &room);
    HDC dc = GetDC(text);
    const HFONT font = reinterpret_cast<HFONT>(send(text, WM_GETFONT));
    HGDIOBJ before = font ? SelectObject(dc, font) : nullptr;
    RECT needed{0, 0, room.right, 0};
    DrawTextA(dc, shown.c_str(), -1, &needed, DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_CALCRECT);
    // Every line of the text fits the room a box has on a screen 800 pixels wide, measured in
    // the box's font: so the box fits also where it breaks no word itself (Wine breaks a
    // word longer than a line, Windows does not).
    long widest = 0;
    for (size_t from = 0; from <= shown.size();) {
      const size_t end = std::min(shown.find('\n', from), shown.size());
      SIZE size{};
      GetTextExtentPoint32A(dc, shown.c_str() + from, static_cast<int>(end - from), &size);
      widest = std::max(widest, size.cx);
      from = end + 1;
    }
    std::printf("the widest line of its text is %ld pixels in the box's font\n", widest);
    check(widest <= kestrum::kMessageTextRoom, "a line of the box's text is " + std::to_string(widest) +
                                                   " pixels wide, more than the " +
                                                   std::to_string(kestrum::kMessageTextRoom) + " a box has");
    std::printf("its text needs %ld x %ld pixels of the %ld x %ld it has\n", needed.right, needed.bottom, room.right,
                room.bottom);
    check(needed.right <= room.right && needed.bottom <= room.bottom,
          "the text of the box needs " + std::to_string(needed.right) + " x " + std::to_string(needed.bottom) +
              " pixels, it has " + std::to_string(room.right) + " x " + std::to_string(room.bottom));
    if (before) SelectObject(dc, before);
    ReleaseDC(text, dc);
    check(withoutSpaces(shown).find(withoutSpaces(child)) != std::string::npos,
          "the box does not show the whole name of the child: " + quoted(shown));
    check(withoutSpaces(shown).find("parentCHDfile") != std::string::npos &&
              withoutSpaces(shown).find("folderofparentCHDs") != std::string::npos,
          "the box does not say the parent is missing: " + quoted(shown));
    HWND press = GetDlgItem(box, IDOK);
    if (!press) giveUp("the box has no OK button");
    clickLater(press);
    waitUntilGone(box, "the box of the missing parent");
  });
  check(failed == -1, "CDRopen of a child without its parent answered " + std::to_string(failed));
  storeSettings({{"autorun", child}, {"chdparents", parents}});
  const long opened = openOnHostThread(plugin, [] {});
  check(opened == 0, "CDRopen of the child with \"chdparents\" in the registry answered " + std::to_string(opened));
  if (opened == 0) {
    int sectors = 0;
    const int same = sectorsServedAs(plugin, raw, sectors);
    check(sectors > 0 && same == sectors,
          std::to_string(sectors - same) + " of " + std::to_string(sectors) + " sectors of the child differ from the raw disc's");
    call(plugin, "CDRclose");
  }
  std::printf(failures ? "%d checks failed\n" : "the parents passed\n", failures);
  return failures ? 1 : 0;
}

struct Reading {
  const Plugin* plugin;
  const std::vector<unsigned char>* raw;
  int sectors = 0, same = 0;
};

DWORD WINAPI readingThread(void* data) {
  auto& r = *static_cast<Reading*>(data);
  r.same = sectorsServedAs(*r.plugin, *r.raw, r.sectors);
  return 0;
}

// "preload" read from the registry at CDRopen: the disc is loaded whole, so once BIN is
// overwritten (the plug-in shares it for writing) its old sectors are still served; without
// preload they are not. Prints "N of M sectors served as before the change".
int checkPreload(const char* dll, const char* cue, const char* bin, bool preload) {
  const std::vector<unsigned char> raw = fileBytes(bin);
  std::map<std::string, std::string> settings{{"autorun", cue}};
  if (preload) settings["preload"] = "64";
  storeSettings(settings);
  Plugin plugin = load(dll);
  call(plugin, "CDRinit");
  const long opened = openOnHostThread(plugin, [] {});
  if (opened != 0) giveUp("CDRopen answered " + std::to_string(opened));
  // The loading runs in the background: a disc of this size takes milliseconds.
  Sleep(3000 * waitScale());
  std::vector<unsigned char> other(raw.size());
  for (size_t i = 0; i < other.size(); ++i) other[i] = static_cast<unsigned char>(raw[i] ^ 0x5A);
  HANDLE file = CreateFileA(bin, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) giveUp(std::string("cannot write ") + bin + ": " + std::to_string(GetLastError()));
  DWORD written = 0;
  const bool wrote = WriteFile(file, other.data(), static_cast<DWORD>(other.size()), &written, nullptr) && written == other.size();
  CloseHandle(file);
  if (!wrote) giveUp(std::string("cannot overwrite ") + bin);
  // The reads on a host thread: a read that fails shows its box, answered here.
  Reading reading{&plugin, &raw};
  HANDLE thread = CreateThread(nullptr, 0, readingThread, &reading, 0, nullptr);
  int boxes = 0;
  const DWORD start = GetTickCount();
  while (WaitForSingleObject(thread, 50) == WAIT_TIMEOUT) {
    if (GetTickCount() - start > kWaitSeconds * 1000) giveUp("the reads did not end");
    if (HWND box = topLevel("#32770", "KestrumCDR")) {
      ++boxes;
      clickLater(GetDlgItem(box, IDOK));
      waitUntilGone(box, "the box of a failed read");
    }
  }
  CloseHandle(thread);
  std::printf("%d of %d sectors served as before the change (%d boxes of failed reads)\n", reading.same,
              reading.sectors, boxes);
  call(plugin, "CDRclose");
  return failures ? 1 : 0;
}

int showWindow(const char* dll) {
  storeSettings({{"volume", "75"},
                 {"repeat", "repeatAll"},
                 {"cachesize", "28480"},
                 {"cachemode", "new"},
                 {"subenable", "1"},
                 {"autorun", "C:\\Games\\Example Game (Europe)\\Example Game (Europe).cue"}});
  Plugin plugin = load(dll);
  std::printf("CDRconfigure answered %ld\n", plugin.configure());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "check" && argc == 6) return checkWindow(argv[2], argv[3], argv[4], argv[5]);
  if (mode == "show" && argc == 3) return showWindow(argv[2]);
  if (mode == "parents" && argc == 6) return checkParents(argv[2], argv[3], argv[4], argv[5]);
  if (mode == "preload" && argc == 6) return checkPreload(argv[2], argv[3], argv[4], std::string(argv[5]) == "on");
  if (mode == "decline" && argc == 3) return declineImage(argv[2]);
  if (mode == "names" && argc == 5) return chooseWideName(argv[2], argv[3], argv[4]);
  if (mode == "discs" && argc == 6) return checkDiscWindow(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  std::fprintf(stderr, "usage: %s check DLL IMAGE TRACK LONG_TRACK | decline DLL | show DLL\n", argv[0]);
  return 2;
}
