#pragma once
// Danish texts for the dialogues FLTK makes itself: its common buttons
// (fl_ok, fl_cancel, ...), every label of its own file chooser (used where no
// desktop chooser is found) and the labels its print dialogue exposes. FLTK
// reads them as it makes such a dialogue, so each one's maker calls this
// first; calling it again changes nothing. User-interface thread only.

namespace sarnik {

void use_danish_fltk_texts();

}  // namespace sarnik
