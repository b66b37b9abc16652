/*
 * Checks the record of sizes and colours the interface is drawn with, and how its base colours
 * reach FLTK. Text widths and line heights are expected from the same FLTK calls rather than as
 * fixed pixel counts, so they do not depend on the fonts installed. The global look_and_feel is
 * the shared state: a test that reads it first assigns it or installs the start-up record, and
 * zeros_width() measures at whatever label size it holds at that moment. The last test runs its
 * statement in a child process, because the failed precondition ends the program.
 */
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <gsl/narrow>

#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

class Look_and_feel_test : public gui_test::Gui_test {};

// Fixes the base font size at 12 and the three base colours, so that a test varies just the two
// factors. A label size is then 12 × screen scale × zoom, cut to a whole number: 12 × 1.5 × 1.5 =
// 27.
Look_and_feel made(double screen_scale, double zoom) {
  return Look_and_feel(0, 12, screen_scale, zoom, {0, 0, 0}, {212, 227, 247}, {255, 255, 255}, 100);
}

// Measures at the global record's label size, so look_and_feel must be assigned before the call.
// fl_font() has to come first because fl_text_extents() measures in the current font.
int zeros_width(int count) {
  fl_font(0, look_and_feel.label_size_);
  int dx = 0, dy = 0, w = 0, h = 0;
  fl_text_extents(std::string(static_cast<std::size_t>(count), '0').c_str(), dx, dy, w, h);
  return w;
}

