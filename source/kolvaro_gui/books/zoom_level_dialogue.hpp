#pragma once
// The text size dialogue: five sizes, each radio button drawn in the size it
// stands for. "&Gem" sets the program's look and feel to the chosen zoom
// when it differs; the dialogue stores nothing (its caller stores the zoom
// and rebuilds its window). "Fortryd (Esc)" changes nothing.
//
//   const double before = look_and_feel.zoom_;
//   run_zoom_level_dialogue();
//   if (look_and_feel.zoom_ != before) ...   // store and rebuild
//
// User-interface thread only.
#include <FL/Fl_Radio_Round_Button.H>

#include <string>
#include <vector>

#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Edit_zoom_level_dialogue : public Dialogue_window {
 public:
  struct Zoom_choice {
    std::string label;
    double zoom;
    bool is_default;
    FLButton<Fl_Radio_Round_Button>* button = nullptr;
  };

  // Builds the dialogue (not shown): "&almindelig" is on, or the size of the
  // present zoom when it is one of the five.
  Edit_zoom_level_dialogue();

  // Shows the window with the focus on the choice that is on.
  void show() override;
  // Sets the zoom of the first choice that is on when it differs from the
  // present one; then hides.
  void save_handler();

  const std::vector<Zoom_choice>& choices() const { return choices_; }

 private:
  Callback cancel_call_;
  Callback save_call_;
  std::vector<Zoom_choice> choices_;
};

void run_zoom_level_dialogue();

}  // namespace sarnik
