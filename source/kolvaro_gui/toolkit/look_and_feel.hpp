#pragma once
// The one record from which every window, dialogue, widget and table takes its
// font, sizes, metrics, colours, column widths and box types. It is computed
// from seven inputs; every other field follows from them. Widgets read it when
// they are built, so a change affects only widgets built afterwards.
#include <cstdint>

namespace sarnik {

// A colour; each component is meant to lie in 0..255.
struct Rgb {
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Text (label) colour first, then the background colour.
struct Colour_pair {
  Rgb text;
  Rgb background;
  friend bool operator==(const Colour_pair&, const Colour_pair&) = default;
};

struct Look_and_feel {
  // A zeroed record that touches no display; start-up replaces it.
  Look_and_feel() = default;
  // Computes every field from the inputs (needs a display: it measures text).
  // Throws gsl::narrowing_error when a derived size is no 32-bit int.
  // Precondition: font_size > 0.
  Look_and_feel(int font, int font_size, double screen_scale, double zoom, Rgb foreground,
                Rgb background, Rgb background2, int icon_resource);

  // Rebuilds the whole record for another zoom, keeping the other inputs. Does
  // not hand the base colours to FLTK again.
  void set_zoom(double zoom);

  // Width in pixels of n+2 digit zeros in font_ at label_size_; leaves that
  // font current for drawing.
  int text_width(int n) const;

  double screen_scale_ = 0;
  double zoom_ = 0;
  double scale_ = 0;
  int font_ = 0;
  int font_size_ = 0;
  int label_size_ = 0;
  int line_height_ = 0;
  int row_height_ = 0;
  Rgb foreground_;
  Rgb background_;
  Rgb background2_;
  Colour_pair normal_colours_;
  Colour_pair error_colours_;
  Colour_pair inverse_colours_;
  Colour_pair alternate_colours_;
  Colour_pair cursor_colours_;
  Colour_pair alternate_cursor_colours_;
  Colour_pair selected_colours_;
  Colour_pair alternate_selected_colours_;
  Colour_pair header_colours_;
  Colour_pair green_colours_;
  Colour_pair information_icon_colours_;
  Colour_pair spare_icon_colours_;
  Colour_pair error_icon_colours_;
  int print_line_width_ = 0;
  int date_column_ = 0;
  int account_text_column_ = 0;
  int daybook_account_column_ = 0;
  int account_column_ = 0;
  int short_account_name_column_ = 0;
  int amount_column_ = 0;
  int balance_column_ = 0;
  int vat_code_column_ = 0;
  int voucher_column_ = 0;
  int text_column_ = 0;
  int account_type_column_ = 0;
  int shortcut_column_ = 0;
  int posting_column_ = 0;
  int posted_column_ = 0;
  int posting_user_column_ = 0;
  int balance_display_column_ = 0;
  int file_type_column_ = 0;
  int customer_name_column_ = 0;
  int telephone_column_ = 0;
  int address_column_ = 0;
  int cvr_column_ = 0;
  int email_column_ = 0;
  int unit_column_ = 0;
  int column_header_box_ = 0;
  int row_header_box_ = 0;
  int cell_box_ = 0;
  int cursor_cell_box_ = 0;
  int selection_cell_box_ = 0;
  int alternate_cell_box_ = 0;
  int margin_ = 0;
  int vertical_margin_ = 0;
  int spacing_ = 0;
  int vertical_spacing_ = 0;
  int label_width_ = 0;
  int button_width_ = 0;
  int width_25_ = 0;
  int width_40_ = 0;
  int width_50_ = 0;
  int width_70_ = 0;
  int short_field_width_ = 0;
  int widget_height_ = 0;
  int main_window_width_ = 0;
  int main_window_height_ = 0;
  int menu_bar_height_ = 0;
  int choice_dialogue_min_width_ = 0;
  int dialogue_width_ = 0;
  int wide_dialogue_width_ = 0;
  int button_area_height_ = 0;
  int large_area_height_ = 0;
  int dialogue_height_ = 0;
  int icon_size_ = 0;
  int icon_min_height_ = 0;
  int icon_font_ = 0;
  int icon_font_size_ = 0;
  int icon_resource_ = 0;
};

// The program-wide record. User-interface thread only.
extern Look_and_feel look_and_feel;

// FLTK's colour of a triple (as fl_rgb_color: (0,0,0) is FL_BLACK). Throws
// gsl::narrowing_error for a component outside 0..255.
unsigned to_fl_color(const Rgb& colour);

// Hands background_, background2_ and foreground_ of `laf` to FLTK, in this
// order.
void hand_base_colours_to_fltk(const Look_and_feel& laf);

// The screen's vertical dots per inch divided by 96 (negative taken as 0).
double get_monitor_scaling();

// The start-up record: font 0 at nominal size 12, the given screen scale, zoom
// 1.0, black on (212,227,247) with white text fields, icon resource 100. Makes
// it the program-wide record and hands its base colours to FLTK.
void install_start_up_look_and_feel(double screen_scale);

// Keeps a copy of the program-wide record and puts it back when it ends,
// handing the base colours to FLTK again.
class Scoped_look_and_feel_change {
 public:
  Scoped_look_and_feel_change() : saved_(look_and_feel) {}
  Scoped_look_and_feel_change(const Scoped_look_and_feel_change&) = delete;
  Scoped_look_and_feel_change& operator=(const Scoped_look_and_feel_change&) = delete;
  ~Scoped_look_and_feel_change();

 private:
  Look_and_feel saved_;
};

}  // namespace sarnik
