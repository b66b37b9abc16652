/*
 * Builds small FLTK windows with the toolkit's creators and compares where the widgets land, what
 * labels they carry and how they answer keys, clicks and resizing. New widgets join FLTK's current
 * group, so a test opens a window or group, fills it and calls end() before it shows or resizes
 * the window. Expected positions are mostly worked out from the shared look_and_feel object, so
 * they follow its margins and spacings. Tests that need real events show the window first, then
 * send keys and clicks through gui_test and read counters raised by the callbacks. The closing
 * death test covers creators called without a current group or a Place.
 */
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Input.H>

#include <algorithm>
#include <sstream>

#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

class Widgets_test : public gui_test::Gui_test {};

TEST_F(Widgets_test, AddWidgetGivesLookAndFeelLabelStyle) {
  // The expected label size of 18 is the size 12 times the factor 1.5. The global has to be
  // replaced before add_widget runs, because the style is given to the box when it is created.
  look_and_feel = Look_and_feel(0, 12, 1.5, 1.0, {10, 20, 30}, {212, 227, 247}, {255, 255, 255}, 100);
  Window window(300, 200, "Stil");
  auto* box = add_widget<Fl_Box>(10, 10, 50, 20, "x");
  window.end();
  EXPECT_EQ(box->parent(), &window);
  EXPECT_EQ(box->labelfont(), 0);
  EXPECT_EQ(box->labelsize(), 18);
  EXPECT_EQ(box->labelcolor(), to_fl_color({10, 20, 30}));
}

TEST_F(Widgets_test, PlaceStartsInsideMarginsAndFactoryAdvances) {
  Fl_Group outer(0, 0, 500, 400);
  // The constructor of outer made it the current group, so this group becomes its child. Being
  // declared later it is also destroyed first, and so leaves its parent before outer deletes the
  // children it still has. FLTK measures both from the window's corner, hence the 40 and 60 in the
  // expected positions.
  Fl_Group group(40, 60, 300, 200);
  Place p;
  EXPECT_EQ(p.x0, 40 + look_and_feel.margin_);
  EXPECT_EQ(p.y0, 60);  // vertical_margin_ is 0
  EXPECT_EQ(p.dx, look_and_feel.spacing_);
  EXPECT_EQ(p.dy, look_and_feel.vertical_spacing_);
  auto* first = Widget_factory::create<Fl_Box>(&p, 100, 20);
  auto* second = Widget_factory::create<Fl_Box>(&p, 50, 20);
  EXPECT_EQ(first->x(), 40 + look_and_feel.margin_);
  EXPECT_EQ(second->x(), first->x() + 100 + look_and_feel.spacing_);
  EXPECT_EQ(p.x, second->x() + 50 + look_and_feel.spacing_);
  EXPECT_EQ(second->parent(), &group);
  // A new row goes back to x0 and moves y down by the vertical spacing; the heights of the widgets
  // already placed do not enter into it.
  p.new_row();
  EXPECT_EQ(p.x, p.x0);
  EXPECT_EQ(p.y, 60 + look_and_feel.vertical_spacing_);
  group.end();
  outer.end();
}

TEST_F(Widgets_test, PlaceInAWindowStartsAtItsOwnCorner) {
  Window window(300, 200, "Hjørne");
  Place p;
  // Children of a window are positioned relative to the window itself, so x0 is the bare margin,
  // with no offset such as the 40 in the test above.
  EXPECT_EQ(p.x0, look_and_feel.margin_);
  EXPECT_EQ(p.y0, 0);
  window.end();
}

TEST_F(Widgets_test, PlaceTextForm) {
  Place p(10, 0, 8, 20);
  // Moving x away from x0 shows that the text gives the start of the row and the current position
  // separately. The steps 8 and 20 do not appear in it.
  p.x = 130;
  std::ostringstream os;
  os << p;
  EXPECT_EQ(os.str(), "(x0,y0): (10,0), (x,y): (130,0)");
}

TEST_F(Widgets_test, CornerBoxKeepsChildrenSizeOnResize) {
  Window window(300, 200, "Hjørne");
  auto* box = add_widget<Fl_Box>(10, 10, 100, 30, "fast");
  // Must come before window.end(), since the box is added to the current group. As the window's
  // resizable it takes up the growth from 300x200 to 600x400, and widgets to the left of and above
  // it keep their place and size.
  add_resizable_corner_box();
  window.end();
  window.size(600, 400);
  EXPECT_EQ(box->x(), 10);
  EXPECT_EQ(box->w(), 100);
  EXPECT_EQ(box->h(), 30);
  ASSERT_NE(window.resizable(), nullptr);
  EXPECT_FALSE(window.resizable()->visible());
}

