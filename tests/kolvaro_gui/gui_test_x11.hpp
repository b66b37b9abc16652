#pragma once
// The GUI test kit's few direct X11 calls, kept in a file of their own: Xlib's
// macros clash with GoogleTest, which the kit's other code includes.

namespace sarnik::gui_test::x11 {

// Has the X server keep every top-level window in a picture of its own, from
// which it composes the screen, so a window's pixels stay its own under the
// windows of other processes. False when the server lacks the Composite
// extension. Needs FLTK's display open.
bool keep_windows_in_own_pictures();

// Sends every buffered request and waits until the X server handled them.
void synchronise();

}  // namespace sarnik::gui_test::x11
