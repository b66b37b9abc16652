#include "kolvaro_gui/toolkit/fltk_chooser_layout.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Tile.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/filename.H>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace sarnik {
namespace {

// FLTK's own measures of the chooser: its window at its text size 14, and
// the margins and gaps between its controls.
constexpr int fltk_width = 490;
constexpr int fltk_height = 380;
constexpr int fltk_text_size = 14;
constexpr int margin = 10;
constexpr int gap = 10;
constexpr int row_gap = 5;
// Fl_File_Input draws its bar of path buttons in a strip of this height
// above its text, whatever the text size (a constant of FLTK 1.3).
constexpr int path_strip_height = 10;
// Fl_Choice draws its arrow in a box at most this wide.
constexpr int choice_arrow_width = 20;

// The controls of FLTK's chooser, found by their kinds and the groups they
// sit in, as Fl_File_Chooser makes them.
struct Chooser_parts {
  Fl_Group* top_row = nullptr;
  Fl_Choice* filter = nullptr;
  Fl_Menu_Button* favourites = nullptr;
  Fl_Button* new_folder = nullptr;
  Fl_Tile* tile = nullptr;
  Fl_File_Browser* list = nullptr;
  Fl_Box* preview_box = nullptr;
  Fl_Group* bottom = nullptr;
  Fl_Group* check_row = nullptr;
  Fl_Check_Button* preview = nullptr;
  Fl_Check_Button* hidden = nullptr;
  Fl_Box* check_filler = nullptr;
  Fl_File_Input* file_name = nullptr;
  Fl_Box* file_name_label = nullptr;
  Fl_Group* button_row = nullptr;
  Fl_Return_Button* ok = nullptr;
  Fl_Button* cancel = nullptr;
  Fl_Box* button_filler = nullptr;

  bool complete() const {
    return top_row != nullptr && filter != nullptr && favourites != nullptr && new_folder != nullptr &&
           tile != nullptr && list != nullptr && preview_box != nullptr && bottom != nullptr &&
           check_row != nullptr && preview != nullptr && hidden != nullptr && check_filler != nullptr &&
           file_name != nullptr && file_name_label != nullptr && button_row != nullptr && ok != nullptr &&
           cancel != nullptr && button_filler != nullptr;
  }
};

bool has_label(const Fl_Widget& w, const char* label) {
  return w.label() != nullptr && label != nullptr && std::string_view(w.label()) == label;
}

// The kinds are told apart most derived first: a Return button and a check
// button are buttons too.
void sort_widget(Fl_Widget& w, Chooser_parts& parts) {
  Fl_Group* parent = w.parent();
  if (auto* list = dynamic_cast<Fl_File_Browser*>(&w)) {
    parts.list = list;
    parts.tile = dynamic_cast<Fl_Tile*>(parent);
  } else if (auto* choice = dynamic_cast<Fl_Choice*>(&w)) {
    parts.filter = choice;
    parts.top_row = parent;
  } else if (auto* menu = dynamic_cast<Fl_Menu_Button*>(&w)) {
    parts.favourites = menu;
  } else if (auto* input = dynamic_cast<Fl_File_Input*>(&w)) {
    parts.file_name = input;
    parts.bottom = parent;
  } else if (auto* ok = dynamic_cast<Fl_Return_Button*>(&w)) {
    parts.ok = ok;
    parts.button_row = parent;
  } else if (auto* check = dynamic_cast<Fl_Check_Button*>(&w)) {
    if (has_label(w, Fl_File_Chooser::preview_label)) parts.preview = check;
    if (has_label(w, Fl_File_Chooser::hidden_label)) parts.hidden = check;
    parts.check_row = parent;
  } else if (auto* button = dynamic_cast<Fl_Button*>(&w)) {
    // The new-folder button sits beside the filter, Cancel beside OK.
    if (parent != nullptr && parent == parts.top_row) parts.new_folder = button;
    if (parent != nullptr && parent == parts.button_row) parts.cancel = button;
  } else if (auto* box = dynamic_cast<Fl_Box*>(&w)) {
    if (parent != nullptr && parent == parts.tile) parts.preview_box = box;
    if (parent != nullptr && parent == parts.check_row) parts.check_filler = box;
    if (parent != nullptr && parent == parts.button_row) parts.button_filler = box;
    if (has_label(w, Fl_File_Chooser::filename_label)) parts.file_name_label = box;
  }
}

// Depth first, in the order the chooser made its widgets, so that each
// row's group is known before the buttons and boxes in it.
void collect(Fl_Group& group, Chooser_parts& parts) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget& child = *group.child(i);
    sort_widget(child, parts);
    if (Fl_Group* inner = child.as_group(); inner != nullptr && dynamic_cast<Fl_File_Browser*>(inner) == nullptr)
      collect(*inner, parts);
  }
}

