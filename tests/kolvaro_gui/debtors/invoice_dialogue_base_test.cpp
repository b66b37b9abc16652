/*
 * Drives a bare invoice dialogue with simulated clicks and keys. The fixture fills a book with two
 * customers and two products, and the tests set the dialogue's fields directly or reach into the
 * book through Book_test_access, so nothing has to be posted first. Answers to modal dialogues are
 * queued in a Modal_driver before the call that opens them, because that call returns only once
 * they are closed; finished() afterwards tells whether the queue was used up. A shown dialogue
 * that still has a customer or lines asks before it hides, so tests empty it first or queue an
 * answer.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// What both invoice dialogues share, on a dialogue made of the base alone:
// the checks before posting in their order with the invoice-number rules,
// the double-posting question, the line operations through the line dialogue
// and the table's selection, and the question before an unposted invoice is
// dropped.
#include <functional>
#include <string>
#include <vector>

#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_gui/debtors/invoice_dialogue_base.hpp"
#include "kolvaro_gui/debtors/invoice_test_support.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {
namespace {

using invoice_test::product;

// The base with its line table and F3 button, counting updates.
class Test_invoice_dialogue : public Invoice_dialogue_base {
 public:
  // Only the table and the button for adding lines are laid out, with the button on a row of its
  // own under the table. F3 is the button's shortcut, which the line test presses. end() closes
  // the FLTK group, so that widgets made later do not become children of this window.
  Test_invoice_dialogue(Book& book, const General_settings& settings)
      : Invoice_dialogue_base(book, settings, "Kolvaro - Fakturabog - Test") {
    Place p;
    add_item_table(&p, work_area.w, 10 * look_and_feel.vertical_spacing_);
    p.new_row(item_table->h());
    add_add_item_button(&p, look_and_feel.button_width_, look_and_feel.widget_height_, &add_item_action, FL_F + 3);
    end();
  }
  // Called by the base when lines have changed. Refreshing the table here is what makes its row
  // count and cell texts follow the items, and the counter lets a test see that an operation did
  // nothing.
  void update() override {
    ++updates;
    item_table->update();
  }
  int updates = 0;
};

// The uuid serves as shortcut too. Invoices carry the same uuid as their customer_uuid, which is
// how the double-posting check matches them with the customer.
Customer customer(const std::string& uuid, const std::string& name) {
  Customer c;
  c.internal_uuid = uuid;
  c.shortcut = uuid;
  c.name = name;
  return c;
}

// A journal entry filed under a voucher or invoice key, posting nothing.
void file_under(Book& book, const std::string& key) {
  Journal& journal = Book_test_access::journal(book);
  // Numbers entries by their place in the journal, from 1, so that several calls in a row keep the
  // sequence unbroken.
  const auto sequence = static_cast<int>(journal.size()) + 1;
  journal.append(Journal_entry{Sequence_number{sequence}, "s", Transaction_or_invoice_number(key),
                               Simple_date(2024, 3, 1), "k", Account_or_invoice_number{}, Money{}});
}

class Invoice_dialogue_base_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    invoice_test::fill_invoice_book(book);
    Book_test_access::customers(book).add_or_update(customer("jensen", "Jensen ApS"), false);
    Book_test_access::customers(book).add_or_update(customer("hansen", "Hansen I/S"), false);
    // The second product has neither VAT code nor unit, so its lines show the text alone and
    // amount to the price. The list is also kept in the fixture, for tests that make lines without
    // going through the line dialogue.
    book_products = {product("kaffe", 1000, "12,50", "U25"), product("fragt", 1100, "75,00", "", "")};
    Book_test_access::products(book) = book_products;
  }

  // A dialogue whose invoice passes every header check: Jensen, dated
  // 2024-06-01, due 2024-06-15, one line, number F13.
  void make_valid(Test_invoice_dialogue& d) {
    d.customer = customer("jensen", "Jensen ApS");
    d.invoice_date = Simple_date(2024, 6, 1);
    d.due_date = Simple_date(2024, 6, 15);
    d.items = {invoice_test::item(book, book_products[0], 2)};
    d.invoice_number = Invoice_number{13};
  }

  // Types a shortcut into the line dialogue's product field.
  static void choose(Fl_Window& window, const std::string& shortcut) {
    auto& d = dynamic_cast<Invoice_item_dialogue&>(window);
    gui_test::click(*d.product_field->display_);
    gui_test::press_key(d, 'a', FL_CTRL);
    gui_test::type_text(d, shortcut);
    gui_test::press_key(d, FL_Tab);
  }

  Book book;
  std::vector<Product> book_products;
  General_settings settings;
};

const char* const used_number =
    "Fakturanummer er allerede anvendt!\nKontrollér opsætning af 'Næste fakturanummer' i regnskabets Stamdata";
const char* const wrong_number = "Afbrudt - forkert fakturanummer\nRet opsætning i regnskabets Stamdata";

// The checks in their order: the first failure is the one thrown; the
// invoice number is compared with the highest invoice number the journal
// holds (voucher keys do not count), and a number that does not follow it
// is asked about.
TEST_F(Invoice_dialogue_base_test, CheckInvoiceInOrder) {
  enum Answer { no_question, intended, declined };
  // Each case starts from the valid F13 invoice and alters it through change. An empty error means
  // that the checks must pass, and asked_highest is the number the question must name. "no
  // customer" and "no lines" also have F13 in the journal, yet expect their own error: those
  // checks come before the one on the number.
  const struct Case {
    const char* name;
    std::function<void(Test_invoice_dialogue&)> change;
    std::vector<std::string> journal_keys;
    Answer answer;
    const char* asked_highest;
    const char* error;  // empty: passes
  } cases[] = {
      {"no customer", [](auto& d) { d.customer = Customer{}; }, {"F13"}, no_question, "", "Kunde ikke valgt"},
      {"no invoice date", [](auto& d) { d.invoice_date = Simple_date{}; }, {}, no_question, "",
       "Ugyldig fakturadato"},
      {"before the year", [](auto& d) { d.invoice_date = Simple_date(2023, 12, 31); }, {}, no_question, "",
       "Fakturadato er udenfor regnskabsåret"},
      {"after the year",
       [](auto& d) {
         // The due date moves along, so that the year is the only thing wrong with this invoice.
         d.invoice_date = Simple_date(2025, 1, 1);
         d.due_date = Simple_date(2025, 1, 2);
       },
       {}, no_question, "", "Fakturadato er udenfor regnskabsåret"},
      {"first day of the year",
       [](auto& d) {
         // Both ends of the year count as inside it, here and in the next case, and an invoice may
         // fall due on its own date.
         d.invoice_date = Simple_date(2024, 1, 1);
         d.due_date = Simple_date(2024, 1, 1);
       },
       {}, no_question, "", ""},
      {"last day of the year",
       [](auto& d) {
         d.invoice_date = Simple_date(2024, 12, 31);
         d.due_date = Simple_date(2024, 12, 31);
       },
       {}, no_question, "", ""},
      {"no due date", [](auto& d) { d.due_date = Simple_date{}; }, {}, no_question, "", "Ugyldig forfaldsdato"},
      {"credit note without due date",
       [](auto& d) {
         // A credit note may lack a due date, for which an invoice is refused; the next case shows
         // that a date that is given must still not lie before the credit note's own.
         d.is_credit_note = true;
         d.due_date = Simple_date{};
       },
       {}, no_question, "", ""},
      {"credit note due before its date",
       [](auto& d) {
         d.is_credit_note = true;
         d.due_date = Simple_date(2024, 5, 31);
       },
       {}, no_question, "", "Forfaldsdato kan ikke være før fakturadato"},
      {"due on the invoice date", [](auto& d) { d.due_date = Simple_date(2024, 6, 1); }, {}, no_question, "", ""},
      {"due a day early", [](auto& d) { d.due_date = Simple_date(2024, 5, 31); }, {}, no_question, "",
       "Forfaldsdato kan ikke være før fakturadato"},
      {"no lines", [](auto& d) { d.items.clear(); }, {"F13"}, no_question, "", "Fakturalinjer mangler"},
      {"number in use", [](auto&) {}, {"F12", "F13"}, no_question, "", used_number},
      {"number not set", [](auto& d) { d.invoice_number = Invoice_number{}; }, {}, no_question, "", wrong_number},
      {"first invoice: any number", [](auto& d) { d.invoice_number = Invoice_number{500}; }, {"1", "2"},
       no_question, "", ""},
      {"the successor of the highest", [](auto&) {}, {"F3", "7", "F12"}, no_question, "", ""},
      {"a gap, intended", [](auto& d) { d.invoice_number = Invoice_number{14}; }, {"F12", "F3"}, intended, "F12",
       ""},
      {"a gap, declined", [](auto& d) { d.invoice_number = Invoice_number{14}; }, {"F12"}, declined, "F12",
       wrong_number},
      {"a lower number nobody used", [](auto& d) { d.invoice_number = Invoice_number{5}; }, {"F3", "F12"},
       declined, "F12", wrong_number},
      {"after the last number there is", [](auto& d) { d.invoice_number = Invoice_number{1}; },
       {"F9999999", "99999999"}, intended, "F9999999", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the journal, or keys filed by an earlier case would raise the highest number. With
    // F3, 7 and F12 filed, the highest is F12: F13 follows it without a question, and 7 is a
    // voucher. With only 1 and 2 filed there is no earlier invoice, so even F500 passes.
    Book_test_access::journal(book) = Journal();
    for (const std::string& key : c.journal_keys) file_under(book, key);
    Test_invoice_dialogue d(book, settings);
    make_valid(d);
    c.change(d);
    gui_test::Modal_driver driver;
    // The answer must be queued before check_invoice runs, as the question blocks it. The expected
    // text names the highest invoice number and not the last one filed: F12 in the case where F3
    // comes after it.
    if (c.answer != no_question) {
      driver.dialogue("Kolvaro")
          .expect_text(std::string("Foregående fakturanummer var ") + c.asked_highest +
                       "\nDette fakturanummer er ikke næstfølgende nummer")
          .press(c.answer == intended ? "Det er med &vilje" : "Nej hov, det er en fejl! (Esc)");
    }
    // Declining the question ends in the same error as a number that is not set, so the caller
    // sees just one kind of wrong number.
    EXPECT_EQ(test::error_of([&] { d.check_invoice(); }), *c.error != '\0' ? c.error : "(no error)");
    // Fails if a queued question was not asked, which the error text alone would not reveal when
    // the number is accepted anyway.
    EXPECT_TRUE(driver.finished());
  }
}

// Invoices of the register with the same customer, date and signed total
// are asked about one by one; declining stops at once.
TEST_F(Invoice_dialogue_base_test, DoublePostingQuestions) {
  // The total is signed: a credit note stands in the register with a negative one, as F7 does.
  const auto invoice = [](int number, const char* uuid, Simple_date date, const char* total) {
    Invoice i = test::test_invoice(number, date, total);
    i.customer_uuid = uuid;
    return i;
  };
  const Simple_date day(2024, 6, 1);
  const std::string f5 =
      "Der er allerede registreret en faktura med nummer F5 til\nJensen ApS\npå beløbet 1.250,00, udstedt "
      "2024-06-01\n- altså samme dato og beløb som indeværende faktura. Dobbeltpostering??";
  const std::string f6 =
      "Der er allerede registreret en faktura med nummer F6 til\nJensen ApS\npå beløbet 1.250,00, udstedt "
      "2024-06-01\n- altså samme dato og beløb som indeværende faktura. Dobbeltpostering??";
  const std::string f7 =
      "Der er allerede registreret en kreditnota med nummer F7 til\nJensen ApS\npå beløbet -1.250,00, udstedt "
      "2024-06-01\n- altså samme dato og beløb som indeværende kreditnota. Dobbeltpostering??";
  // Around F5 and F6, the two real matches for an invoice of 1.250,00, each other entry differs in
  // one respect: F7 has the opposite sign, F8 another customer, F9 the next day and F10 one øre
  // more.
  const Invoices all = {
      {Invoice_number{5}, invoice(5, "jensen", day, "1250")},
      {Invoice_number{6}, invoice(6, "jensen", day, "1250")},
      {Invoice_number{7}, invoice(7, "jensen", day, "-1250")},
      {Invoice_number{8}, invoice(8, "hansen", day, "1250")},
      {Invoice_number{9}, invoice(9, "jensen", Simple_date(2024, 6, 2), "1250")},
      {Invoice_number{10}, invoice(10, "jensen", day, "1250,01")},
  };
  const struct Case {
    const char* name;
    Invoices register_;
    bool credit_note;
    std::vector<int> answers;  // 1 intended, 0 declined (Esc)
    std::vector<std::string> asked;
    const char* error;
  } cases[] = {
      {"two invoices, both intended", all, false, {1, 1}, {f5, f6}, "(no error)"},
      {"two invoices, the first declined", all, false, {0}, {f5}, "Afbrudt - mulig dobbeltpostering"},
      {"a credit note like one before", all, true, {1}, {f7}, "(no error)"},
      {"an invoice after an equal credit note", {{Invoice_number{7}, invoice(7, "jensen", day, "-1250")}}, false,
       {}, {}, "(no error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book_test_access::invoices(book) = c.register_;
    Test_invoice_dialogue d(book, settings);
    make_valid(d);
    d.is_credit_note = c.credit_note;
    // The total is positive for credit notes too, while the register holds them as negative. The
    // check has to turn the sign before comparing: 1250 on a credit note matches F7 at -1.250,00
    // and neither F5 nor F6.
    d.invoice_calculation.total = Money("1250");
    gui_test::Modal_driver driver;
    // One answer is queued for each question expected. In the declined case there is just one, so
    // a question about F6 after the refusal would go beyond the script.
    for (int answer : c.answers) {
      if (answer == 1)
        driver.dialogue("Kolvaro").press("Det er med &vilje");
      else
        driver.dialogue("Kolvaro").key(FL_Escape);
    }
    EXPECT_EQ(test::error_of([&] { d.check_double_posting(); }), c.error);
    ASSERT_TRUE(driver.finished());
    // Stops before the loop below would index past the questions seen. The texts are compared in
    // order, which also fixes that F5 is asked about before F6.
    ASSERT_EQ(driver.seen().size(), c.asked.size());
    for (std::size_t i = 0; i < c.asked.size(); ++i) EXPECT_EQ(driver.seen()[i].text(), "?\n" + c.asked[i]);
  }
}

// Lines are added through the line dialogue (F3); edited, moved up and
// deleted at the table's cursor when one row is selected.
TEST_F(Invoice_dialogue_base_test, LineOperations) {
  Test_invoice_dialogue d(book, settings);
  gui_test::show_and_draw(d);
  // Reads the items afresh at each call, so the same lambda shows the order of lines before and
  // after an operation.
  const auto descriptions = [&] {
    std::vector<std::string> texts;
    for (const Invoice_item& item : d.items) texts.push_back(item.description());
    return texts;
  };
  const std::string add_title = "Kolvaro - Fakturabog - Tilføj post til faktura";
  {
    gui_test::Modal_driver driver;
    // Four line dialogues are scripted for the four F3 presses below: two products, a line with
    // only a text, which can be saved without a product, and one that is filled in but dropped
    // with Esc and so adds nothing.
    driver.dialogue(add_title).then([](Fl_Window& w, const auto&) { choose(w, "kaffe"); }).press("&Gem");
    driver.dialogue(add_title).then([](Fl_Window& w, const auto&) { choose(w, "fragt"); }).press("&Gem");
    driver.dialogue(add_title).set_input("Varetekst", "Levering uge 12").press("&Gem");
    driver.dialogue(add_title).then([](Fl_Window& w, const auto&) { choose(w, "kaffe"); }).key(FL_Escape);
    for (int i = 0; i < 4; ++i) gui_test::press_key(d, FL_F + 3);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(descriptions(), (std::vector<std::string>{"Vare kaffe, 1 stk à kr 12,50", "Vare fragt", "Levering uge 12"}));
  EXPECT_EQ(d.updates, 4) << "a cancelled line updates too";
  EXPECT_EQ(d.item_table->rows(), 3);

  const std::string edit_title = "Kolvaro - Fakturabog - Redigér fakturalinje";
  d.item_table->cursor_to(1, 0);
  {
    SCOPED_TRACE("Esc keeps the line");
    gui_test::Modal_driver driver;
    driver.dialogue(edit_title).set_input("Pris", "1,00").key(FL_Escape);
    d.edit_item();
    EXPECT_TRUE(driver.finished());
    // The price was changed to 1,00 inside the dialogue; the line keeps 75,00 because the edit
    // reaches it only on saving.
    EXPECT_EQ(d.items[1].amount, Money("75,00"));
  }
  {
    SCOPED_TRACE("a saved edit replaces it");
    gui_test::Modal_driver driver;
    driver.dialogue(edit_title).set_input("Pris", "80").press("&Gem");
    // Puts the cursor on the line again, so that this step does not rely on what the cancelled
    // edit left selected.
    d.item_table->cursor_to(1, 0);
    d.edit_item();
    EXPECT_TRUE(driver.finished());
    // The line has no unit, so the new price of 80 is also its amount. The cell checked next shows
    // that the table was refreshed along with the items.
    EXPECT_EQ(d.items[1].amount, Money("80,00"));
    EXPECT_EQ(d.item_table->get_display_text(1, 3, false), "80,00");
  }

  d.item_table->cursor_to(0, 0);
  d.move_item_up();
  EXPECT_EQ(descriptions()[0], "Vare kaffe, 1 stk à kr 12,50") << "nothing above the first line";
  d.item_table->cursor_to(2, 0);
  // From the last row the line changes places with the one above it: "Levering uge 12" goes from
  // index 2 to 1 and "Vare fragt" down to 2.
  d.move_item_up();
  EXPECT_EQ(descriptions(), (std::vector<std::string>{"Vare kaffe, 1 stk à kr 12,50", "Levering uge 12", "Vare fragt"}));

  // Two rows selected: nothing happens (no dialogue opens).
  d.item_table->set_selection(0, 0, 1, 3);
  // Kept for comparison: with two rows selected the three operations must leave the lines alone
  // and not even trigger an update.
  const int updates = d.updates;
  d.edit_item();
  d.delete_item();
  d.move_item_up();
  EXPECT_EQ(d.items.size(), 3u);
  EXPECT_EQ(d.updates, updates);

  d.item_table->cursor_to(0, 0);
  d.delete_item();
  EXPECT_EQ(descriptions(), (std::vector<std::string>{"Levering uge 12", "Vare fragt"}));
  EXPECT_EQ(d.item_table->rows(), 2);
  // Lines left behind would make hide() ask about the unposted invoice, with no answer queued.
  d.items.clear();
  d.hide();
}

// The close box on an unposted invoice: Enter by habit on the question goes
// back to the invoice, which keeps what was entered.
TEST_F(Invoice_dialogue_base_test, EnterOnTheClosingQuestionKeepsTheInvoice) {
  Test_invoice_dialogue d(book, settings);
  gui_test::show_and_draw(d);
  d.customer = customer("jensen", "Jensen ApS");
  std::string focused;
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro")
      .expect_text("Fakturaen er ikke bogført!")
      .then([&focused](Fl_Window&, const gui_test::Dialogue_snapshot&) {
        // Read while the question is open, since the focus is gone once it closes. If something
        // other than a button has the focus, the text stays empty and the comparison below fails.
        auto* button = dynamic_cast<Fl_Button*>(Fl::focus());
        focused = button != nullptr && button->label() != nullptr ? button->label() : "";
      }, "the focus")
      .key(FL_Enter);
  d.do_callback();  // the title bar's close box
  EXPECT_TRUE(driver.finished());
  // Enter presses the focused button, so the harmless choice must be the one that has the focus
  // when the question opens.
  EXPECT_EQ(focused, "Tilbage til fakturaen (Esc)");
  EXPECT_TRUE(d.shown());
  EXPECT_EQ(d.customer.internal_uuid, "jensen");
  // Without a customer or lines hide() closes without asking; the scripted question has already
  // been used.
  d.customer = Customer{};
  d.hide();
}

TEST_F(Invoice_dialogue_base_test, ClosingAsksOnlyWithACustomerOrLines) {
  {
    SCOPED_TRACE("empty: closes at once");
    Test_invoice_dialogue d(book, settings);
    gui_test::show_and_draw(d);
    gui_test::press_key(d, FL_Escape);
    EXPECT_FALSE(d.shown());
  }
  {
    SCOPED_TRACE("a customer chosen: asked");
    Test_invoice_dialogue d(book, settings);
    gui_test::show_and_draw(d);
    d.customer = customer("jensen", "Jensen ApS");
    gui_test::Modal_driver driver;
    // The two answers belong to two attempts: Esc on the window gets the first and leaves the
    // invoice open, and hide() further down gets the second and closes it.
    driver.dialogue("Kolvaro").expect_text("Fakturaen er ikke bogført!").press("Tilbage til fakturaen (Esc)");
    driver.dialogue("Kolvaro").expect_text("Fakturaen er ikke bogført!").press("&Slet fakturaen");
    gui_test::press_key(d, FL_Escape);
    EXPECT_TRUE(d.shown());
    EXPECT_EQ(d.customer.internal_uuid, "jensen");
    // hide() called directly asks as well, so closing from code does not get round the question.
    d.hide();
    EXPECT_FALSE(d.shown());
    EXPECT_TRUE(driver.finished());
  }
  {
    SCOPED_TRACE("printing is not offered");
    // Not shown beforehand: print_handler only puts up a notice and needs no visible invoice.
    Test_invoice_dialogue d(book, settings);
    gui_test::Modal_driver driver;
    driver.dialogue("Funktionen er endnu ikke implementeret").press("Luk");
    d.print_handler();
    EXPECT_TRUE(driver.finished());
  }
}

}  // namespace
}  // namespace sarnik
