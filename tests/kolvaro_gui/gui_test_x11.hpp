#pragma once
// The GUI test kit's few direct X11 calls, kept in a file of their own: Xlib's
// macros clash with GoogleTest, which the kit's other code includes.

class Fl_Window;

namespace sarnik::gui_test::x11 {

// Has the X server keep every top-level window in a picture of its own, from
// which it composes the screen, so a window's pixels stay its own under the
// windows of other processes. False when the server lacks the Composite
// extension. Needs FLTK's display open.
bool keep_windows_in_own_pictures();

// Sends every buffered request and waits until the X server handled them.
void synchronise();

// The least size the shown window asks a window manager to keep (its
// WM_NORMAL_HINTS); false when it asks for none.
bool minimum_size(const Fl_Window& window, int& w, int& h);

}  // namespace sarnik::gui_test::x11
