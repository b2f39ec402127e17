/*
 * Runs FLTK's file chooser until its window is hidden, with NameField handling what is typed.
 * runFltkFileChooser picks the opening folder, shows the window, finds the name field and OK
 * button inside it and points the field's callback at NameField. typedPath resolves the text both
 * on Enter and when the result is read, so the two agree. lastFolder belongs to the caller and
 * changes only when a path is returned.
 */
#include "platform/fltk/FltkFileChooser.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <sys/stat.h>

#include <cstdlib>

namespace kestrum {

namespace {

bool isFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// "/a/b.img" gives "/a" and "/b.img" gives "/"; a name without a slash gives "", which isFolder
// refuses.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  return home && isFolder(home) ? home : "/";
}

// Searches depth first, since the wanted widgets may sit in nested groups; the first match wins.
template <typename Widget>
Widget* findChild(Fl_Group& group) {
  for (int i = 0; i < group.children(); ++i) {
    if (auto* found = dynamic_cast<Widget*>(group.child(i))) return found;
    if (auto* inner = group.child(i)->as_group()) {
      if (auto* found = findChild<Widget>(*inner)) return found;
    }
  }
  return nullptr;
}

// The chooser's name field with the toolkit's completion taken off it.
struct NameField {
  Fl_File_Chooser* chooser = nullptr;
  Fl_File_Input* input = nullptr;
  Fl_Return_Button* ok = nullptr;

  static void onChange(Fl_Widget*, void* data) { static_cast<NameField*>(data)->changed(); }

  void changed() {
    const std::string typed = input->value();
    if (typed.empty()) {
      ok->deactivate();
      return;
    }
    ok->activate();
    // The callback runs on edits as well as on Enter, so the key is checked before anything opens
    // or closes.
    const bool enter = Fl::event() == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter);
    if (!enter) return;
    const std::string path = typedPath(typed, chooser->directory() ? chooser->directory() : "/");
    if (isFolder(path)) {
      chooser->directory(path.c_str());
      // Cleared after the move, or another Enter would resolve the old text inside the new folder.
      input->value("");
      ok->deactivate();
    } else if (isFile(path)) {
      // The full path goes in before the window hides, because runFltkFileChooser reads the
      // chooser's value afterwards.
      input->value(path.c_str());
      chooser->hide();
    } else {
      fl_beep();  // nothing there: the text stays to be mended
    }
  }
};

}  // namespace

std::string chooserFolder(const std::string& startFile, const std::string& lastFolder) {
  if (isFolder(startFile)) return startFile;
  const std::string folder = folderOf(startFile);
  if (isFolder(folder)) return folder;
  if (isFolder(lastFolder)) return lastFolder;
  return homeFolder();
}

std::string typedPath(const std::string& typed, const std::string& folder) {
  if (!typed.empty() && typed[0] == '/') return typed;
  if (typed == "~") return homeFolder();
  // Dropping only the "~" keeps the slash: "~/x" with home "/home/u" gives "/home/u/x".
  if (typed.compare(0, 2, "~/") == 0) return homeFolder() + typed.substr(1);
  return (folder.empty() || folder.back() == '/' ? folder : folder + "/") + typed;
}

std::optional<std::string> runFltkFileChooser(const std::string& title, const std::string& pattern,
                                              const std::string& startFile, std::string& lastFolder) {
  const std::string folder = chooserFolder(startFile, lastFolder);
  Fl_File_Chooser chooser(folder.c_str(), pattern.c_str(), Fl_File_Chooser::SINGLE, title.c_str());
  if (isFile(startFile) && folderOf(startFile) == folder) chooser.value(startFile.c_str());
  chooser.show();

  // The window just shown is the chooser's: its name field and OK button are found there.
  NameField field;
  field.chooser = &chooser;
  Fl_Window* window = Fl::first_window();
  if (window) {
    field.input = findChild<Fl_File_Input>(*window);
    field.ok = findChild<Fl_Return_Button>(*window);
  }
  // NameField uses both pointers unchecked, so the callback is replaced only when both were found.
  if (field.input && field.ok) {
    // Enter must report even when the text is unchanged, as when a preset start file is accepted.
    field.input->when(FL_WHEN_CHANGED | FL_WHEN_ENTER_KEY_ALWAYS);
    field.input->callback(NameField::onChange, &field);
    // Typing or pasting replaces the start file's name instead of adding to it.
    field.input->take_focus();
    field.input->position(field.input->size(), 0);
  }
  while (chooser.shown()) Fl::wait();

  const char* picked = chooser.value();
  if (!picked || !*picked) return std::nullopt;
  const std::string path = typedPath(picked, chooser.directory() ? chooser.directory() : folder);
  // A folder is no answer, but a name that is not on disk passes.
  if (isFolder(path)) return std::nullopt;
  lastFolder = folderOf(path);
  return path;
}

}  // namespace kestrum
