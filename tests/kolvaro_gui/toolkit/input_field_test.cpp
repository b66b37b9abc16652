/*
 * Checks how the toolkit's input fields judge and rewrite text, clean it on the way in and out,
 * and tell their owner of a change. A field is an FLTK group around a text box, input_: the tests
 * go through set_text to get the field's cleaning, or write straight into input_ to stand for raw
 * typing. Focus and key events sent to a shown window lead to the owner's Callback, while set_text
 * and clear_text stay silent. A field can be built only while an FLTK group is current, so the
 * tests open a Window first and end it after the last field is made.
 */
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Input.H>

#include <functional>
#include <memory>
#include <string>

#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/vat_codes.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/vat_code_input_field.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

class Input_field_test : public gui_test::Gui_test {};

// Each code is stored under the same upper-case text it carries itself, so the rows typed in lower
// case ("i25", "æø") pass only if the field folds case before it looks the code up. "ÆØ" makes
// sure the folding goes beyond ASCII.
Vat_codes some_vat_codes() {
  Vat_codes codes;
  for (const char* code : {"I25", "U25", "ÆØ"}) {
    Vat_code spec;
    spec.code = code;
    spec.valid_from = Simple_date(2020, 1, 1);
    codes.specs_per_code[code].insert(spec);
  }
  return codes;
}

// Lets a table row name the field to build. The two VAT kinds build the same class and differ only
// in the set of codes it is given.
enum class Kind { any, date, money, voucher_or_invoice, voucher, invoice, quantity, vat, vat_without_codes };

// The field gets no owner, as these rows ask only about text. It joins the group that is current,
// so the caller needs an open Window. Kind::vat hands over the address of codes, not a copy, so
// codes has to outlive the field.
std::unique_ptr<any_input_field> make_field(Kind kind, const Vat_codes& codes) {
  switch (kind) {
    case Kind::any: return std::make_unique<any_input_field>(0, 0, 100, 20, nullptr);
    case Kind::date: return std::make_unique<date_input_field>(0, 0, 100, 20, nullptr);
    case Kind::money: return std::make_unique<money_input_field>(0, 0, 100, 20, nullptr);
    case Kind::voucher_or_invoice:
      return std::make_unique<transaction_or_invoice_number_input_field>(0, 0, 100, 20, nullptr);
    case Kind::voucher: return std::make_unique<transaction_number_input_field>(0, 0, 100, 20, nullptr);
    case Kind::invoice: return std::make_unique<invoice_number_input_field>(0, 0, 100, 20, nullptr);
    case Kind::quantity: return std::make_unique<quantity_input_field>(0, 0, 100, 20, nullptr);
    case Kind::vat: return std::make_unique<vat_code_input_field>(0, 0, 100, 20, nullptr, &codes);
    case Kind::vat_without_codes: {
      // Static because the field is given its address and is used after this function has
      // returned; a plain local would be gone by then.
      static const Vat_codes none;
      return std::make_unique<vat_code_input_field>(0, 0, 100, 20, nullptr, &none);
    }
  }
  // Every enumerator returns above, so this is reached only by a value outside the enumeration.
  return nullptr;
}

