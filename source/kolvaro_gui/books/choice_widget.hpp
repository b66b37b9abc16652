#pragma once
// A drop-down choice laid out like every other widget of a form, and items
// whose texts are shown exactly as given. User-interface thread only.
#include <FL/Fl_Choice.H>

#include <string>

#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

// An empty Fl_Choice at the place's cursor, `width` by `height`, with the
// look and feel's label style and also its text font and size; the cursor
// moves right by the width and the gap. Preconditions as Widget_factory::create.
Fl_Choice* create_choice(Place* place, int width, int height);

// Appends an item shown as `text` ('/', '\', '_' and '&' as themselves);
// returns its index.
int add_choice_item(Fl_Choice& choice, const std::string& text);

}  // namespace sarnik