TEST_F(Widgets_test, LabelWithEmptyTextHasNoLabel) {
  Window window(300, 200, "Etiket");
  auto* empty = add_widget<Label>(0, 0, 10, 10, "");
  auto* text = add_widget<Label>(0, 0, 10, 10, "Tekst");
  window.end();
  EXPECT_EQ(empty->label(), nullptr);
  EXPECT_STREQ(text->label(), "Tekst");
  // Without FL_ALIGN_INSIDE, FLTK would draw a left-aligned label outside the widget's box.
  EXPECT_EQ(text->align(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
}

// A window with a row of buttons whose presses are counted.
struct Button_window {
  // The callbacks capture this, so a Button_window must stay where it was built; a copy's buttons
  // would still count in the original.
  Button_window() : window(400, 200, "Knapper") {
    plain = add_widget<Button>(10, 10, 80, 30, "Plain", [this] { ++plain_pressed; });
    enter = add_widget<Return_button>(100, 10, 80, 30, "Gem (Enter)", [this] { ++enter_pressed; });
    cancel = add_widget<Cancel_button>(190, 10, 80, 30, "Fortryd (Esc)", [this] { ++cancel_pressed; });
    print = add_widget<Print_button>(280, 10, 80, 30, [this] { ++print_pressed; });
    ok = add_widget<OK_button>(10, 50, 80, 30, &ok_call);
    // The cast makes the null a pointer to a Callback, the same form as the OK button's &ok_call
    // but with nothing behind it.
    no_callback = add_widget<Button>(100, 50, 80, 30, "Ingen", static_cast<const Callback*>(nullptr));
    window.end();
  }
  Window window;
  Button* plain;
  Button* enter;
  Button* cancel;
  Button* print;
  Button* ok;
  Button* no_callback;
  int plain_pressed = 0, enter_pressed = 0, cancel_pressed = 0, print_pressed = 0, ok_pressed = 0;
  // Default member initialisers run before the constructor's body, so this callable is already
  // filled when its address is given to the OK button.
  Callback ok_call = [this] { ++ok_pressed; };
};

TEST_F(Widgets_test, ButtonsAnswerTheirKeysAndClicks) {
  Button_window w;
  EXPECT_EQ(w.plain->shortcut(), 0);
  EXPECT_STREQ(w.ok->label(), "OK (Enter)");
  EXPECT_STREQ(w.print->label(), "Udskriv (ctrl+P)");
  EXPECT_EQ(w.print->shortcut(), FL_CTRL + 'p');
  gui_test::show_and_draw(w.window);

  gui_test::press_key(w.window, FL_Enter);
  EXPECT_EQ(w.enter_pressed + w.ok_pressed, 1);  // the first Return button in the window takes it
  gui_test::press_key(w.window, FL_Escape);
  EXPECT_EQ(w.cancel_pressed, 1);
  EXPECT_TRUE(w.window.shown());  // Esc went to the cancel button, not to the window
  gui_test::press_key(w.window, 'p', FL_CTRL);
  EXPECT_EQ(w.print_pressed, 1);
  // The same letter without Ctrl must leave the count at 1.
  gui_test::press_key(w.window, 'p');
  EXPECT_EQ(w.print_pressed, 1);

  gui_test::click(*w.plain);
  EXPECT_EQ(w.plain_pressed, 1);
  gui_test::click(*w.ok);
  // Enter may already have counted one press here, so after the click the count is 1 or 2,
  // depending on which Return button took the key.
  EXPECT_GE(w.ok_pressed, 1);
  gui_test::click(*w.no_callback);  // runs nothing, fails nothing
  EXPECT_EQ(w.plain_pressed, 1);
  w.window.hide();
}

TEST_F(Widgets_test, ActiveLabelRunsCallbackOnItsKey) {
  Window window(300, 100, "Aktiv");
  int pressed = 0;
  add_widget<Active_label>(10, 10, 200, 20, "F12: 'revisorindstilling' + kopiér alt", [&] { ++pressed; },
                           FL_F + 12);
  int never = 0;
  Callback by_address = [&] { ++never; };
  // Key 0 stands for no key: neither F11 nor F12 may run this callback, so never stays 0.
  add_widget<Active_label>(10, 40, 200, 20, "uden tast", &by_address, 0);
  window.end();
  gui_test::show_and_draw(window);
  gui_test::press_key(window, FL_F + 11);
  EXPECT_EQ(pressed, 0);
  gui_test::press_key(window, FL_F + 12);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(never, 0);
  window.hide();
}

TEST_F(Widgets_test, FlButtonRunsItsCallable) {
  Window window(300, 100, "Tjek");
  auto* check = add_widget<FLButton<Fl_Check_Button>>(10, 10, 100, 20, "Stående");
  auto* unlabelled = add_widget<FLButton<Fl_Check_Button>>(10, 40, 100, 20);
  window.end();
  EXPECT_STREQ(check->label(), "Stående");
  EXPECT_EQ(unlabelled->label(), nullptr);
  int toggled = 0;
  // Assigned after the button was built, so the click has to use what callback_ holds at that
  // moment, not something taken over at construction.
  check->callback_ = [&] { ++toggled; };
  gui_test::show_and_draw(window);
  gui_test::click(*check);
  EXPECT_EQ(toggled, 1);
  EXPECT_EQ(check->value(), 1);
  gui_test::click(*unlabelled);  // an empty callable does nothing
  window.hide();
}

// Three inputs in a Tab-wrapping group inside a window.
struct Tab_window {
  explicit Tab_window(bool with_inputs = true) : window(400, 200, "Tab") {
    group = add_widget<Tab_corrected_group>(0, 0, 400, 200);
    if (with_inputs) {
      // The inputs stand at y 10, 50 and 90, and FLTK's Tab order follows the order in which they
      // are added.
      for (int i = 0; i < 3; ++i) inputs[i] = add_widget<Fl_Input>(100, 10 + 40 * i, 200, 30);
    } else {
      add_widget<Fl_Box>(10, 10, 50, 20, "a");
      add_widget<Fl_Box>(10, 40, 50, 20, "b");
    }
    // Ending the group makes its parent, the window, current again, so the two are closed from the
    // inside out.
    group->end();
    window.end();
  }
  Window window;
  Tab_corrected_group* group;
  // Stays all null when the window is built without inputs, so the entries may be used only after
  // construction with with_inputs true.
  Fl_Input* inputs[3] = {};
};

TEST_F(Widgets_test, TabAndShiftTabWrapWithinGroup) {
  Tab_window w;
  gui_test::show_and_draw(w.window);
  struct Step {
    const char* name;
    int from;
    int state;
    int to;
  };
  // Each step gives the input that starts with the focus, the modifier held and the input that
  // must end with it: {2, 0, 0} presses plain Tab in the third input and expects the first.
  const Step steps[] = {
      {"Tab moves on", 0, 0, 1},
      {"Tab from the last wraps to the first", 2, 0, 0},
      {"Shift+Tab moves back", 2, FL_SHIFT, 1},
      {"Shift+Tab from the first wraps to the last", 0, FL_SHIFT, 2},
  };
  for (const auto& s : steps) {
    // Focus is set afresh for each step, so no step depends on where the one before it ended.
    w.inputs[s.from]->take_focus();
    ASSERT_EQ(Fl::focus(), w.inputs[s.from]) << s.name;
    EXPECT_EQ(gui_test::press_key(w.window, FL_Tab, s.state), 1) << s.name;
    EXPECT_EQ(Fl::focus(), w.inputs[s.to]) << s.name;
  }
  w.window.hide();
}

TEST_F(Widgets_test, PlainGroupDoesNotWrap) {
  // The fault the wrapping group mends: FLTK's own group hands Tab at its end
  // to the parent, which has nothing else to give it to.
  Window window(400, 200, "Tab");
  auto* group = add_widget<Fl_Group>(0, 0, 400, 200);
  Fl_Input* inputs[2];
  for (int i = 0; i < 2; ++i) inputs[i] = add_widget<Fl_Input>(100, 10 + 40 * i, 200, 30);
  group->end();
  window.end();
  gui_test::show_and_draw(window);
  inputs[1]->take_focus();
  gui_test::press_key(window, FL_Tab);
  EXPECT_EQ(Fl::focus(), inputs[1]);
  window.hide();
}

TEST_F(Widgets_test, TabIsNotConsumedWhenNoChildTakesFocus) {
  Tab_window w(false);
  // The group's handle() is called directly, without FLTK's event dispatch, so the key and
  // modifier state it reads are set by hand.
  Fl::e_keysym = FL_Tab;
  Fl::e_state = 0;
  EXPECT_EQ(w.group->handle(FL_KEYDOWN), 0);
  Tab_corrected_group* empty = nullptr;
  {
    Window window(100, 100, "tom");
    // The window owns this group and deletes it when the block ends, so the pointer must not be
    // used after that.
    empty = add_widget<Tab_corrected_group>(0, 0, 100, 100);
    empty->end();
    window.end();
    EXPECT_EQ(empty->handle(FL_KEYDOWN), 0);
  }
}

// A view takes the size of the main window's client area it is built in, so
// it is laid out at the width it is shown at; alone in a window, it takes
// the main window's usual size, no wider than the screen takes.
TEST_F(Widgets_test, PanelTakesItsSizeAndHasWorkArea) {
  // The 50 extra pixels keep the client area apart from the usual size: it is 50 wider and, after
  // the 30 taken off at the top, 20 higher. A panel that fell back on the usual size would fail
  // here.
  Window window(look_and_feel.main_window_width_ + 50, look_and_feel.main_window_height_ + 50, "Hoved");
  Fl_Group client(0, 30, window.w(), window.h() - 30);
  Panel panel;
  panel.end();
  client.end();
  window.end();
  EXPECT_EQ(panel.x(), 0);
  EXPECT_EQ(panel.y(), 30);
  EXPECT_EQ(panel.w(), client.w());
  EXPECT_EQ(panel.h(), client.h());
  EXPECT_EQ(panel.work_area.x, look_and_feel.margin_);
  EXPECT_EQ(panel.work_area.y, 30);
  EXPECT_EQ(panel.work_area.w, panel.w() - 2 * look_and_feel.margin_);
  EXPECT_EQ(panel.work_area.h, panel.h());
  EXPECT_EQ(panel.parent(), &client);
  panel.print();  // the base prints nothing

  Window alone(100, 100, "Alene");
  Panel own;
  own.end();
  alone.end();
  EXPECT_EQ(own.x(), 0);
  EXPECT_EQ(own.y(), 0);
  // The window is 100x100, yet the panel does not take that size. Its width is limited to the room
  // on the screen, its height is not.
  EXPECT_EQ(own.w(), std::min(look_and_feel.main_window_width_, window_room().w));
  EXPECT_EQ(own.h(), look_and_feel.main_window_height_);
}

TEST_F(Widgets_test, WindowTitleFromStream) {
  Window window(200, 100, "før");
  auto* box = add_widget<Fl_Box>(0, 0, 10, 10);
  window.end();
  std::ostringstream os;
  os << "Konto " << 1010 << " - Kasse";
  set_window_title_from_stream(box, os);
  EXPECT_STREQ(window.label(), "Konto 1010 - Kasse");
}

TEST_F(Widgets_test, MoneyTextUnsigned) {
  struct Case {
    const char* name;
    Money amount;
    const char* text;
  };
  // A missing amount and zero are different cases: Money() gives an empty text, Money(0) gives
  // "0,00".
  const Case cases[] = {
      {"negative shows no sign", Money("-1234,50"), "1.234,50"},
      {"positive", Money("1234,50"), "1.234,50"},
      {"zero", Money(0), "0,00"},
      {"missing amount", Money(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(money_text_unsigned(c.amount), c.text) << c.name;
}

// A row of controls under a view's table that reaches past the right edge
// (a narrow screen, a large text) wraps: a widget that would pass the edge
// starts a new row at the row's start and those after it follow; a label
// whose text fits is cut at the edge instead; the area grows upward by the
// rows added and the table above gives them up.
TEST_F(Widgets_test, RowsUnderATableWrapAtTheRightEdge) {
  const int gap = std::max(look_and_feel.vertical_spacing_ - look_and_feel.widget_height_, 0);
  Window window(400, 300, "Rækker");
  auto* above = new Fl_Box(0, 0, 400, 200);
  auto* area = new Button_group(0, 200, 400, 100);
  Fl_Widget* a = new Fl_Button(10, 205, 100, 25, "a");
  Fl_Widget* b = new Fl_Button(120, 205, 100, 25, "b");
  Fl_Widget* c = new Fl_Button(230, 205, 100, 25, "c");
  Fl_Widget* d = new Fl_Button(340, 205, 50, 25, "d");
  Fl_Widget* short_label = new Fl_Box(10, 240, 150, 25, "kort");
  Fl_Widget* wide_label = new Fl_Box(170, 240, 200, 25, "ok");
  area->end();
  window.end();
  // With the edge at 250, a ends at 110 and b at 220, but c would end at 330 and so starts a new
  // row at x 10. d keeps its distance of 10 from c and lands at 120. The label at 170 is cut to
  // 250 - 170 = 80.
  wrap_rows_under(*area, *above, 250);

  const int added = 25 + gap;
  EXPECT_EQ(above->h(), 200 - added);
  EXPECT_EQ(area->y(), 200 - added);
  EXPECT_EQ(area->h(), 100 + added);
  // The area moves up by added, and what lies below the first row is pushed down by the same
  // amount. So a and b rise, while c ends at y 205 and the labels stay at 240.
  const struct {
    const char* name;
    Fl_Widget* widget;
    int x, y, w;
  } expected[] = {
      {"a", a, 10, 205 - added, 100},           {"b", b, 120, 205 - added, 100},
      {"c wraps", c, 10, 205, 100},             {"d follows c", d, 120, 205, 50},
      {"kort", short_label, 10, 240, 150},      {"ok is cut, not moved", wide_label, 170, 240, 80},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.widget->x(), e.x);
    EXPECT_EQ(e.widget->y(), e.y);
    EXPECT_EQ(e.widget->w(), e.w);
  }
  // Rows that fit stay as they are.
  EXPECT_EQ(wrap_rows(*area, 400), 0);
  // The wider edge would have room for c beside b again, but a wrap already made is not undone.
  EXPECT_EQ(c->y(), 205);
}

// Rows wrapped below the area's old bottom edge stay in the area, none is
// stretched, and they stay so when the window grows: the area's resizable
// corner box moves to its new corner.
TEST_F(Widgets_test, WrappedRowsStayInTheirAreaWhenTheWindowGrows) {
  Window window(400, 300, "Rækker");
  auto* above = new Fl_Box(0, 0, 400, 200);
  auto* area = new Button_group(0, 200, 400, 100);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) new Fl_Button(10 + 110 * column, 205 + 30 * row, 100, 25);
  area->end();
  window.resizable(above);
  window.end();
  // The third column reaches from 230 to 330, past the edge at 250, so each of the three rows
  // wraps and the nine buttons end up in six rows.
  wrap_rows_under(*area, *above, 250);
  const auto all_inside = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(above->y() + above->h(), area->y());
    EXPECT_EQ(area->y() + area->h(), window.h());
    int buttons = 0;
    for (int i = 0; i < area->children(); ++i) {
      const Fl_Widget* child = area->child(i);
      // The corner box is a child too, but it sits just beyond the area's lower right corner, so
      // it is checked on its own and left out of the button count.
      if (child == area->resizable()) {
        EXPECT_EQ(child->x(), area->x() + area->w());
        EXPECT_EQ(child->y(), area->y() + area->h());
        continue;
      }
      ++buttons;
      EXPECT_GE(child->y(), area->y()) << i;
      EXPECT_LE(child->y() + child->h(), area->y() + area->h()) << i;
      EXPECT_EQ(child->h(), 25) << i;
    }
    EXPECT_EQ(buttons, 9);
  };
  all_inside("wrapped");
  // The window grows by 150 in height alone. Its resizable, above, should take all of it, so the
  // area moves down with its height and its buttons unchanged.
  window.size(400, 450);
  all_inside("the window taller");
}

TEST(Widgets_death_test, CreatorsNeedGroupAndPlace) {
  gui_test::initialise_gui();
  // With no current group, the three checks that follow must each stop the process with status 1.
  // EXPECT_EXIT runs the statement in a child process, so the test itself goes on.
  Fl_Group::current(nullptr);
  EXPECT_EXIT(add_widget<Fl_Box>(0, 0, 10, 10), ::testing::ExitedWithCode(1),
              "Fejl detekteret i add_widget: indgangsbetingelse ikke opfyldt:\nFl_Group::current\\(\\) != "
              "nullptr");
  EXPECT_EXIT(Place(), ::testing::ExitedWithCode(1), "Fl_Group::current\\(\\) != nullptr");
  EXPECT_EXIT(add_resizable_corner_box(), ::testing::ExitedWithCode(1), "Fl_Group::current\\(\\) != nullptr");
  // A current group exists from here on, which leaves the null Place as the one unmet condition in
  // the next check.
  Fl_Group group(0, 0, 10, 10);
  EXPECT_EXIT(Widget_factory::create<Fl_Box>(nullptr, 10, 10), ::testing::ExitedWithCode(1),
              "Fejl detekteret i create: indgangsbetingelse ikke opfyldt:\np != nullptr");
  group.end();
}

}  // namespace
}  // namespace sarnik