Chooser_parts find_parts(Fl_Window& window) {
  Chooser_parts parts;
  collect(window, parts);
  return parts;
}

int text_width(const char* text, Fl_Font font, Fl_Fontsize size) {
  if (text == nullptr) return 0;
  fl_font(font, size);
  return static_cast<int>(std::ceil(fl_width(text)));
}

int label_width(const Fl_Widget& w) { return text_width(w.label(), w.labelfont(), w.labelsize()); }

// The widest entry of the filter, in the font its menu draws it with.
int widest_entry(const Fl_Choice& choice) {
  int widest = 0;
  const Fl_Menu_Item* items = choice.menu();
  for (int k = 0; items != nullptr && k < choice.size(); ++k) {
    const Fl_Menu_Item& item = items[k];
    const Fl_Font font = item.labelsize() != 0 || item.labelfont() != 0 ? item.labelfont() : choice.textfont();
    const Fl_Fontsize size = item.labelsize() != 0 ? item.labelsize() : choice.textsize();
    widest = std::max(widest, text_width(item.label(), font, size));
  }
  return widest;
}

// The widths each control needs for its text, after FLTK's drawing code:
// the choice draws its entry 3 pixels in and its arrow at the right; the
// menu button its triangle right of the label; a check button its box of
// the label's size left of it; a Return button its arrow, as wide as the
// button is high, right of it.
struct Widths {
  int filter_label = 0;  // room left of the filter for "Vis:"
  int filter = 0;
  int favourites = 0;
  int preview = 0;
  int hidden = 0;
  int file_name_label = 0;
  int ok = 0;
  int cancel = 0;
};

int check_button_width(const Fl_Check_Button& b) {
  return label_width(b) + b.labelsize() + 2 * Fl::box_dx(b.box()) + 10;
}

Widths needed_widths(const Chooser_parts& p, int control_height) {
  Widths w;
  w.filter_label = label_width(*p.filter) + 3 + 4;
  w.filter = widest_entry(*p.filter) + 3 + 6 + choice_arrow_width + Fl::box_dw(FL_DOWN_BOX);
  const int triangle = (p.favourites->labelsize() - 3) & -2;
  w.favourites = std::max(155, label_width(*p.favourites) + triangle + 2 * Fl::box_dw(p.favourites->box()) + 10);
  w.preview = check_button_width(*p.preview);
  w.hidden = check_button_width(*p.hidden);
  w.file_name_label = label_width(*p.file_name_label) + 6 + 4;
  w.ok = std::max(85, label_width(*p.ok) + control_height + 2 * Fl::box_dw(p.ok->box()) + 10);
  w.cancel = std::max(72, label_width(*p.cancel) + 2 * Fl::box_dw(p.cancel->box()) + 12);
  return w;
}

}  // namespace

bool is_fltk_chooser_window(Fl_Window& window) { return find_parts(window).complete(); }