TEST_F(Look_and_feel_test, SizesFollowScreenScaleAndZoom) {
  struct Case {
    const char* name;
    double screen_scale;
    double zoom;
    double scale;
    int label_size, row_height, margin, spacing, widget_height;
  };
  // The expected sizes fit factors applied to the label size after it is cut, not to the exact
  // scale. At zoom 0.8 the label is 12 × 0.8 = 9.6, cut to 9, and the row height 14 fits 9 × 1.6 =
  // 14.4; scaling the normal height 19 by 0.8 would give 15.
  const Case cases[] = {
      {"96 dpi, normal", 1.0, 1.0, 1.0, 12, 19, 3, 9, 20},
      {"144 dpi, normal", 1.5, 1.0, 1.5, 18, 28, 5, 14, 30},
      {"144 dpi, zoom 1.5", 1.5, 1.5, 2.25, 27, 43, 8, 21, 45},
      {"96 dpi, zoom 0.8 (floored, not rounded)", 1.0, 0.8, 0.8, 9, 14, 2, 7, 15},
      {"96 dpi, zoom 1.25", 1.0, 1.25, 1.25, 15, 24, 4, 12, 25},
      {"96 dpi, zoom 2", 1.0, 2.0, 2.0, 24, 38, 7, 19, 40},
      {"zoom 0", 1.0, 0.0, 0.0, 0, 0, 0, 0, 0},
      {"negative zoom taken as 0", 1.5, -1.0, 0.0, 0, 0, 0, 0, 0},
      {"negative screen scale taken as 0", -1.0, 1.0, 0.0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned to the global and not to a local, because zeros_width() reads it there.
    look_and_feel = made(c.screen_scale, c.zoom);
    const Look_and_feel& l = look_and_feel;
    EXPECT_DOUBLE_EQ(l.scale_, c.scale);
    // The zoom is kept as it was given: -1 stays -1 here, although the scale counts it as 0.
    EXPECT_DOUBLE_EQ(l.zoom_, c.zoom);
    EXPECT_EQ(l.label_size_, c.label_size);
    EXPECT_EQ(l.row_height_, c.row_height);
    EXPECT_EQ(l.margin_, c.margin);
    EXPECT_EQ(l.vertical_margin_, 0);
    EXPECT_EQ(l.spacing_, c.spacing);
    EXPECT_EQ(l.widget_height_, c.widget_height);
    EXPECT_EQ(l.icon_size_, 5 * c.label_size);
    EXPECT_EQ(l.icon_min_height_, 5 * c.label_size);
    EXPECT_EQ(l.icon_font_size_, 4 * c.label_size);
    EXPECT_EQ(l.line_height_, fl_height(0, c.label_size));
    const int vsp = l.vertical_spacing_;
    // Products are cut at each step and the next one starts from the cut value. A line height of
    // 14 gives 22 (from 22.4), and the button area is then 22 × 3.5 = 77, not 78.
    EXPECT_EQ(vsp, static_cast<int>(l.line_height_ * 1.6));
    EXPECT_EQ(l.menu_bar_height_, static_cast<int>(l.line_height_ * 1.8));
    EXPECT_EQ(l.button_area_height_, static_cast<int>(vsp * 3.5));
    EXPECT_EQ(l.large_area_height_, vsp * 5);
    EXPECT_EQ(l.dialogue_height_, l.button_area_height_ + 10 * l.row_height_);
    // Widths are measured on n+2 zeros at the label size.
    EXPECT_EQ(l.text_width(0), zeros_width(2));
    // Two zeros of slack are included, so 12 means room for 10 characters, 17 for 15 and 62 for
    // 60.
    EXPECT_EQ(l.label_width_, zeros_width(12));
    EXPECT_EQ(l.short_field_width_, l.label_width_);
    EXPECT_EQ(l.button_width_, zeros_width(17));
    EXPECT_EQ(l.width_25_, zeros_width(27));
    EXPECT_EQ(l.width_40_, zeros_width(42));
    EXPECT_EQ(l.width_50_, zeros_width(52));
    EXPECT_EQ(l.width_70_, zeros_width(72));
    EXPECT_EQ(l.main_window_width_, 3 * (l.width_40_ + vsp) + 2 * l.margin_);
    EXPECT_EQ(l.main_window_height_, Fl::h() * 2 / 3);
    EXPECT_EQ(l.choice_dialogue_min_width_, zeros_width(62) + 2 * l.margin_);
    EXPECT_EQ(l.dialogue_width_, zeros_width(102) + 2 * l.margin_);
    EXPECT_EQ(l.wide_dialogue_width_, zeros_width(162) + 2 * l.margin_);
  }
}

TEST_F(Look_and_feel_test, LargerScaleGivesWiderPresets) {
  // Local records are enough here, since their widths are compared with each other and not with
  // zeros_width().
  const Look_and_feel normal = made(1.0, 1.0);
  const Look_and_feel large = made(1.5, 1.0);
  EXPECT_GT(large.width_40_, normal.width_40_);
  EXPECT_GT(large.line_height_, normal.line_height_);
  EXPECT_GT(normal.width_40_, normal.width_25_);
}

TEST_F(Look_and_feel_test, FixedFieldsAndColours) {
  const Look_and_feel l = made(1.0, 1.0);
  EXPECT_EQ(l.font_, 0);
  EXPECT_EQ(l.font_size_, 12);
  EXPECT_EQ(l.icon_resource_, 100);
  EXPECT_EQ(l.icon_font_, FL_TIMES_BOLD);
  EXPECT_EQ(l.print_line_width_, 132);
  EXPECT_EQ(l.amount_column_, 13);
  EXPECT_EQ(l.text_column_, -25);
  EXPECT_EQ(l.column_header_box_, FL_ENGRAVED_BOX);
  EXPECT_EQ(l.cursor_cell_box_, FL_BORDER_BOX);
  EXPECT_EQ(l.cell_box_, FL_FLAT_BOX);
  const Rgb black{0, 0, 0}, white{255, 255, 255}, blue{212, 227, 247};
  // The black, blue and white come from the arguments made() passes; the tinted error, cursor and
  // icon colours are fixed, as no argument supplies them.
  EXPECT_EQ(l.normal_colours_, (Colour_pair{black, white}));
  EXPECT_EQ(l.error_colours_, (Colour_pair{black, {255, 192, 192}}));
  EXPECT_EQ(l.inverse_colours_, (Colour_pair{white, black}));
  EXPECT_EQ(l.header_colours_, (Colour_pair{black, blue}));
  EXPECT_EQ(l.cursor_colours_, (Colour_pair{black, {250, 255, 100}}));
  EXPECT_EQ(l.error_icon_colours_, (Colour_pair{{255, 0, 0}, white}));
  EXPECT_EQ(l.information_icon_colours_, (Colour_pair{{98, 115, 154}, white}));
}

TEST_F(Look_and_feel_test, SetZoomRebuildsWholeRecord) {
  look_and_feel = made(1.5, 1.0);
  look_and_feel.set_zoom(1.5);
  EXPECT_EQ(look_and_feel.label_size_, 27);
  EXPECT_DOUBLE_EQ(look_and_feel.screen_scale_, 1.5);
  EXPECT_EQ(look_and_feel.width_40_, made(1.5, 1.5).width_40_);
  look_and_feel.set_zoom(1.0);
  // 12 × 1.5 = 18: a new zoom replaces the previous one instead of multiplying it, and the screen
  // scale of 1.5 is kept.
  EXPECT_EQ(look_and_feel.label_size_, 18);
}

TEST_F(Look_and_feel_test, SizeBeyondIntRefusedAndRecordKept) {
  look_and_feel = made(1.0, 1.0);
  // 12 × 1e9 is beyond a 32-bit int, so the narrowing throws. Label size and zoom must both still
  // be the old ones afterwards, so a refused zoom may not leave the record half changed.
  EXPECT_THROW(look_and_feel.set_zoom(1e9), gsl::narrowing_error);
  EXPECT_EQ(look_and_feel.label_size_, 12);
  EXPECT_DOUBLE_EQ(look_and_feel.zoom_, 1.0);
}

TEST_F(Look_and_feel_test, ToFlColor) {
  struct Case {
    const char* name;
    Rgb colour;
    unsigned expected;
  };
  // An Fl_Color has red, green and blue in its upper three bytes and a colour-table index in the
  // lowest. Black would pack to 0, which FLTK reads as the index of the foreground colour, so it
  // has to become FL_BLACK instead.
  const Case cases[] = {
      {"black is FL_BLACK", {0, 0, 0}, FL_BLACK},
      {"white", {255, 255, 255}, 0xFFFFFF00u},
      {"components in the upper three bytes", {1, 2, 3}, 0x01020300u},
      {"background", {212, 227, 247}, 0xD4E3F700u},
  };
  for (const auto& c : cases) EXPECT_EQ(to_fl_color(c.colour), c.expected) << c.name;
  EXPECT_THROW(to_fl_color({256, 0, 0}), gsl::narrowing_error);
  EXPECT_THROW(to_fl_color({0, -1, 0}), gsl::narrowing_error);
}

TEST_F(Look_and_feel_test, ScopedChangePutsRecordAndColoursBack) {
  install_start_up_look_and_feel(1.0);
  {
    // Must be constructed before the record is changed, since its destructor puts back what was in
    // force at this point.
    Scoped_look_and_feel_change keep;
    look_and_feel = Look_and_feel(0, 12, 1.0, 2.0, {0, 0, 0}, {10, 20, 30}, {255, 255, 255}, 100);
    hand_base_colours_to_fltk(look_and_feel);
    EXPECT_EQ(look_and_feel.label_size_, 24);
  }
  EXPECT_EQ(look_and_feel.label_size_, 12);
  EXPECT_EQ(look_and_feel.background_, (Rgb{212, 227, 247}));
  unsigned char r = 0, g = 0, b = 0;
  Fl::get_color(FL_BACKGROUND2_COLOR, r, g, b);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{255, 255, 255}));
}

