/*
 * Lists the book names and asks the main window to open the chosen one. The browser turns Enter or
 * a double click into its callback, which reads the name at once and leaves the opening to a
 * deferred call, so that it does not run inside the browser's own event handling.
 */
#include "kolvaro_gui/main_window/book_list_stand_in.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Hold_Browser.H>

#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// Enter and a double click on a line run `open`.
class Book_browser : public Fl_Hold_Browser {
 public:
  Book_browser(int x, int y, int w, int h, Callback open) : Fl_Hold_Browser(x, y, w, h), open_(std::move(open)) {}

  int handle(int event) override {
    if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      open_();
      return 1;
    }
    // The base class goes first, so the clicked line is already the chosen one when open_ runs.
    // event_clicks() is 0 for a single click and 1 for a double one.
    const int handled = Fl_Hold_Browser::handle(event);
    if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE && Fl::event_clicks() > 0 && value() > 0) open_();
    return handled;
  }

 private:
  Callback open_;
};

}  // namespace

Book_list_stand_in::Book_list_stand_in(Main_window_requests& window, std::vector<std::string> names) {
  const int label_height = look_and_feel.widget_height_;
  add_widget<Label>(work_area.x, work_area.y, work_area.w, label_height,
                    "Regnskaber (Enter eller dobbeltklik åbner det valgte):");
  auto* list = add_widget<Book_browser>(work_area.x, work_area.y + label_height, work_area.w,
                                        work_area.h - label_height, [this, &window] {
                                          // The name is copied into the deferred call, which
                                          // therefore needs the window, but not this list, to be
                                          // alive.
                                          post_deferred_call([&window, name = chosen_name()] { window.open_book(name); });
                                        });
  list->format_char(0);  // a name is shown as it is, '@' included
  list->textfont(look_and_feel.font_);
  list->textsize(look_and_feel.label_size_);
  for (const std::string& name : names) list->add(name.c_str());
  if (!names.empty()) list->value(1);
  list_ = list;
  resizable(list);
}

std::string Book_list_stand_in::chosen_name() const {
  // Browser lines count from 1; 0 means that none is chosen and gives an empty name.
  const int line = list_->value();
  return line > 0 ? std::string(list_->text(line)) : std::string();
}

}  // namespace sarnik
