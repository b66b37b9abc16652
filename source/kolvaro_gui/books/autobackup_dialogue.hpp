#pragma once
// The dialogue that switches the automatic backup of changed books at
// program exit on or off: the user setting "autokopi" holds the folder the
// backups go to (empty: off). Each button changes and saves the setting at
// once; "OK (Enter)" only closes.
//
//   run_autobackup_dialogue(user_files);
//
// User-interface thread only; the user files must outlive the dialogue.
#include <FL/Fl_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <string>

#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Edit_autobackup_dialogue : public Dialogue_window {
 public:
  // Builds the dialogue (not shown) with the present state.
  explicit Edit_autobackup_dialogue(Kolvaro_user_files& user_files);
  ~Edit_autobackup_dialogue() override;

  // The folder chooser "Vælg mappe til automatiske sikkerhedskopier"; a
  // chosen folder is stored. The state is shown again either way.
  void activate_handler();
  // Stores the empty folder and shows the state again.
  void deactivate_handler();
  // Shows the stored folder when it still exists ("... aktiveret; valgt mappe
  // er:" and the path, wrapped over up to three lines, only deactivate
  // enabled), else "... deaktiveret" (only activate enabled).
  void update_status();

  Label* state_label() const { return state_label_; }
  // The folder shown, whole, and where it is shown.
  std::string folder_text() const;
  Fl_Text_Display* folder_display() const { return folder_display_; }
  Fl_Button* activate_button() const { return activate_button_; }
  Fl_Button* deactivate_button() const { return deactivate_button_; }

 private:
  Kolvaro_user_files* user_files_;
  Label* state_label_ = nullptr;
  Fl_Text_Buffer folder_text_;
  Fl_Text_Display* folder_display_ = nullptr;
  Button* activate_button_ = nullptr;
  Button* deactivate_button_ = nullptr;
  Callback activate_call_;
  Callback deactivate_call_;
  Callback close_call_;
};

void run_autobackup_dialogue(Kolvaro_user_files& user_files);

}  // namespace sarnik
