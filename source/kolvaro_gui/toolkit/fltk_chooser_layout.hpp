#pragma once
// FLTK's own file chooser (Fl_File_Chooser, shown where no desktop chooser
// is found) makes its window at a fixed 490x380 pixels, whatever the size of
// the texts its widgets were made with: at a large text size its texts run
// over one another and are cut. This lays such a window out anew, and keeps
// its file-name field within what the chooser can hold.
#include <FL/Fl_Widget.H>

class Fl_Window;

namespace sarnik {

// Whether the window is FLTK's own file chooser: it holds every control that
// chooser makes (the filter, the file list, the file-name field, OK, ...).
bool is_fltk_chooser_window(Fl_Window& window);

// Sizes every control of FLTK's own chooser to its text at the size it was
// made with, so that each text shows whole and no two controls overlap;
// grows the window to hold them (never below FLTK's own size, and more as
// the text grows), keeps it within the work area of its screen, and keeps
// the user from making it so small that texts are cut. Nothing happens to a
// window for which is_fltk_chooser_window is false.
void fit_fltk_chooser_window(Fl_Window& window);

// FLTK's own chooser copies its file-name field into buffers of FL_PATH_MAX
// bytes at every change of it, and a longer text there (a long folder path
// pasted) ends the program; the field's own limit counts characters, not
// bytes. Once applied to the chooser's window, a change that leaves more
// than FL_PATH_MAX - 1 bytes in the field is cut before the chooser sees it:
// after the last slash that fits (in whole characters where none does); a
// change the chooser makes itself (completing a name) is cut in whole
// characters and not handed back to it. Must outlive the window; applied to
// a window for which is_fltk_chooser_window is false, it does nothing.
class Fltk_chooser_file_name_limit {
 public:
  Fltk_chooser_file_name_limit() = default;
  Fltk_chooser_file_name_limit(const Fltk_chooser_file_name_limit&) = delete;
  Fltk_chooser_file_name_limit& operator=(const Fltk_chooser_file_name_limit&) = delete;

  void apply(Fl_Window& window);

 private:
  static void changed(Fl_Widget* field, void* data);

  Fl_Callback* chooser_callback_ = nullptr;
  void* chooser_data_ = nullptr;
  // Whether the chooser is handling a change of the field.
  bool handling_ = false;
};

}  // namespace sarnik
