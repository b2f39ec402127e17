/*
 * Runs a modal window that lists discs and returns what the person decided. The run function
 * builds the widgets around a state struct on its own stack, then pumps toolkit events until the
 * window is hidden. The button, list and window callbacks get a pointer to that state and end in
 * its answer method, which records the choice and hides the window, so the loop stops.
 */
#include "platform/fltk/FltkDiscWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Return_Button.H>

#include <algorithm>

namespace kestrum {

namespace {

struct DiscWindowState {
  Fl_Double_Window* window = nullptr;
  Fl_Hold_Browser* list = nullptr;
  DiscChoice choice;
  bool answered = false;

  void answer(DiscChoice::Action action) {
    choice.action = action;
    const int line = list->value();  // 1 for the first, 0 when none is selected
    if (action == DiscChoice::Action::play) {
      // Returning before answered is set leaves the window open, so the loop goes on waiting.
      if (line < 1) return;  // nothing selected: nothing to play yet
      choice.disc = static_cast<std::size_t>(line - 1);
    }
    answered = true;
    window->hide();
  }
};

void onPlay(Fl_Widget*, void* state) { static_cast<DiscWindowState*>(state)->answer(DiscChoice::Action::play); }
void onOther(Fl_Widget*, void* state) { static_cast<DiscWindowState*>(state)->answer(DiscChoice::Action::pickImage); }
void onKeep(Fl_Widget*, void* state) { static_cast<DiscWindowState*>(state)->answer(DiscChoice::Action::keep); }
void onList(Fl_Widget*, void* state) {
  // event_clicks() is 0 for a single click, which only moves the selection, and 1 for a double
  // click.
  if (Fl::event_clicks() > 0) onPlay(nullptr, state);  // a double click on a disc
}

}  // namespace

DiscChoice runFltkDiscWindow(const std::string& title, const std::vector<std::string>& discLabels,
                             std::size_t current) {
  constexpr int kWidth = 420, kRowHeight = 20, kMargin = 10, kButtonHeight = 25;
  // One disc still gets 2 rows; 12 discs get 8 rows, 164 pixels high, and the list scrolls.
  const int rows = static_cast<int>(std::clamp<std::size_t>(discLabels.size(), 2, 8));
  const int listHeight = rows * kRowHeight + 4;
  DiscWindowState state;
  state.window = new Fl_Double_Window(kWidth, listHeight + kButtonHeight + 3 * kMargin, title.c_str());
  state.list = new Fl_Hold_Browser(kMargin, kMargin, kWidth - 2 * kMargin, listHeight);
  for (const std::string& label : discLabels) state.list->add(label.c_str());
  if (!discLabels.empty()) state.list->value(static_cast<int>(std::min(current, discLabels.size() - 1)) + 1);
  state.list->callback(onList, &state);
  const int y = kMargin * 2 + listHeight;
  auto* play = new Fl_Return_Button(kWidth - kMargin - 100, y, 100, kButtonHeight, "Play");
  play->callback(onPlay, &state);
  auto* other = new Fl_Button(kMargin, y, 130, kButtonHeight, "Other image...");
  other->callback(onOther, &state);
  auto* keep = new Fl_Button(kWidth - 2 * kMargin - 200, y, 90, kButtonHeight, "Keep");
  keep->callback(onKeep, &state);
  state.window->end();
  // Escape and the close button call the window's callback: they keep the disc.
  state.window->callback(onKeep, &state);
  state.window->set_modal();
  state.window->show();
  state.list->take_focus();
  while (state.window->shown()) Fl::wait();
  // Deleting the window deletes its child widgets too.
  delete state.window;
  // A Play with nothing selected has already changed choice.action, so choice counts only once
  // answered is set.
  if (!state.answered) return {};
  return state.choice;
}

}  // namespace kestrum
