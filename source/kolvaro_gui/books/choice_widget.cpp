#include "kolvaro_gui/books/choice_widget.hpp"

#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {

Fl_Choice* create_choice(Place* place, int width, int height) {
  auto* choice = Widget_factory::create<Fl_Choice>(place, width, height);
  choice->textfont(look_and_feel.font_);
  choice->textsize(look_and_feel.label_size_);
  return choice;
}

int add_choice_item(Fl_Choice& choice, const std::string& text) {
  // add() reads '/' as a submenu, '\' as an escape and a leading '_' as a
  // divider, and reuses an item of the same text; replace() takes the text as
  // it is. A label draws '&' as an underline mark, so it is doubled.
  const int index = choice.add(("\x01" + std::to_string(choice.size())).c_str());
  std::string shown;
  for (const char c : text) {
    if (c == '&') shown += '&';
    shown += c;
  }
  choice.replace(index, shown.c_str());
  return index;
}

}  // namespace sarnik