TEST_F(Look_and_feel_test, DrawnWindowShowsBaseColours) {
  install_start_up_look_and_feel(1.0);
  Window window(200, 100, "Farver");
  // Covers x 100 to 189 and y 10 to 89, which the sampled points rely on: x 20 lies to its left,
  // 140 inside it and 100 on its left edge.
  add_widget<White_label>(100, 10, 90, 80, "");
  window.end();
  gui_test::show_and_draw(window);
  const gui_test::Pixels p = gui_test::read_pixels(window);
  const Rgb background = p.at(20, 50);
  EXPECT_NEAR(background.red, 212, 2);
  EXPECT_NEAR(background.green, 227, 2);
  EXPECT_NEAR(background.blue, 247, 2);
  EXPECT_EQ(p.at(140, 50), (Rgb{255, 255, 255}));  // inside the white label
  EXPECT_EQ(p.at(100, 50), (Rgb{0, 0, 0}));        // its border
}

TEST(Look_and_feel_death_test, FontSizeMustBePositive) {
  // This is a plain TEST without the fixture, so it has to start the GUI itself.
  gui_test::initialise_gui();
  // The second argument, the base font size, may not be 0, whereas a zoom of 0 is accepted and
  // merely gives a label size of 0.
  EXPECT_EXIT(made(1.0, 1.0) = Look_and_feel(0, 0, 1.0, 1.0, {}, {}, {}, 100), ::testing::ExitedWithCode(1),
              "Fejl detekteret i Look_and_feel: indgangsbetingelse ikke opfyldt:\nfont_size_ > 0");
}

}  // namespace
}  // namespace sarnik