// Each field judges and rewrites a text: the stored form (normalize) is the
// text as typed, the canonical and shown forms the value's own text.
TEST_F(Input_field_test, ValidityAndTheThreeForms) {
  // One expected text, formatted, serves both format and display; normalize is expected to give
  // back text itself. A rejected text mostly comes back as typed, but a VAT code is still trimmed
  // and put in upper case: "x99" is unknown and yet shown as "X99".
  struct Case {
    const char* name;
    Kind kind;
    const char* text;
    bool valid;
    const char* formatted;
  };
  const Case cases[] = {
      {"free text accepts anything", Kind::any, "hvad som helst", true, "hvad som helst"},
      {"free text accepts empty", Kind::any, "", true, ""},
      {"date typed Danish way", Kind::date, "7/6 19", true, "2019-06-07"},
      {"date ISO", Kind::date, "2024-02-29", true, "2024-02-29"},
      {"date empty is not valid", Kind::date, "", false, ""},
      {"date rejected keeps text", Kind::date, "31/2 2024", false, "31/2 2024"},
      {"date nonsense keeps text", Kind::date, "igår", false, "igår"},
      {"amount Danish grouping", Kind::money, "1.234,56", true, "1.234,56"},
      {"amount one decimal", Kind::money, "1234,5", true, "1.234,50"},
      {"amount English grouping", Kind::money, "1,234.50", true, "1.234,50"},
      {"amount negative", Kind::money, "-12", true, "-12,00"},
      {"amount letters keep text", Kind::money, "abc", false, "abc"},
      // Only an amount whose shown form reads back is valid: up to 1e13 kroner.
      {"amount of 1e13 kroner", Kind::money, "10000000000000", true, "10.000.000.000.000,00"},
      {"amount above 1e13 kroner keeps text", Kind::money, "10000000000001", false, "10000000000001"},
      {"amount empty is not valid", Kind::money, "", false, ""},
      {"voucher or invoice: invoice", Kind::voucher_or_invoice, "f12", true, "F12"},
      {"voucher or invoice: voucher", Kind::voucher_or_invoice, "42", true, "42"},
      {"voucher or invoice: F0", Kind::voucher_or_invoice, "F0", false, "F0"},
      {"voucher number", Kind::voucher, "17", true, "17"},
      {"voucher number 0", Kind::voucher, "0", false, "0"},
      {"voucher number too large", Kind::voucher, "100000000", false, "100000000"},
      {"voucher number largest", Kind::voucher, "99999999", true, "99999999"},
      {"invoice lower-case f", Kind::invoice, "f12", true, "F12"},
      {"invoice plain digits", Kind::invoice, "12", true, "F12"},
      {"invoice F0", Kind::invoice, "F0", false, "F0"},
      {"invoice too large", Kind::invoice, "F10000000", false, "F10000000"},
      {"quantity with a comma", Kind::quantity, "2,5", true, "2,5"},
      {"quantity with a point", Kind::quantity, "2.50", true, "2,5"},
      {"quantity zero", Kind::quantity, "0", true, "0"},
      {"quantity negative", Kind::quantity, "-1", false, "-1"},
      {"quantity with letters", Kind::quantity, "2,5x", false, "2,5x"},
      {"quantity with every decimal kept", Kind::quantity, "1234.567", true, "1234,567"},
      {"quantity of seven digits, no exponent", Kind::quantity, "1234567", true, "1234567"},
      {"quantity typed with an exponent", Kind::quantity, "1,5e6", true, "1500000"},
      {"quantity of more digits than a line holds", Kind::quantity, "1234567890123456789", false,
       "1234567890123456789"},
      {"VAT code lower case", Kind::vat, "i25", true, "I25"},
      {"VAT code blanks around", Kind::vat, " u25 ", false, "U25"},
      {"VAT code Danish letters", Kind::vat, "æø", true, "ÆØ"},
      {"VAT code unknown", Kind::vat, "x99", false, "X99"},
      {"VAT dash without codes", Kind::vat_without_codes, "-", true, "-"},
      {"VAT code without codes", Kind::vat_without_codes, "I25", false, "I25"},
  };
  const Vat_codes codes = some_vat_codes();
  // Declared after codes and before the fields, so that each field is destroyed first, then its
  // window, then the codes.
  Window window(200, 100, "Felter");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto field = make_field(c.kind, codes);
    // Nothing has been put into the field's box yet, so these four answers depend on the argument
    // alone.
    EXPECT_EQ(field->is_valid_text(c.text), c.valid);
    EXPECT_EQ(field->format(std::string(c.text)), c.formatted);
    EXPECT_EQ(field->display(std::string(c.text)), c.formatted);
    EXPECT_EQ(field->normalize(std::string(c.text)), c.text);
    // The field's own text is trimmed on the way in.
    field->set_text(c.text);
    // Compared with the trimmed text and not with c.valid, because the two can differ: " u25 " is
    // refused as an argument, but set_text stores "u25", which is accepted.
    EXPECT_EQ(field->is_valid(), field->is_valid_text(utf_convert::trim(c.text)));
    EXPECT_EQ(field->format(), field->format(utf_convert::trim(c.text)));
  }
  // Typed with blanks around, a VAT code is valid in its field.
  auto vat = make_field(Kind::vat, codes);
  // The loop only compares the field with its own answers; here the result itself is pinned down.
  vat->set_text(" u25 ");
  EXPECT_TRUE(vat->is_valid());
  EXPECT_EQ(vat->format(), "U25");
  window.end();
}