void fit_fltk_chooser_window(Fl_Window& window) {
  const Chooser_parts p = find_parts(window);
  if (!p.complete()) return;

  const int line = [&] {
    fl_font(p.file_name->textfont(), p.file_name->textsize());
    return fl_height();
  }();
  const int control_height = std::max(25, line + 8);
  const int check_height = std::max(20, line + 4);
  const int file_name_height = path_strip_height + control_height;
  const Widths w = needed_widths(p, control_height);
  const int least_file_name_width = 15 * line;
  const int least_list_height = 6 * line;

  // The least size at which every text shows whole, and the size the window
  // gets: FLTK's own, grown with the text beyond FLTK's own text size.
  const int least_width = std::max({
      margin + w.filter_label + w.filter + gap + w.favourites + gap + control_height + margin,
      margin + w.preview + gap + w.hidden + margin,
      margin + w.file_name_label + least_file_name_width + margin,
      margin + w.ok + gap + w.cancel + margin,
  });
  const int least_height = margin + control_height + gap + least_list_height + row_gap + check_height + row_gap +
                           file_name_height + gap + control_height + margin;
  const double growth = std::max(1.0, static_cast<double>(p.list->textsize()) / fltk_text_size);
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_work_area(sx, sy, sw, sh, window.x() + window.w() / 2, window.y() + window.h() / 2);
  const int width = std::min(sw, std::max(least_width, static_cast<int>(std::lround(fltk_width * growth))));
  const int height = std::min(sh, std::max(least_height, static_cast<int>(std::lround(fltk_height * growth))));
  // Grown about its middle, where FLTK put it, and kept on the screen.
  const int x = std::clamp(window.x() - (width - window.w()) / 2, sx, sx + sw - width);
  const int y = std::clamp(window.y() - (height - window.h()) / 2, sy, sy + sh - height);
  window.resize(x, y, width, height);

  // A group is placed before its children: placing it moves them.
  const int inner_width = width - 2 * margin;
  const int right = width - margin;
  p.top_row->resize(margin, margin, inner_width, control_height);
  p.new_folder->resize(right - control_height, margin, control_height, control_height);
  p.favourites->resize(p.new_folder->x() - gap - w.favourites, margin, w.favourites, control_height);
  const int filter_x = margin + w.filter_label;
  p.filter->resize(filter_x, margin, p.favourites->x() - gap - filter_x, control_height);

  const int buttons_y = height - margin - control_height;
  const int file_name_y = buttons_y - gap - file_name_height;
  const int checks_y = file_name_y - row_gap - check_height;
  p.bottom->resize(margin, checks_y, inner_width, height - margin - checks_y);
  p.check_row->resize(margin, checks_y, inner_width, check_height);
  p.preview->resize(margin, checks_y, w.preview, check_height);
  const int hidden_x = margin + w.preview + gap;
  p.hidden->resize(hidden_x, checks_y, w.hidden, check_height);
  p.check_filler->resize(hidden_x + w.hidden, checks_y, std::max(0, right - hidden_x - w.hidden), check_height);
  const int file_name_x = margin + w.file_name_label;
  p.file_name->resize(file_name_x, file_name_y, right - file_name_x, file_name_height);
  p.file_name_label->resize(margin, file_name_y + path_strip_height, w.file_name_label, control_height);
  p.button_row->resize(margin, buttons_y, inner_width, control_height);
  p.cancel->resize(right - w.cancel, buttons_y, w.cancel, control_height);
  p.ok->resize(p.cancel->x() - gap - w.ok, buttons_y, w.ok, control_height);
  p.button_filler->resize(margin, buttons_y, std::max(0, p.ok->x() - gap - margin), control_height);

  const int tile_y = margin + control_height + gap;
  const int tile_height = checks_y - row_gap - tile_y;
  p.tile->resize(margin, tile_y, inner_width, tile_height);
  // The preview, when shown, takes the right third, as the chooser gives it.
  const int list_width = p.preview_box->visible() ? inner_width * 2 / 3 : inner_width;
  p.list->resize(margin, tile_y, list_width, tile_height);
  p.preview_box->resize(margin + list_width, tile_y, inner_width - list_width, tile_height);

  // What the user's resizing starts from.
  for (Fl_Group* g : {p.top_row, p.check_row, p.button_row, p.bottom, static_cast<Fl_Group*>(p.tile),
                      static_cast<Fl_Group*>(&window)})
    g->init_sizes();
  window.size_range(std::min(least_width, sw), std::min(least_height, sh));
  window.redraw();
}

void Fltk_chooser_file_name_limit::apply(Fl_Window& window) {
  const Chooser_parts p = find_parts(window);
  if (!p.complete() || p.file_name->callback() == changed) return;
  chooser_callback_ = p.file_name->callback();
  chooser_data_ = p.file_name->user_data();
  p.file_name->callback(changed, this);
}

void Fltk_chooser_file_name_limit::changed(Fl_Widget* field, void* data) {
  auto& input = *static_cast<Fl_Input_*>(field);
  auto& self = *static_cast<Fltk_chooser_file_name_limit*>(data);
  constexpr int most = FL_PATH_MAX - 1;
  const bool too_long = input.size() > most;
  if (too_long) {
    // As the chooser handles a change, it completes the name of an existing
    // file or folder at the end of the field (or puts ".." after a slash).
    // A change of the user's is cut after the last slash that fits, so that
    // the field names a folder whole (Enter goes into it, or takes it in the
    // chooser of a folder) and leaves no name to complete past what the
    // chooser holds. The chooser's own completion keeps what fits of it.
    // Never cut before a byte that continues a character.
    const std::string_view text(input.value(), static_cast<std::size_t>(input.size()));
    const std::size_t slash = self.handling_ ? std::string_view::npos : text.rfind('/', most - 1);
    std::size_t cut = most;
    if (slash != std::string_view::npos)
      cut = slash + 1;
    else
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    const std::string kept(text.substr(0, cut));
    input.value(kept.data(), static_cast<int>(kept.size()));
    // Its completion, cut and handed back, would be completed once more, and
    // cut, without end until the stack ran out: the chooser is not asked
    // again about a change it made itself.
    if (self.handling_) return;
  }
  struct Handling {
    bool& flag;
    bool was = std::exchange(flag, true);
    ~Handling() { flag = was; }
  } handling{self.handling_};
  self.chooser_callback_(field, self.chooser_data_);
}

}  // namespace sarnik
