#pragma once
// The dialogue of the auditor's permissions for this run (the temporary
// settings): five check buttons, each with a hint below it, preset from the
// flags. "&Gem" writes the five boxes into the flags; F12, wherever the focus
// is, ticks all five and saves; "Fortryd (Esc)" and the close box change
// nothing.
//
//   run_temporary_settings_dialogue(general_settings, temporary_settings);
//
// User-interface thread only; the settings must outlive the dialogue.
#include <FL/Fl_Check_Button.H>

#include <array>
#include <string>

#include "kolvaro_engine/settings.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Edit_settings_dialogue : public Dialogue_window {
 public:
  // Builds the dialogue (not shown); the general settings give the age of an
  // old voucher for the fourth box's text.
  Edit_settings_dialogue(const General_settings& general_settings, Temporary_settings& temporary_settings);

  // Each flag becomes whether its box is ticked; then hides.
  void save_handler();
  // Ticks all five boxes, then saves.
  void tick_all_handler();

  // The boxes in the order of the flags.
  const std::array<FLButton<Fl_Check_Button>*, 5>& boxes() const { return boxes_; }

 private:
  Temporary_settings& temporary_settings_;
  std::array<FLButton<Fl_Check_Button>*, 5> boxes_{};
  Callback cancel_call_;
  Callback save_call_;
  Callback tick_all_call_;
};

void run_temporary_settings_dialogue(const General_settings& general_settings,
                                     Temporary_settings& temporary_settings);

}  // namespace sarnik
