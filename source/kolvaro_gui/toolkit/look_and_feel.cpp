/*
 * Derives the sizes, widths and colours of the interface from a font, a nominal size, a screen
 * scale, a zoom and three base colours, and passes the base colours on to FLTK. The label size
 * comes first, the font is then measured at that size, and most other metrics build on those
 * results, so the assignments in the constructor depend on their order. One program-wide record
 * holds the outcome: start-up replaces it, and a scoped object restores a saved copy.
 */
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <climits>
#include <cmath>
#include <gsl/narrow>
#include <string>

#include "foundation/contract.hpp"

namespace sarnik {

Look_and_feel look_and_feel;

namespace {

// Sizes are formed in double precision and taken down to the next whole
// number; one that is no 32-bit int refuses the whole record.
int whole(double v) {
  const double f = std::floor(v);
  // The test is negated so that NaN, which fails both comparisons, is refused too. It must come
  // before the cast, which is undefined for a value outside int.
  if (!(f >= static_cast<double>(INT_MIN) && f <= static_cast<double>(INT_MAX)))
    throw gsl::narrowing_error{};
  return static_cast<int>(f);
}

// NaN is not below zero and passes through; whole() then refuses it.
double non_negative(double v) { return v < 0 ? 0.0 : v; }

Colour_pair on(Rgb text, Rgb background) { return Colour_pair{text, background}; }

}  // namespace

Look_and_feel::Look_and_feel(int font, int font_size, double screen_scale, double zoom,
                             Rgb foreground, Rgb background, Rgb background2,
                             int icon_resource) {
  fl_open_display();
  screen_scale_ = screen_scale;
  zoom_ = zoom;
  // The raw scale and zoom stay stored, so set_zoom() can pass the same screen scale on; the sizes
  // use both with negatives taken as 0.
  scale_ = non_negative(non_negative(screen_scale) * non_negative(zoom));
  font_ = font;
  font_size_ = font_size;
  // A nominal 12 at screen scale 1.5 and zoom 1.0 gives 18. The row height is then 28.8, taken
  // down to 28, and the margin 5.4, taken down to 5: later sizes start from the whole label size,
  // not from the unrounded product.
  label_size_ = whole(font_size * non_negative(screen_scale) * non_negative(zoom));
  line_height_ = fl_height(font_, label_size_);
  row_height_ = whole(label_size_ * 1.6);

  foreground_ = foreground;
  background_ = background;
  background2_ = background2;
  normal_colours_ = on(foreground_, background2_);
  error_colours_ = on(foreground_, {255, 192, 192});
  inverse_colours_ = on(background2_, foreground_);
  alternate_colours_ = on(foreground_, {243, 243, 243});
  cursor_colours_ = on(foreground_, {250, 255, 100});
  alternate_cursor_colours_ = on(foreground_, {203, 218, 254});
  selected_colours_ = on(foreground_, {170, 170, 170});
  alternate_selected_colours_ = on(foreground_, {170, 170, 170});
  header_colours_ = on(foreground_, background_);
  green_colours_ = on(foreground_, {181, 255, 185});
  information_icon_colours_ = on({98, 115, 154}, {255, 255, 255});
  spare_icon_colours_ = on({98, 115, 154}, {255, 255, 255});
  error_icon_colours_ = on({255, 0, 0}, {255, 255, 255});

  print_line_width_ = 132;
  date_column_ = 10;
  account_text_column_ = -16;
  daybook_account_column_ = 9;
  account_column_ = 9;
  short_account_name_column_ = -11;
  amount_column_ = 13;
  balance_column_ = 14;
  vat_code_column_ = 5;
  voucher_column_ = 8;
  text_column_ = -25;
  account_type_column_ = -16;
  shortcut_column_ = -8;
  posting_column_ = 6;
  posted_column_ = 16;  // "2026-12-15 07:16", whole on paper
  posting_user_column_ = 10;  // on screen only
  balance_display_column_ = 7;
  file_type_column_ = 8;
  customer_name_column_ = -20;
  telephone_column_ = -15;
  address_column_ = -8;
  cvr_column_ = 8;
  email_column_ = -10;
  unit_column_ = -8;
  column_header_box_ = FL_ENGRAVED_BOX;
  row_header_box_ = FL_ENGRAVED_BOX;
  cell_box_ = FL_FLAT_BOX;
  cursor_cell_box_ = FL_BORDER_BOX;
  selection_cell_box_ = FL_FLAT_BOX;
  alternate_cell_box_ = FL_FLAT_BOX;

  margin_ = whole(label_size_ * 0.3);
  vertical_margin_ = whole(label_size_ * 0.0);
  spacing_ = whole(label_size_ * 0.8);
  vertical_spacing_ = whole(line_height_ * 1.6);

  // text_width() reads font_ and label_size_, so both must be set by now. It adds two digits to
  // its argument, which makes this the width of twelve zeros.
  label_width_ = text_width(10);
  button_width_ = text_width(15);
  width_25_ = text_width(25);
  width_40_ = text_width(40);
  width_50_ = text_width(50);
  width_70_ = text_width(70);
  short_field_width_ = text_width(10);
  widget_height_ = whole(label_size_ * 1.7);

  // Forming the sums in double keeps them from overflowing int; a result that is too large reaches
  // whole() and throws.
  const double vsp = vertical_spacing_;
  main_window_width_ = whole(3.0 * (static_cast<double>(width_40_) + vsp) + 2.0 * margin_);
  // Taken from the screen and not from the label size, so the zoom has no effect on it.
  main_window_height_ = whole(Fl::h() * 2.0 / 3.0);
  menu_bar_height_ = whole(line_height_ * 1.8);
  choice_dialogue_min_width_ = whole(static_cast<double>(text_width(60)) + 2.0 * margin_);
  dialogue_width_ = whole(static_cast<double>(text_width(100)) + 2.0 * margin_);
  wide_dialogue_width_ = whole(static_cast<double>(text_width(160)) + 2.0 * margin_);

  button_area_height_ = whole(vsp * 3.5);
  large_area_height_ = whole(vsp * 5.0);
  dialogue_height_ = whole(static_cast<double>(button_area_height_) + 10.0 * row_height_ +
                           2.0 * vertical_margin_);

  icon_size_ = whole(5.0 * label_size_);
  icon_min_height_ = whole(5.0 * label_size_);
  icon_font_ = FL_TIMES_BOLD;
  icon_font_size_ = whole(4.0 * label_size_);
  icon_resource_ = icon_resource;

  PRECONDITION(font_size_ > 0);
}

// The inputs are read from the old record before it is overwritten. If the constructor throws, no
// assignment takes place and the old record stays as it was.
void Look_and_feel::set_zoom(double zoom) {
  *this = Look_and_feel(font_, font_size_, screen_scale_, zoom, foreground_, background_,
                        background2_, icon_resource_);
}

int Look_and_feel::text_width(int n) const {
  // fl_text_extents() measures in the current font, so the font has to be selected first.
  fl_font(font_, label_size_);
  // A negative count becomes an empty string instead of a huge unsigned length.
  const std::string zeros(static_cast<std::size_t>(std::max(n + 2, 0)), '0');
  int dx = 0, dy = 0, w = 0, h = 0;
  fl_text_extents(zeros.c_str(), dx, dy, w, h);
  return w;
}

unsigned to_fl_color(const Rgb& colour) {
  // The conversion throws when it would change the value: 255 passes, 256 and -1 do not.
  return fl_rgb_color(gsl::narrow<std::uint8_t>(colour.red), gsl::narrow<std::uint8_t>(colour.green),
                      gsl::narrow<std::uint8_t>(colour.blue));
}

void hand_base_colours_to_fltk(const Look_and_feel& laf) {
  Fl::background(gsl::narrow<std::uint8_t>(laf.background_.red),
                 gsl::narrow<std::uint8_t>(laf.background_.green),
                 gsl::narrow<std::uint8_t>(laf.background_.blue));
  Fl::background2(gsl::narrow<std::uint8_t>(laf.background2_.red),
                  gsl::narrow<std::uint8_t>(laf.background2_.green),
                  gsl::narrow<std::uint8_t>(laf.background2_.blue));
  Fl::foreground(gsl::narrow<std::uint8_t>(laf.foreground_.red),
                 gsl::narrow<std::uint8_t>(laf.foreground_.green),
                 gsl::narrow<std::uint8_t>(laf.foreground_.blue));
}

double get_monitor_scaling() {
  fl_open_display();
  float h = 0, v = 0;
  Fl::screen_dpi(h, v);
  // 96 dots per inch count as scale 1, so a screen at 144 gives 1.5.
  return non_negative(v / 96.0);
}

void install_start_up_look_and_feel(double screen_scale) {
  look_and_feel = Look_and_feel(0, 12, screen_scale, 1.0, {0, 0, 0}, {212, 227, 247},
                                {255, 255, 255}, 100);
  hand_base_colours_to_fltk(look_and_feel);
}

Scoped_look_and_feel_change::~Scoped_look_and_feel_change() {
  look_and_feel = saved_;
  // An exception that left a destructor would end the program, so it stops here; the record itself
  // is already back in place.
  try {
    hand_base_colours_to_fltk(look_and_feel);
  } catch (...) {
    // A record that was built has valid base colours; nothing can fail here.
  }
}

}  // namespace sarnik