TEST_F(Input_field_test, TextIsCleanedOnTheWayInAndOut) {
  Window window(200, 100, "Felter");
  any_input_field field(0, 0, 100, 20, nullptr);
  window.end();

  field.set_text("  abc\t");
  // Read from the box, because get_text cleans as well and would hide blanks left in it.
  EXPECT_STREQ(field.input_->value(), "abc");
  EXPECT_EQ(field.get_text(), "abc");

  // Control characters and line breaks are dropped, with no blank put in their place. The literal
  // is split because "\x01b" would be read as the single character 0x1b.
  field.set_text("a\x01" "b\nc");
  EXPECT_EQ(field.get_text(), "abc");

  // What the user typed is cut to 256 code points and trimmed.
  const std::string typed = " " + std::string(299, 'x');
  // Written straight into the box, past the cleaning of set_text. The text is 300 code points; the
  // cut comes first and leaves the blank and 255 x's, and trimming then takes the blank. In the
  // opposite order 256 x's would be left.
  field.input_->value(typed.c_str());
  EXPECT_EQ(field.get_text(), std::string(255, 'x'));

  // Damaged UTF-8 in the box comes back repaired.
  field.input_->value("a\xff");
  // The stray byte 0xFF becomes U+FFFD, the replacement character, which is EF BF BD in UTF-8.
  EXPECT_EQ(field.get_text(), "a\xEF\xBF\xBD");

  field.clear_text();
  EXPECT_EQ(field.get_text(), "");
  EXPECT_TRUE(field.is_blank());
  field.set_text("   ");
  EXPECT_TRUE(field.is_blank());
}

TEST_F(Input_field_test, BlankAndValueOfTypedFields) {
  Window window(200, 100, "Felter");
  date_input_field date(0, 0, 100, 20, nullptr);
  money_input_field amount(0, 30, 100, 20, nullptr);
  invoice_number_input_field invoice(0, 60, 100, 20, nullptr);
  quantity_input_field quantity(0, 90, 100, 20, nullptr);
  window.end();

  // Goes past set_text, which would trim the blanks away: a box that really holds blanks must
  // count as blank too.
  date.input_->value("    ");
  EXPECT_TRUE(date.is_blank());
  EXPECT_FALSE(date.is_valid());
  EXPECT_FALSE(date.value().is_set());
  date.set_text("31.12.2023");
  EXPECT_EQ(date.value(), Simple_date(2023, 12, 31));
  date.set_text("32.12.2023");
  // The value follows the present text: a date that does not exist gives an unset value, not the
  // 31 December read just before.
  EXPECT_FALSE(date.value().is_set());

  // One field judging texts in turn (a table column's field does).
  for (int round = 0; round < 2; ++round) {
    // The second round asks about "abc" right after "12" was accepted, so a field that kept its
    // answer from the previous text would fail there.
    EXPECT_FALSE(amount.is_valid_text("abc"));
    EXPECT_EQ(amount.format(std::string("abc")), "abc");
    EXPECT_TRUE(amount.is_valid_text("12"));
    EXPECT_EQ(amount.display(std::string("12")), "12,00");
    EXPECT_EQ(amount.format(std::string("12")), "12,00");
  }

  amount.set_text("abc");
  EXPECT_FALSE(amount.value().is_valid());
  amount.set_text("-1.000,25");
  // The point groups and the comma starts the decimals: -1000.25 kroner is -100025 hundredths.
  EXPECT_EQ(amount.value(), Money::from_hundredths(-100025));

  invoice.set_text("f7");
  EXPECT_EQ(invoice.value().value(), 7);

  quantity.set_text("1,25");
  // A quantity is held as whole units and a number of decimals: 1,25 is 125 with 2 decimals.
  EXPECT_EQ(quantity.value().units(), 125);
  EXPECT_EQ(quantity.value().decimals(), 2);
  quantity.set_text("x");
  EXPECT_FALSE(quantity.value().is_valid());
}

