/*
 * Asks the X server directly, over FLTK's own connection, so requests made here and by FLTK keep
 * one order.
 */
#include "kolvaro_gui/gui_test_x11.hpp"

#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace sarnik::gui_test::x11 {

bool keep_windows_in_own_pictures() {
  int event_base = 0, error_base = 0;
  if (!XCompositeQueryExtension(fl_display, &event_base, &error_base)) return false;
  // Automatic mode leaves painting the screen to the server; manual mode would leave it to this
  // program.
  XCompositeRedirectSubwindows(fl_display, RootWindow(fl_display, fl_screen), CompositeRedirectAutomatic);
  return true;
}

// False keeps events already queued for FLTK.
void synchronise() { XSync(fl_display, False); }

bool minimum_size(const Fl_Window& window, int& w, int& h) {
  XSizeHints hints{};
  long supplied = 0;
  // On false, w and h stay untouched.
  if (!XGetWMNormalHints(fl_display, fl_xid(&window), &hints, &supplied) || (hints.flags & PMinSize) == 0)
    return false;
  w = hints.min_width;
  h = hints.min_height;
  return true;
}

}  // namespace sarnik::gui_test::x11
