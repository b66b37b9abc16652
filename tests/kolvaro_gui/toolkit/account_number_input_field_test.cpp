// Selection fields: the account-number field's reading of texts, its layout,
// its chooser opened by F2 and "...", and read-only; the account-or-invoice
// field's reading with and without debtor accounting and invoices.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Input.H>

#include <string>

#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/toolkit/account_number_input_field.hpp"
#include "kolvaro_gui/toolkit/account_or_invoice_number_input_field.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

class Account_field_test : public gui_test::Gui_test {};

// A window with a plain input and an account field made as the screens make
// it.
struct Field_window {
  // Widgets made between the window's construction and window.end() become its children, so the
  // window owns both raw pointers and deletes them. changes is declared before window and is
  // therefore destroyed after it, which keeps the handler alive as long as the field that holds
  // its address.
  explicit Field_window(const Layout* chart) : window(400, 120, "Felt") {
    other = new Fl_Input(10, 70, 100, 30);
    Place p(10, 10, 10, 40);
    field = Widget_factory::create<account_number_input_field>(&p, 200, 30, &changes.handler, chart, "Vælg konto");
    window.end();
  }
  // The field is a group whose inner input or button takes the focus, so containment is tested and
  // not equality.
  bool field_has_focus() const { return Fl::focus() != nullptr && field->contains(Fl::focus()); }

  gui_test::Change_counter changes;
  Window window;
  Fl_Input* other;
  account_number_input_field* field;
};

