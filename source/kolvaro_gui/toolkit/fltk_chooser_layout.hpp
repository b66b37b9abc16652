#pragma once
// FLTK's own file chooser (Fl_File_Chooser, shown where no desktop chooser
// is found) makes its window at a fixed 490x380 pixels, whatever the size of
// the texts its widgets were made with: at a large text size its texts run
// over one another and are cut. This lays such a window out anew.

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

}  // namespace sarnik
