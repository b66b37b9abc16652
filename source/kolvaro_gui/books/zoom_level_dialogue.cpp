#include "kolvaro_gui/books/zoom_level_dialogue.hpp"

#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

double non_negative(double zoom) { return zoom < 0 ? 0.0 : zoom; }

// Switches the button on and every other radio button of its group off; it
// gets the focus when the dialogue is shown.
void select(Fl_Button& button) { button.setonly(); }

}  // namespace

Edit_zoom_level_dialogue::Edit_zoom_level_dialogue()
    : Dialogue_window(look_and_feel.dialogue_width_, look_and_feel.dialogue_height_, "Kolvaro - Større/mindre tekst",
                      -1.0) {
  entry_trace("Edit_zoom_level_dialogue::Edit_zoom_level_dialogue");
  cancel_call_ = [this] { hide(); };
  save_call_ = [this] { save_handler(); };
  choices_ = {{"&forsikringspoliceskrift", 0.8, false},
              {"&lille", 0.9, false},
              {"&almindelig", 1.0, true},
              {"&stor", 1.2, false},
              {"&endnu større", 1.4, false}};

  // The rows keep the spacing of the size in force now; each button takes
  // the sizes of its own zoom.
  const Look_and_feel laf = look_and_feel;
  Place p;
  p.y += p.dy;
  Widget_factory::create<Label>(&p, laf.width_40_, laf.widget_height_, "Vælg den tekststørrelse, der passer dig:");
  for (Zoom_choice& choice : choices_) {
    p.new_row();
    const Scoped_look_and_feel_change restore;
    look_and_feel.set_zoom(choice.zoom);
    choice.button = Widget_factory::create<FLButton<Fl_Radio_Round_Button>>(
        &p, look_and_feel.width_25_, look_and_feel.widget_height_, choice.label);
  }
  for (Zoom_choice& choice : choices_)
    if (choice.is_default) select(*choice.button);
  for (Zoom_choice& choice : choices_) {
    if (non_negative(choice.zoom) == non_negative(laf.zoom_)) {
      select(*choice.button);
      break;
    }
  }
  // The buttons keep the usual gap below the last size, which is drawn
  // taller than a row.
  const Fl_Widget& last = *choices_.back().button;
  p.new_row(last.h() + p.dy - laf.widget_height_);
  Widget_factory::create<Cancel_button>(&p, laf.button_width_, laf.widget_height_, "Fortryd (Esc)", &cancel_call_);
  Widget_factory::create<Return_button>(&p, laf.button_width_, laf.widget_height_, "&Gem", &save_call_);
  end();
}

void Edit_zoom_level_dialogue::show() {
  // A window that is shown gives the focus to its first child that takes it,
  // and focusing a widget of a window not yet shown would end the window's
  // group; FLTK shows a window again to raise it when a widget of it takes
  // the focus: only the first showing chooses the focus.
  const bool first = !shown();
  Dialogue_window::show();
  if (!first) return;
  for (const Zoom_choice& choice : choices_)
    if (choice.button->value() != 0) choice.button->take_focus();
}

void Edit_zoom_level_dialogue::save_handler() {
  entry_trace("Edit_zoom_level_dialogue::save_handler");
  for (const Zoom_choice& choice : choices_) {
    if (choice.button->value() == 0) continue;
    if (non_negative(choice.zoom) != non_negative(look_and_feel.zoom_)) look_and_feel.set_zoom(choice.zoom);
    break;
  }
  hide();
}

void run_zoom_level_dialogue() {
  run_dialogue<Edit_zoom_level_dialogue>([](Edit_zoom_level_dialogue&) { return 0; });
}

}  // namespace sarnik