// format() gives the bare number, display() adds the account's name, and value() gives the number
// itself. A text that names no account comes back unchanged from the first two.
TEST_F(Account_field_test, ValidityAndTheThreeForms) {
  const Layout chart = gui_test::chooser_chart();
  Field_window w(&chart);
  struct Case {
    const char* text;
    bool valid;
    const char* formatted;
    const char* displayed;
    int value;
  };
  // "k" and "KAS" both lead to 1000, so case does not matter and a short form is enough. "99999"
  // is a well-formed number but not in the chart, and so as invalid as "abc".
  const Case cases[] = {
      {"1000", true, "1000", "1000, Kasse", 1000},
      {"Kasse", true, "1000", "1000, Kasse", 1000},
      {"k", true, "1000", "1000, Kasse", 1000},
      {"KAS", true, "1000", "1000, Kasse", 1000},
      {"bank", true, "5000", "5000, Bankkonto", 5000},
      {"1100", true, "1100", "1100, Overskrift", 1100},  // a text account by its number
      {"0", false, "0", "0", 0},
      {"abc", false, "abc", "abc", 0},
      {"99999", false, "99999", "99999", 0},
      {"", false, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(w.field->is_valid_text(c.text), c.valid);
    EXPECT_EQ(w.field->format(c.text), c.formatted);
    EXPECT_EQ(w.field->display(c.text), c.displayed);
    w.field->set_text(c.text);
    EXPECT_EQ(w.field->is_valid(), c.valid);
    // A 0 in the table stands for the default-constructed Account_number, the value of a field
    // whose text is not valid.
    EXPECT_EQ(w.field->value(), c.value == 0 ? Account_number{} : Account_number{c.value});
  }
  // set_text() has run for ten texts by now. Text set by code must not reach the change handler.
  EXPECT_EQ(w.changes.count, 0);
}

// The button is as wide as the field is high and the text part gets the rest. At 200 by 30 that is
// 30 and 170, with the button at 10 + 170 = 180; at 300 by 24 it is 24 and 276, with the button at
// 20 + 276 = 296.
TEST_F(Account_field_test, TextPartAndSquareButtonFollowTheRectangle) {
  const Layout chart = gui_test::chooser_chart();
  Field_window w(&chart);
  auto rect = [](const Fl_Widget* x) { return std::vector<int>{x->x(), x->y(), x->w(), x->h()}; };
  EXPECT_EQ(rect(w.field->field_), (std::vector<int>{10, 10, 170, 30}));
  EXPECT_EQ(rect(w.field->button_), (std::vector<int>{180, 10, 30, 30}));
  EXPECT_STREQ(w.field->button_->label(), "...");
  w.field->resize(20, 40, 300, 24);
  EXPECT_EQ(rect(w.field), (std::vector<int>{20, 40, 300, 24}));
  EXPECT_EQ(rect(w.field->field_), (std::vector<int>{20, 40, 276, 24}));
  EXPECT_EQ(rect(w.field->field_->input_), (std::vector<int>{20, 40, 276, 24}));
  EXPECT_EQ(rect(w.field->button_), (std::vector<int>{296, 40, 24, 24}));
}

// F2 in the text part and a click on "..." open the chooser; a choice is
// written and notified once, Esc changes nothing; the field has the focus
// afterwards both ways.
TEST_F(Account_field_test, ChooserFromF2AndButton) {
  const Layout chart = gui_test::chooser_chart();
  Field_window w(&chart);
  gui_test::show_and_draw(w.window);
  w.field->set_text("k");
  w.field->take_focus();
  // take_focus() on the field must end in the inner input, since the F2 below goes to whatever has
  // the focus.
  ASSERT_EQ(Fl::focus(), w.field->field_->input_);
  {
    // The script is laid out before the key press, because the chooser has opened and closed again
    // by the time press_key() returns.
    gui_test::Modal_driver driver;
    // The chooser starts on 1000, the account "k" stands for, and three Downs bring it to 5000.
    driver.expect_title("Vælg konto").key(FL_Down).key(FL_Down).key(FL_Down).key(FL_Enter);
    gui_test::press_key(w.window, FL_F + 2);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(w.field->get_text(), "5000");
  EXPECT_EQ(w.changes.count, 1);
  EXPECT_TRUE(w.field_has_focus());

  // The focus is moved away first, so that the last check proves the click on the button brought
  // it back.
  w.other->take_focus();
  {
    gui_test::Modal_driver driver;
    // The Down puts the cursor on another row before Esc, so a chooser that wrote its cursor row
    // on cancelling would be caught.
    driver.expect_title("Vælg konto").key(FL_Down).key(FL_Escape);
    gui_test::click(*w.field->button_);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(w.field->get_text(), "5000");
  EXPECT_EQ(w.changes.count, 1);
  EXPECT_TRUE(w.field_has_focus());
}

TEST_F(Account_field_test, ReadOnlyFieldTakesNoTypingAndOpensNothing) {
  const Layout chart = gui_test::chooser_chart();
  Field_window w(&chart);
  gui_test::show_and_draw(w.window);
  w.field->set_text("1000");
  w.field->set_read_only(true);
  EXPECT_FALSE(w.field->button_->active());
  w.field->take_focus();
  gui_test::press_key(w.window, FL_F + 2);
  gui_test::type_text(w.window, "5");
  // Gives a chooser that opens with a delay the time to appear before the list of dialogues is
  // checked.
  gui_test::pump(0.1);
  EXPECT_EQ(w.field->get_text(), "1000");
  EXPECT_TRUE(gui_test::dialogues_seen().empty()) << "a read-only field opened a chooser";

  w.field->set_read_only(false);
  EXPECT_TRUE(w.field->button_->active());
  w.field->take_focus();
  // The cursor goes to the end first, so the typed 5 is appended: "1000" becomes "10005".
  gui_test::press_key(w.window, FL_End);
  gui_test::type_text(w.window, "5");
  EXPECT_EQ(w.field->get_text(), "10005");
  // Typing that leaves the focus in the field has not notified either.
  EXPECT_EQ(w.changes.count, 0);
}

TEST_F(Account_field_test, ColourPairColoursTheTextPartOnly) {
  const Layout chart = gui_test::chooser_chart();
  Field_window w(&chart);
  // Read before the change, as the button must keep whatever colour it had.
  const Fl_Color button_colour = w.field->button_->color();
  w.field->set_colour(look_and_feel.error_colours_);
  EXPECT_EQ(w.field->field_->input_->color(), to_fl_color(look_and_feel.error_colours_.background));
  EXPECT_EQ(w.field->button_->color(), button_colour);
}

// The account-or-invoice field reads "F17" as an invoice only with debtor
// accounting; as an account text otherwise.
TEST_F(Account_field_test, AccountOrInvoiceReading) {
  struct Case {
    const char* name;
    bool debtor;
    bool invoice_17;
    const char* text;
    bool valid;
    const char* formatted;
    const char* displayed;
  };
  // With debtor accounting "f17" is displayed as "F17" even when the invoice is missing, but
  // format() writes the capital only for an invoice that exists. Without debtor accounting the
  // text stays as typed, and an existing invoice 17 does not make it valid.
  const Case cases[] = {
      {"invoice that exists", true, true, "f17", true, "F17", "F17"},
      {"invoice that does not exist", true, false, "f17", false, "f17", "F17"},
      {"no debtor accounting: an account text", false, false, "f17", false, "f17", "f17"},
      {"no debtor accounting, the invoice aside", false, true, "F17", false, "F17", "F17"},
      {"account by shortcut", true, true, "k", true, "1000", "1000, Kasse"},
      {"account by number", false, false, "5000", true, "5000", "5000, Bankkonto"},
      {"unknown account", true, true, "4711", false, "4711", "4711"},
      {"invoice F0", true, true, "F0", false, "F0", "F0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new book, since the accounting setting and the invoice must not carry over
    // to the next.
    Book book;
    gui_test::fill_chooser_book(book, c.debtor);
    if (c.invoice_17) gui_test::add_test_invoice(book, 17, "kunde-1", "125,00");
    Window window(300, 100, "Felt");
    // The field is a local declared after the window, so it is destroyed first and leaves the
    // window's children. In the other order the window would delete an object it did not allocate.
    account_or_invoice_number_input_field field(10, 10, 200, 30, nullptr, &book, nullptr);
    window.end();
    EXPECT_EQ(field.is_valid_text(c.text), c.valid);
    EXPECT_EQ(field.format(c.text), c.formatted);
    EXPECT_EQ(field.display(c.text), c.displayed);
  }
}

// The chooser the field was given answers; its choice becomes the text.
TEST_F(Account_field_test, AccountOrInvoiceFieldOpensItsChooser) {
  Book book;
  gui_test::fill_chooser_book(book, true);
  gui_test::Change_counter changes;
  // The first answer holds an empty invoice number, as from a cancelled chooser, and must leave
  // text and handler alone. The second holds invoice 17.
  std::vector<Account_or_invoice_number> answers{Account_or_invoice_number{Invoice_number{}},
                                                 Account_or_invoice_number{Invoice_number{17}}};
  int asked = 0;
  Window window(300, 100, "Felt");
  // Comparing addresses shows that the chooser gets the field's own book and not a copy.
  account_or_invoice_number_input_field field(10, 10, 200, 30, &changes.handler, &book, [&](const Book& b) {
    EXPECT_EQ(&b, &book);
    // asked is both the index of the next answer and the count of calls. With two answers, a third
    // call would read past the vector.
    return answers[static_cast<std::size_t>(asked++)];
  });
  window.end();
  gui_test::show_and_draw(window);
  field.set_text("k");
  field.take_focus();
  gui_test::press_key(window, FL_F + 2);
  EXPECT_EQ(field.get_text(), "k");
  EXPECT_EQ(changes.count, 0);
  gui_test::click(*field.button_);
  EXPECT_EQ(field.get_text(), "F17");
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(field.contains(Fl::focus()));
}

}  // namespace
}  // namespace sarnik
