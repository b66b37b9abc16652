#include "kolvaro_gui/gui_test_x11.hpp"

#include <FL/x.H>
#include <X11/extensions/Xcomposite.h>

namespace sarnik::gui_test::x11 {

bool keep_windows_in_own_pictures() {
  int event_base = 0, error_base = 0;
  if (!XCompositeQueryExtension(fl_display, &event_base, &error_base)) return false;
  XCompositeRedirectSubwindows(fl_display, RootWindow(fl_display, fl_screen), CompositeRedirectAutomatic);
  return true;
}

void synchronise() { XSync(fl_display, False); }

}  // namespace sarnik::gui_test::x11