// An owner that counts how often it heard of a change.
struct Owner {
  // The handler captures this, so an Owner must stay where it was made: the handler of a copy
  // would still count in the first one. It must also outlive the fields that hold the handler's
  // address, which is why the tests declare it before the window.
  int heard = 0;
  Callback handler = [this] { ++heard; };
};

TEST_F(Input_field_test, OwnerHearsOnceWhenTheUserLeavesAChangedField) {
  Owner owner;
  Window window(300, 100, "Felter");
  money_input_field field(10, 10, 100, 25, &owner.handler);
  any_input_field other(10, 50, 100, 25, nullptr);
  int ok_pressed = 0;
  Return_button ok(150, 10, 100, 25, "OK (Enter)", [&] { ++ok_pressed; });
  window.end();
  // FLTK gives the focus only to a widget that is visible along with its parents, so the window
  // has to be shown before take_focus and the key presses.
  gui_test::show_and_draw(window);

  field.set_text("12");
  field.clear_text();
  field.set_text("13");
  // Three changes made by the program, and the owner has heard of none.
  EXPECT_EQ(owner.heard, 0);

  field.take_focus();
  EXPECT_EQ(Fl::focus(), field.input_);
  gui_test::type_text(window, "4");
  // The text has changed, but the owner is told only when the field is left, not at each key.
  EXPECT_EQ(owner.heard, 0);
  // Enter is not taken by the box: the window's OK button gets it, and as
  // the button takes the focus the field is left.
  gui_test::press_key(window, FL_Enter);
  EXPECT_EQ(ok_pressed, 1);
  EXPECT_EQ(owner.heard, 1);
  EXPECT_EQ(field.get_text(), "134");

  field.take_focus();
  gui_test::type_text(window, "5");
  // This time the field is left because another field takes the focus, with no button involved;
  // that counts as leaving just the same.
  other.take_focus();
  EXPECT_EQ(owner.heard, 2);

  // Leaving again without typing tells nobody.
  field.take_focus();
  other.take_focus();
  EXPECT_EQ(owner.heard, 2);
}

// FLTK calls a read-only box back on every click, and calls a box back once
// more when the owner hides it while hearing of its change: neither is a
// change the owner is told of.
TEST_F(Input_field_test, OwnerHearsOnlyOfChangedText) {
  Window window(300, 100, "Felter");
  // The handler needs the field and the field needs the handler's address, so the pointer is
  // declared first and filled in before any event can run the handler.
  any_input_field* field = nullptr;
  int heard = 0;
  Callback hide_on_change = [&] {
    ++heard;
    field->hide();
  };
  // Made with new and never deleted here: the window, as its parent, deletes it. The local field
  // other is destroyed before the window and takes itself out of it.
  field = new any_input_field(10, 10, 100, 25, &hide_on_change);
  any_input_field other(10, 50, 100, 25, nullptr);
  window.end();
  gui_test::show_and_draw(window);

  field->set_text("fast");
  field->set_read_only(true);
  gui_test::click(*field->input_);
  gui_test::click(*field->input_);
  EXPECT_EQ(heard, 0);

  field->set_read_only(false);
  field->take_focus();
  gui_test::type_text(window, "x");
  other.take_focus();
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(field->visible());
}

TEST_F(Input_field_test, AChangeTravelsOutwardsThroughAnOuterField) {
  // An outer field whose text part is an inner field, as the selection
  // fields are built.
  struct Outer : any_input_field {
    // begin() makes this field the current group, so the inner field becomes its child and is
    // deleted with it; end() makes the window current again for the widgets that follow. The inner
    // field's owner is notify_relay_, through which its change arrives at notify() of the outer
    // field.
    Outer(int x, int y, int w, int h, Callback* handler) : any_input_field(x, y, w, h, handler) {
      begin();
      inner = new any_input_field(x, y + 30, w, h, &notify_relay_);
      end();
    }
    void notify() override {
      // Counts, then hands the change on. Without the call of the base's notify() the change would
      // stop here and the owner would hear nothing.
      ++outer_notified;
      any_input_field::notify();
    }
    any_input_field* inner;
    int outer_notified = 0;
  };
  Owner owner;
  Window window(300, 150, "Felter");
  Outer outer(10, 10, 100, 25, &owner.handler);
  any_input_field other(10, 100, 100, 25, nullptr);
  window.end();
  gui_test::show_and_draw(window);

  outer.inner->take_focus();
  gui_test::type_text(window, "x");
  other.take_focus();
  // One change of the inner field passes each stage once: the outer field's notify(), then the
  // owner's handler.
  EXPECT_EQ(outer.outer_notified, 1);
  EXPECT_EQ(owner.heard, 1);
}

