#pragma once
// The about box: the program's version text with the terms of use and the
// licences of the libraries it uses, or the version history, read from the
// installation folder when the dialogue is made. "Om Kolvaro" and
// "Versionshistorik" switch between the two texts; "OK (Enter)" closes.
//
//   run_about_dialogue(installation_files, uploader.switched_on());
//
// User-interface thread only.
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <string>

#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

// The version text, a blank line, a separator line of dashes between blank
// lines, betingelser.txt, another separator and tredjepartslicenser.txt. A
// file that cannot be read adds nothing. Without remote-backup settings the
// line "Fjernsikkerhedskopiering er ikke sat op." follows the version text
// after a blank line.
std::string compose_about_text(const Kolvaro_installation_files& installation_files, bool remote_backup_set_up);
// The same head up to the first separator, then versionshistorik.txt.
std::string compose_version_history_text(const Kolvaro_installation_files& installation_files);

class Help_about_dialogue : public Dialogue_window {
 public:
  // Builds the dialogue (not shown), showing the about text.
  Help_about_dialogue(const Kolvaro_installation_files& installation_files, bool remote_backup_set_up);
  // The display lets go of its buffer first, also when the dialogue was
  // never hidden: the buffers are members and go before the window's
  // children.
  ~Help_about_dialogue() override;

  void show_about_handler();
  void show_version_history_handler();
  // Detaches the display from its buffer, then hides.
  void hide() override;

  Fl_Text_Display* display() const { return display_; }
  const Fl_Text_Buffer& about_buffer() const { return about_; }
  const Fl_Text_Buffer& version_history_buffer() const { return version_history_; }

 private:
  Fl_Text_Buffer about_{0, 1024};
  Fl_Text_Buffer version_history_{0, 1024};
  Fl_Text_Display* display_ = nullptr;
  Callback show_about_call_;
  Callback show_version_history_call_;
  Callback close_call_;
};

void run_about_dialogue(const Kolvaro_installation_files& installation_files, bool remote_backup_set_up);

}  // namespace sarnik
