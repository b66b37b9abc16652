/*
 * Checks the message and question dialogues in two ways. Layout tests build a dialogue directly
 * through make() and compare its parts with measure_text() and the sizes in the global
 * look_and_feel, so they hold for whatever font is in use. Behaviour tests call the functions that
 * show a dialogue and return once it is closed; a Modal_driver must therefore have its script
 * before the call, and afterwards tells what it saw. Tests that look at pixels, focus or wrapped
 * lines draw the dialogue first, as these are not settled before that.
 */
#include "kolvaro_gui/gui_test_kit.hpp"

#include <algorithm>
#include <stdexcept>

#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

class Choice_dialogue_test : public gui_test::Gui_test {};

// Exposes the parts a test checks.
class Open_choice_dialogue : public Choice_dialogue {
 public:
  using Choice_dialogue::Choice_dialogue;
  // A dialogue has either this display or the label from text(), and the other is null. Tests use
  // that to tell which one the text went to.
  Fl_Text_Display* display() const { return display_; }
  Label* icon() const { return icon_label_; }
  Label* text() const { return text_label_; }
  // Button 1 is the rightmost. A button whose label was empty is null, and any n other than 1 and
  // 2 gives the third.
  Button* button(int n) const { return n == 1 ? button1_ : n == 2 ? button2_ : button3_; }
};

// The dialogue is returned as a temporary and so built directly in the caller's variable, which
// matters because FLTK widgets cannot be copied. The choice pointer is null here, as these tests
// look at the dialogue and not at the answer.
Open_choice_dialogue make(const std::string& title, const std::string& text, const std::string& b1 = "OK",
                          const std::string& b2 = "", const std::string& b3 = "", const std::string& icon = "i") {
  return Open_choice_dialogue(title, text, b1, b2, b3, nullptr, icon, look_and_feel.information_icon_colours_,
                              -1.0);
}

// Every line ends with a break, the last one too. lines(13, wide) + wide is therefore 14 lines,
// with no break at the end.
std::string lines(int count, const std::string& line = "linje") {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\n";
  return text;
}

TEST_F(Choice_dialogue_test, MeasureText) {
  const Look_and_feel& l = look_and_feel;
  // The least width measure_text() gives: an empty text has this width but no height.
  const int four_zeros = l.text_width(2);
  EXPECT_EQ(measure_text(""), std::make_pair(four_zeros, 0));
  EXPECT_EQ(measure_text("a\nb").second, 2 * l.line_height_);
  EXPECT_EQ(measure_text("a\nb\n").second, 2 * l.line_height_);  // a final break starts no line
  // An empty line between two others counts in full, unlike a final break.
  EXPECT_EQ(measure_text("a\n\nb").second, 3 * l.line_height_);
  EXPECT_GT(measure_text("mmmm").first, measure_text("ii").first);
  EXPECT_EQ(measure_text("kort\nmeget længere linje").first, measure_text("meget længere linje").first);
}