TEST_F(Input_field_test, ColourPairAppliesBothColoursOnlyToFreeTextFields) {
  // A field that keeps the base colouring, as the selection fields do.
  struct Base_coloured : generic_input_field {
    using generic_input_field::generic_input_field;
    // These do nothing, as only the colouring of this field is looked at.
    std::string get_text() override { return {}; }
    void set_text(const std::string&) override {}
    void clear_text() override {}
    void set_read_only(bool) override {}
  };
  Window window(300, 100, "Felter");
  any_input_field free_text(0, 0, 100, 20, nullptr);
  Base_coloured base(0, 30, 100, 20, nullptr);
  window.end();
  const Colour_pair pair = look_and_feel.error_colours_;
  // Kept for comparison: the base colouring takes the background of the pair and must leave the
  // label colour as it was.
  const Fl_Color text_before = base.labelcolor();

  free_text.set_colour(pair);
  // The background goes to both the box and the field around it, the text colour to the box.
  EXPECT_EQ(free_text.input_->color(), to_fl_color(pair.background));
  EXPECT_EQ(free_text.color(), to_fl_color(pair.background));
  EXPECT_EQ(free_text.input_->textcolor(), to_fl_color(pair.text));

  base.set_colour(pair);
  EXPECT_EQ(base.color(), to_fl_color(pair.background));
  EXPECT_EQ(base.labelcolor(), text_before);

  free_text.set_colour(static_cast<Fl_Color>(FL_RED));
  EXPECT_EQ(free_text.input_->color(), FL_RED);
}

TEST_F(Input_field_test, BuiltLikeEveryWidget) {
  // Set before the field is built, since the sizes and colours checked below are those it has
  // straight after construction. The text size expected is 12 * 1.5 = 18.
  look_and_feel = Look_and_feel(0, 12, 1.5, 1.0, {10, 20, 30}, {212, 227, 247}, {255, 255, 255}, 100);
  Window window(300, 100, "Felter");
  any_input_field field(5, 6, 150, 28, nullptr);
  window.end();
  EXPECT_EQ(field.input_->parent(), &field);
  // FLTK counts a child's position from the window and not from its parent group, so a box that
  // fills its field has the field's own x and y.
  EXPECT_EQ(field.input_->x(), 5);
  EXPECT_EQ(field.input_->y(), 6);
  EXPECT_EQ(field.input_->w(), 150);
  EXPECT_EQ(field.input_->h(), 28);
  EXPECT_EQ(field.input_->textsize(), 18);
  EXPECT_EQ(field.input_->labelcolor(), to_fl_color({10, 20, 30}));
  EXPECT_EQ(field.input_->box(), FL_BORDER_BOX);
  EXPECT_EQ(field.when(), FL_WHEN_NEVER);

  field.set_read_only(true);
  // Read-only is one bit of the box's type, beside the kind of input, so it is masked out and not
  // compared as a whole.
  EXPECT_NE(field.input_->type() & FL_INPUT_READONLY, 0);
  field.set_read_only(false);
  EXPECT_EQ(field.input_->type() & FL_INPUT_READONLY, 0);
}

TEST_F(Input_field_test, NoCurrentGroupIsFatal) {
  // In this style GoogleTest starts the test program afresh for the statement instead of only
  // forking, so the child does not carry on with a copy of this process's display connection.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in the child process, so clearing the current group and the exit with code
  // 1 leave this process untouched. The message is matched as a regular expression, hence the
  // escaped parentheses.
  EXPECT_EXIT(
      {
        Fl_Group::current(nullptr);
        any_input_field field(0, 0, 10, 10, nullptr);
      },
      ::testing::ExitedWithCode(1), "Fejl detekteret i add_widget: indgangsbetingelse ikke opfyldt:\nFl_Group::current\\(\\) != nullptr");
}

}  // namespace
}  // namespace sarnik