TEST_F(Choice_dialogue_test, TextGoesToLabelOrScrollingDisplay) {
  const std::string wide(57, 'm');
  struct Case {
    const char* name;
    std::string text;
    bool scrolling;
  };
  // The limits are 14 lines and about 57 m. One m more still fits the label, while 114 m without a
  // blank is one word that cannot be wrapped, so it goes to the display although it is a single
  // line.
  const Case cases[] = {
      {"one line", "Hej", false},
      {"14 lines at most 57 m wide", lines(13, wide) + wide, false},
      {"15 lines", lines(14, wide) + wide, true},
      {"a line a little wider than 57 m, in the box's room", wide + "m", false},
      {"a word much wider than 57 m", wide + wide, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make("Titel", c.text);
    EXPECT_EQ(d.display() != nullptr, c.scrolling);
    EXPECT_EQ(d.text() != nullptr, !c.scrolling);
    if (c.scrolling) {
      // One wide line followed by 14 breaks measures as 14 lines, because the last break starts
      // none. This is the size of the display whatever the length of its text.
      const auto reference = measure_text(wide + std::string(14, '\n'));
      EXPECT_EQ(d.display()->w(), reference.first);
      EXPECT_EQ(d.display()->h(), reference.second);
      // Fl_Text_Buffer::text() returns a copy that the caller must free.
      char* shown = d.display()->buffer()->text();
      EXPECT_EQ(std::string(shown), c.text);  // nothing is cut
      free(shown);
    } else {
      EXPECT_STREQ(d.text()->label(), c.text.c_str());
    }
  }
}

TEST_F(Choice_dialogue_test, Sizing) {
  const Look_and_feel& l = look_and_feel;
  auto short_one = make("T", "Hej");
  EXPECT_EQ(short_one.w(), l.choice_dialogue_min_width_);
  // A long title widens the dialogue, as far as the screen goes.
  const std::string long_title(60, 'W');
  // Guards the next check: if the title did not fit the screen, the width would be cut to the
  // screen and the sum below would not apply.
  ASSERT_LE(measure_text(long_title).first + 2 * l.margin_, 1024) << "fits every screen the program supports";
  auto long_title_one = make(long_title, "Hej");
  EXPECT_EQ(long_title_one.w(), measure_text(long_title).first + 2 * l.margin_);
  // A framed window no wider than the screen takes.
  const std::string too_long(300, 'W');
  // The title must be wider than the screen, or the limit would not come into play.
  ASSERT_GT(measure_text(too_long).first, screen_work_area().w);
  EXPECT_EQ(make(too_long, "Hej").w(), window_room().w);
  // Height: text block (at least the icon's), buttons, one row pitch.
  auto without_icon = make("T", lines(6), "OK", "", "", "");
  const int vsp = l.vertical_spacing_;
  EXPECT_EQ(without_icon.h(), 6 * l.line_height_ + 3 * vsp + l.widget_height_ + vsp);
  EXPECT_EQ(without_icon.icon(), nullptr);
  EXPECT_EQ(without_icon.text()->x(), l.margin_);
  auto with_icon = make("T", "Hej");
  EXPECT_EQ(with_icon.h(), l.icon_min_height_ + 2 * vsp + l.widget_height_ + vsp);
  // With an icon the text starts after the margin, the icon and one spacing; without one it starts
  // at the margin.
  EXPECT_EQ(with_icon.text()->x(), l.margin_ + l.spacing_ + l.icon_size_);
}

TEST_F(Choice_dialogue_test, ButtonsRightAlignedInOrderThreeTwoOne) {
  const Look_and_feel& l = look_and_feel;
  auto d = make("T", "Spørgsmål", "Nej, fortryd (Esc)", "Ja", "Måske");
  Button* b1 = d.button(1);
  Button* b2 = d.button(2);
  Button* b3 = d.button(3);
  ASSERT_TRUE(b1 && b2 && b3);
  EXPECT_LT(b3->x(), b2->x());
  EXPECT_LT(b2->x(), b1->x());
  // Positions are reckoned from the right edge of the work area, so button 1 keeps its place
  // however many buttons stand to its left. The dialogue with a single button below checks the
  // same sum.
  EXPECT_EQ(b1->x() + b1->w(), d.work_area.x + d.work_area.w - l.spacing_);
  EXPECT_EQ(b2->x() + b2->w() + l.spacing_, b1->x());
  EXPECT_EQ(b1->w(), measure_text("Nej, fortryd (Esc)").first);
  // FLTK matches this shortcut to Enter, which makes button 1 the default answer.
  EXPECT_EQ(b1->shortcut(), '\r');
  gui_test::show_and_draw(d);
  EXPECT_EQ(Fl::focus(), b1);
  d.hide();
  auto single = make("T", "Besked", "OK");
  EXPECT_EQ(single.button(2), nullptr);
  EXPECT_EQ(single.button(1)->x() + single.button(1)->w(), single.work_area.x + single.work_area.w - l.spacing_);
}

TEST_F(Choice_dialogue_test, MessagesHaveTheirIconsAndButtons) {
  struct Case {
    const char* name;
    std::function<void()> show;
    const char* title;
    const char* icon;
    const char* button;
    const char* text;
  };
  // An exception is shown with its what() as the text. The errors close with "Luk" and the
  // information messages with "OK", which is also the button the driver has to press.
  const Case cases[] = {
      {"information", [] { show_information_message("Info", "Alt gik godt", -1.0); }, "Info", "i", "OK",
       "Alt gik godt"},
      {"product title", [] { show_information_with_product_title("Hej", -1.0); }, "Kolvaro", "i", "OK", "Hej"},
      {"error", [] { show_error_message("Fejl", "Alt gik galt", -1.0); }, "Fejl", "!", "Luk", "Alt gik galt"},
      {"error with product title", [] { show_error_with_product_title("Øv"); }, "Kolvaro", "!", "Luk", "Øv"},
      {"exception", [] { show_exception_message("Undtagelse", std::runtime_error("Disken er fuld")); },
       "Undtagelse", "!", "Luk", "Disken er fuld"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gui_test::Modal_driver driver;
    driver.press(c.button);
    c.show();
    // The test must stop here on failure, since front() on an empty list of seen dialogues is
    // undefined.
    ASSERT_TRUE(driver.finished());
    const auto& seen = driver.seen().front();
    EXPECT_EQ(seen.title, c.title);
    // The icon's character comes first and the message second, and the size must be right before
    // either is indexed.
    ASSERT_EQ(seen.texts.size(), 2u);
    EXPECT_EQ(seen.texts[0], c.icon);
    EXPECT_EQ(seen.texts[1], c.text);
    EXPECT_EQ(seen.buttons, std::vector<std::string>{c.button});
  }
}

TEST_F(Choice_dialogue_test, ErrorIconIsRedOnWhite) {
  auto d = Open_choice_dialogue("Fejl", "Alt gik galt", "Luk", "", "", nullptr, "!",
                                look_and_feel.error_icon_colours_, -1.0);
  gui_test::show_and_draw(d);
  const auto p = gui_test::read_pixels(d);
  const Label& icon = *d.icon();
  int red = 0, white = 0;
  // The 3 pixels left out on each side keep the label's edge out of the count.
  for (int y = icon.y() + 3; y < icon.y() + icon.h() - 3; ++y)
    for (int x = icon.x() + 3; x < icon.x() + icon.w() - 3; ++x) {
      const Rgb c = p.at(x, y);
      // Adds 1 for an exact match. Smoothed pixels at the edge of the sign are neither pure red
      // nor pure white and count for nothing.
      red += c == Rgb{255, 0, 0};
      white += c == Rgb{255, 255, 255};
    }
  EXPECT_GT(red, 20);    // the "!" in red
  EXPECT_GT(white, red); // on white
  d.hide();
}

// A message shows its text as written: an '@' starts no FLTK symbol, so
// what follows it is drawn too and the ink of the last line reaches as far
// right as the whole line's width.
TEST_F(Choice_dialogue_test, TextIsShownAsWritten) {
  const std::string cases[] = {
      "\"fil*navn.pdf\"\ner ikke et anvendeligt filnavn\nkun disse specialtegn samt mellemrum kan anvendes:\n"
      "!#$%&'()+,-.;=@[]_`{}",
      "Svar til bruger@example.dk er sendt",
      "@ først, @@ dobbelt og @ til sidst @",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    auto d = make("Problematisk filnavn", text, "Luk", "", "", "!");
    ASSERT_NE(d.text(), nullptr);
    EXPECT_STREQ(d.text()->label(), text.c_str());
    gui_test::show_and_draw(d);
    const gui_test::Pixels p = gui_test::read_pixels(d);
    // The part after the last break, or the whole text when it has none.
    const std::string last_line = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    const Label& label = *d.text();
    // The block of lines is centred in the label, so half the spare height lies above it. The
    // first text has 4 lines, and its last one starts 3 line heights below the top of the block.
    const int top = label.y() + (label.h() - lines * look_and_feel.line_height_) / 2 +
                    (lines - 1) * look_and_feel.line_height_;
    int rightmost = -1;
    for (int y = top; y < top + look_and_feel.line_height_; ++y)
      for (int x = label.x(); x < label.x() + label.w(); ++x) {
        const Rgb c = p.at(x, y);
        // Of a possible 765 only dark pixels pass, so background and pale smoothing are not taken
        // for ink. With no ink in the line, rightmost stays -1 and the check below fails.
        if (c.red + c.green + c.blue < 300) rightmost = std::max(rightmost, x);
      }
    // fl_width() measures in the font set last, so the label's own font must be set first.
    fl_font(look_and_feel.font_, look_and_feel.label_size_);
    const int line_end = label.x() + 3 + static_cast<int>(fl_width(last_line.c_str()));
    // Had an '@' started a symbol, the text after it would be missing and the ink would stop well
    // short. The 5 pixels allow for a last character whose ink ends before its full width.
    EXPECT_GE(rightmost, line_end - 5) << "the end of the line is not drawn";
    EXPECT_LE(rightmost, line_end + 1);
    d.hide();
  }
}

// A long message wraps at its blanks inside a box no wider than the screen;
// one too tall for the box, or with a word longer than a line, goes into a
// display that wraps it too and scrolls vertically, never sideways. A large
// text size makes the reference block wider than the screen.
TEST_F(Choice_dialogue_test, LongTextsWrapWithinTheScreen) {
  // set_zoom() changes the look_and_feel that all tests share. The guard is declared before the
  // dialogues and so outlives them.
  const Scoped_look_and_feel_change keep;
  look_and_feel.set_zoom(2.5);
  const Work_area screen = screen_work_area();
  std::string sentence;
  for (int i = 0; i < 8; ++i) sentence += "Bilagsfilen kunne ikke kopieres til den valgte mappe. ";
  sentence.pop_back();

  auto wrapped = make("Kolvaro", sentence);
  EXPECT_LE(wrapped.w(), screen.w);
  ASSERT_NE(wrapped.text(), nullptr) << "a text that wraps into a few lines stays in a label";
  // More than one line high although the text has no break, so it was wrapped at its blanks.
  EXPECT_GT(wrapped.text()->h(), look_and_feel.line_height_);
  EXPECT_LE(wrapped.text()->x() + wrapped.text()->w(), wrapped.w());
  gui_test::show_and_draw(wrapped);
  wrapped.hide();

  std::string very_long;
  for (int i = 0; i < 40; ++i) very_long += sentence + "\n";
  // 150 letters without a blank cannot be wrapped between words, so this short text needs the
  // display for its width, as very_long does for its height.
  const std::string path = "/home/bruger/" + std::string(150, 'a') + ".pdf";
  for (const std::string& text : {very_long, path}) {
    auto d = make("Kolvaro", text);
    EXPECT_LE(d.w(), screen.w);
    ASSERT_NE(d.display(), nullptr);
    EXPECT_LE(d.display()->x() + d.display()->w(), d.w());
    gui_test::show_and_draw(d);
    // The end of the first line is drawn inside the display: the line wraps.
    const int first_line_end = static_cast<int>(std::min(text.find('\n'), text.size())) - 1;
    int x = 0;
    int y = 0;
    // position_to_xy() returns 0 for a position that is not on show, and relies on the lines laid
    // out when the dialogue was drawn. The path has no break, so there the position is its last
    // character.
    EXPECT_NE(d.display()->position_to_xy(first_line_end, &x, &y), 0) << "the first line runs out of sight";
    EXPECT_LT(x, d.display()->x() + d.display()->w());
    d.hide();
  }
}

// The answer is the number of the button, and 0 when the dialogue closes without one.
TEST_F(Choice_dialogue_test, AskQuestionAnswers) {
  struct Case {
    const char* name;
    std::function<void(gui_test::Modal_driver&)> script;
    int answer;
  };
  const Case cases[] = {
      {"Enter presses button 1", [](auto& d) { d.key(FL_Enter); }, 1},
      {"Esc closes without a button", [](auto& d) { d.key(FL_Escape); }, 0},
      {"button 2 clicked", [](auto& d) { d.press("Sle&t"); }, 2},
      {"button 3 clicked", [](auto& d) { d.press("Vis"); }, 3},
      {"close button", [](auto& d) { d.close(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gui_test::Modal_driver driver;
    driver.expect_title("Kolvaro");
    c.script(driver);
    EXPECT_EQ(ask_question("Slet filen?", "Nej, fortryd (Esc)", "Sle&t", "Vis", -1.0), c.answer);
    EXPECT_TRUE(driver.finished());
    ASSERT_FALSE(driver.seen().empty());
    EXPECT_EQ(driver.seen().front().texts.front(), "?");
    // The labels are listed from button 3 to button 1, as they stand from left to right, and keep
    // the '&' that marks their shortcut letter.
    EXPECT_EQ(driver.seen().front().buttons, (std::vector<std::string>{"Vis", "Sle&t", "Nej, fortryd (Esc)"}));
  }
}

// A question that can throw work away keeps it for every key a user may
// press by habit: the keeping answer stands rightmost with the focus.
TEST_F(Choice_dialogue_test, AskBeforeDiscardingKeepsUnlessTheDiscardingButtonIsPressed) {
  struct Case {
    const char* name;
    std::function<void(gui_test::Modal_driver&)> script;
    bool discarded;
  };
  const Case cases[] = {
      {"Enter", [](auto& d) { d.key(FL_Enter); }, false},
      {"Space on the focused button", [](auto& d) { d.key(' '); }, false},
      {"Esc", [](auto& d) { d.key(FL_Escape); }, false},
      {"close button", [](auto& d) { d.close(); }, false},
      {"the keeping button", [](auto& d) { d.press("Tilbage (Esc)"); }, false},
      {"the discarding button", [](auto& d) { d.press("&Slet"); }, true},
      {"the discarding button's letter", [](auto& d) { d.key('s', FL_ALT); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gui_test::Modal_driver driver;
    std::string focused;
    // This step runs before the one under test, which closes the dialogue. The label is copied
    // into a string because the button no longer exists when it is compared.
    driver.dialogue("Kolvaro").then([&focused](Fl_Window&, const gui_test::Dialogue_snapshot&) {
      auto* button = dynamic_cast<Fl_Button*>(Fl::focus());
      // Stays empty when the focus is on something other than a button, so the comparison below
      // fails instead of reading a null pointer.
      focused = button != nullptr && button->label() != nullptr ? button->label() : "";
    }, "the focus");
    c.script(driver);
    EXPECT_EQ(ask_before_discarding("Arbejdet er ikke gemt!", "Tilbage (Esc)", "&Slet"), c.discarded);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(focused, "Tilbage (Esc)");
    ASSERT_FALSE(driver.seen().empty());
    EXPECT_EQ(driver.seen().front().buttons, (std::vector<std::string>{"&Slet", "Tilbage (Esc)"}));
  }
}

TEST_F(Choice_dialogue_test, TimeoutClosesWithChoiceZero) {
  gui_test::Modal_driver driver;
  // The driver presses nothing, so the 0.3 seconds given to ask_question() are what ends the
  // dialogue.
  driver.dialogue("Kolvaro").wait_until_closed();
  EXPECT_EQ(ask_question("Vent", "OK", "", "", 0.3), 0);
  EXPECT_TRUE(driver.finished());
  // A dialogue left modal would keep input from every window opened after it.
  EXPECT_EQ(Fl::modal(), nullptr);
}

TEST_F(Choice_dialogue_test, ChoiceIsZeroUntilChosen) {
  // Starts at a value that is no answer, so the 0 below must have been written by the constructor.
  int choice = 7;
  {
    Choice_dialogue d("T", "x", "OK", "", "", &choice, "", look_and_feel.information_icon_colours_, -1.0);
    EXPECT_EQ(choice, 0);
    d.choose(3);
  }
  // Read after the dialogue is gone: choose() wrote through the pointer, so the caller's variable
  // must live at least as long as the dialogue.
  EXPECT_EQ(choice, 3);
}

// A plain TEST has no Gui_test fixture, so the GUI is initialised by hand. "ab" has two code
// points and breaks the precondition, which ends the process with code 1; an empty icon is allowed
// and gives no icon label. The message is matched as a regular expression, hence the escaped
// brackets and bars.
TEST(Choice_dialogue_death_test, IconIsOneCodePoint) {
  gui_test::initialise_gui();
  EXPECT_EXIT(Choice_dialogue("T", "x", "OK", "", "", nullptr, "ab", look_and_feel.information_icon_colours_, -1.0),
              ::testing::ExitedWithCode(1),
              "Fejl detekteret i Choice_dialogue: indgangsbetingelse ikke opfyldt:\n"
              "iconchar_.empty\\(\\) \\|\\| utf_convert::ucs_length\\(iconchar_\\) == 1");
}

}  // namespace
}  // namespace sarnik
