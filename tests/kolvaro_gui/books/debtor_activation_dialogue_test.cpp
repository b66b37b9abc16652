// The debtor-activation dialogue on stored books: the proposed collective
// account, the colours of the two fields, the book's refusals (the dialogue
// stays open), incomplete company data (it closes, nothing switched on) and
// a successful activation as the files show it.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Input.H>

#include <string>
#include <vector>

#include "kolvaro_gui/books/books_test_support.hpp"
#include "kolvaro_gui/books/company_information_dialogue.hpp"
#include "kolvaro_gui/books/debtor_activation_dialogue.hpp"
#include "kolvaro_gui/printing_test_support.hpp"

namespace sarnik {
namespace {

// A title, not the start of a text that goes on below it.
const char* const failure_title = "Aktivering af debitormodul fejlede";

// The tests create books in the fixture's folder, open the dialogue on them, act by key presses,
// clicks or set_text, and then check colours, focus and what the book holds. Where a step opens
// further dialogues, a Modal_driver is given its script before the key or click that starts them,
// because that event returns only when the nested dialogues are closed. driver.finished() right
// after the event then tells whether the whole script was carried out.
class Debtor_activation_dialogue_test : public gui_test::Gui_test {
 protected:
  // With an empty company map the book gets no company information, so saving the activation asks
  // for it. The default name is also part of the window title "Kolvaro - Redigér faste fakturadata
  // - Vorbik 2024" that the drivers look for, so the two must be changed together. A test that
  // creates several books gives each its own name.
  Book make_book(const Layout& chart, const std::map<std::string, std::string>& company = {},
                 const std::string& name = "Vorbik 2024") {
    Book book = folder.data.create(name, chart);
    if (!company.empty()) book.update_company_information(company);
    return book;
  }
  books_test::Stored_book_folder folder;
};

// Replaces a field's text as the user does (a key, Backspace, the text),
// then leaves it with Tab so the field reports its change.
void type_and_leave(Fl_Window& window, any_input_field& field, const std::string& text) {
  // The field is emptied first so that only the new text remains. The "x" and its Backspace make
  // sure that keys reach the field even when the text is "", where nothing else would be typed
  // before Tab.
  field.clear_text();
  gui_test::click(*field.input_);
  gui_test::type_text(window, "x");
  gui_test::press_key(window, FL_BackSpace);
  gui_test::type_text(window, text);
  gui_test::press_key(window, FL_Tab);
}

TEST_F(Debtor_activation_dialogue_test, TheCollectiveAccountIsProposedFromTheChart) {
  // The null chart stands for the small chart, where nothing is proposed and both number and name
  // stay empty.
  const struct Case {
    const char* chart;
    const char* number;
    const char* name;
  } cases[] = {
      // The chart's account with the shortcut "debitorer".
      {"Enkeltmandsvirksomhed.csv", "5120", "Tilgodehavender fra salg"},
      {"Selskab med debitorer.csv", "5120", "Debitorer"},
      {nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chart != nullptr ? c.chart : "no such account");
    // The chart's file name doubles as the book's name, which keeps the three books in the one
    // folder apart.
    Book book = make_book(c.chart != nullptr ? books_test::standard_chart(c.chart) : books_test::small_chart(), {},
                          c.chart != nullptr ? c.chart : "Uden debitorer");
    Activate_debtor_accounting_dialogue d(book, "Aktivér");
    gui_test::show_and_draw(d);
    EXPECT_EQ(d.account_field()->get_text(), c.number);
    // A label may be a null pointer, and EXPECT_STREQ holds null and "" to be different, so null
    // is turned into "" first.
    EXPECT_STREQ(d.account_name_label()->label() != nullptr ? d.account_name_label()->label() : "", c.name);
    // The normal colour is expected in the third case too: an account field that starts empty is
    // not marked as an error.
    EXPECT_EQ(books_test::background_of(*d.account_field()->field_), books_test::normal_background());
    EXPECT_EQ(Fl::focus(), d.account_field()->field_->input_) << "the user starts at the account";
    d.hide();
  }
}

TEST_F(Debtor_activation_dialogue_test, FieldsAreColouredWhenTheirTextCannotBeUsed) {
  Book book = make_book(books_test::small_chart());
  Activate_debtor_accounting_dialogue d(book, "Aktivér");
  gui_test::show_and_draw(d);
  // An error does not always mean an unknown account. 9999 is not found and gives no name, while
  // 6000 and "Salg" are found and show their names but cannot be used as the collective account.
  // "bank" is accepted for "Bankkonto", so a number is not required. The empty text is not
  // coloured, although saving with it is refused.
  const struct Case {
    const char* typed;
    bool error;
    const char* name;
  } accounts[] = {{"9999", true, ""}, {"6000", true, "Gæld"}, {"Salg", true, "Salg"},
                  {"bank", false, "Bankkonto"}, {"5100", false, "Kasse"}, {"", false, ""}};
  // One dialogue serves all the cases, so their order matters: "bank" follows three errors and
  // shows that the error colour is taken away again.
  for (const Case& c : accounts) {
    SCOPED_TRACE(c.typed);
    type_and_leave(d, *d.account_field()->field_, c.typed);
    EXPECT_EQ(books_test::background_of(*d.account_field()->field_),
              c.error ? books_test::error_background() : books_test::normal_background());
    EXPECT_EQ(d.chosen_account().name, c.name);
    EXPECT_STREQ(d.account_name_label()->label() != nullptr ? d.account_name_label()->label() : "", c.name);
  }
  // F0 fails because the number must be at least 1, with or without the F. The empty text comes
  // right after two errors and must bring back the normal colour; as with the account, it is
  // refused only on saving.
  const struct {
    const char* typed;
    bool error;
  } numbers[] = {{"abc", true}, {"F0", true}, {"", false}, {"F17", false}, {"17", false}};
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.typed);
    type_and_leave(d, *d.first_number_field(), n.typed);
    EXPECT_EQ(books_test::background_of(*d.first_number_field()),
              n.error ? books_test::error_background() : books_test::normal_background());
  }
}

// The activation's own fields are checked first, as the book checks them:
// a refusal comes before the fixed invoice data are asked for, says what is
// wrong (and what a valid first number looks like), leaves the dialogue open
// and puts the focus in the field at fault.
TEST_F(Debtor_activation_dialogue_test, RefusalsComeFirstAndKeepTheDialogueOpen) {
  Book book = make_book(books_test::small_chart(), books_test::complete_company());
  Activate_debtor_accounting_dialogue d(book, "Aktivér");
  gui_test::show_and_draw(d);
  const std::string invalid_number =
      "Første fakturanummer er ikke gyldigt.\n"
      "Skriv et helt tal fra 1 til 9999999, eventuelt med F foran, for eksempel 1 eller F1001.";
  // The last case has two faults, account 6000 and no first number. It expects the message about
  // the account, which fixes the order of the checks: account first, number second.
  const struct Case {
    const char* account;
    const char* first_number;
    std::string message;
    bool number_at_fault;
  } cases[] = {
      {"", "1", "Ugyldig debitorkonto", false},
      {"9999", "1", "Ugyldig debitorkonto", false},
      {"6000", "1", "Konto 6000 er ikke en aktivkonto", false},
      {"5100", "", invalid_number, true},
      {"5100", "abc", invalid_number, true},
      {"6000", "", "Konto 6000 er ikke en aktivkonto", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + " for \"" + c.account + "\", \"" + c.first_number + "\"");
    d.account_field()->set_text(c.account);
    d.first_number_field()->set_text(c.first_number);
    // Starting from the account field makes the focus check below count for the number cases:
    // there the refusal itself has to move the focus to the other field.
    d.account_field()->take_focus();
    // Only the refusal: the fixed invoice data would be a dialogue no step
    // expects.
    gui_test::Modal_driver driver;
    driver.dialogue(failure_title)
        .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(books_test::message_text(s), c.message);
        })
        .press("Luk");
    // Enter starts the save, and the call comes back after the driver has pressed "Luk" in the
    // refusal.
    gui_test::press_key(d, FL_Enter);
    EXPECT_TRUE(driver.finished());
    // Handling events for a moment more lets a late closing of the dialogue show up before the
    // check that it is still open.
    gui_test::pump(0.05);
    EXPECT_TRUE(d.shown());
    // The two fields have different types, so one is cast to the common base to give both branches
    // the same pointer type. The focus lies in a widget inside the field, hence contains() and not
    // a comparison with the field itself.
    generic_input_field* const at_fault =
        c.number_at_fault ? static_cast<generic_input_field*>(d.first_number_field()) : d.account_field();
    EXPECT_TRUE(at_fault->contains(Fl::focus())) << "the field at fault has the focus";
    // All the cases share this book, so an activation that slipped through in one would spoil
    // those after it.
    EXPECT_FALSE(book.debtor_accounting_is_used());
  }
}

TEST_F(Debtor_activation_dialogue_test, IncompleteCompanyDataEndTheDialogue) {
  std::map<std::string, std::string> company = books_test::complete_company();
  // One missing entry is enough to make the dialogue ask for the fixed invoice data.
  company.erase("firmabankkonto");
  Book book = make_book(books_test::small_chart(), company);
  // Both ways of leaving the invoice data must end alike. The second round uses the same book,
  // which works because the first has left the debtor accounting switched off.
  for (const bool close_box : {false, true}) {
    SCOPED_TRACE(close_box ? "close box" : "Fortryd");
    Activate_debtor_accounting_dialogue d(book, "Aktivér");
    gui_test::show_and_draw(d);
    d.account_field()->set_text("5100");
    d.first_number_field()->set_text("1");
    gui_test::Modal_driver driver;
    driver.wait_for_title("Kolvaro - Redigér faste fakturadata - Vorbik 2024");
    if (close_box)
      driver.close();
    else
      driver.press("Fortryd (Esc)");
    driver.wait_for_title("Kolvaro")
        .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(books_test::message_text(s), "Aktivering af debitormodul afbrudt - faste fakturadata ikke udfyldt");
          EXPECT_EQ(s.buttons, std::vector<std::string>{"Luk"});
        })
        .press("Luk");
    // This one click runs through both nested dialogues, the invoice data and the message about
    // the interruption. Unlike after a refusal, the activation dialogue is then closed as well.
    gui_test::click(*gui_test::find_button(d, "&Gem"));
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(d.shown());
    EXPECT_FALSE(book.debtor_accounting_is_used());
  }
}

TEST_F(Debtor_activation_dialogue_test, ActivationWithCompanyDataTypedWhenAsked) {
  Book book = make_book(books_test::standard_chart("Selskab med debitorer.csv"));
  Activate_debtor_accounting_dialogue d(book, "Kolvaro - Vorbik 2024 - Aktivér debitorregnskab");
  gui_test::show_and_draw(d);
  // Only the number is typed; the account stays the 5120 proposed from this chart, which is
  // checked in the book below.
  type_and_leave(d, *d.first_number_field(), "F101");
  gui_test::Modal_driver driver;
  driver.wait_for_title("Kolvaro - Redigér faste fakturadata - Vorbik 2024")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        // The cast to a reference throws std::bad_cast if the window is some other dialogue, so a
        // wrong window cannot be filled in unnoticed.
        for (const auto& [key, value] : books_test::complete_company())
          dynamic_cast<Edit_company_information_dialogue&>(w).field(key)->set_text(value);
      })
      .press("&Gem")
      .wait_for_title("Kolvaro")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(books_test::message_text(s), "Debitormodulet er aktiveret");
        EXPECT_EQ(s.buttons, std::vector<std::string>{"OK"});
      })
      .wait(0.3)  // it waits for the user
      .press("OK");
  // "&Gem" by its key while the number field has the focus.
  gui_test::click(*d.first_number_field()->input_);
  gui_test::press_key(d, 'g', FL_ALT);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(d.shown());

  // The checks below make sense only for an activated book, so the test stops here if it is not.
  ASSERT_TRUE(book.debtor_accounting_is_used());
  EXPECT_EQ(book.get_debtor_account_number(), Account_number{5120});
  // The F is not part of the stored number: "F101" becomes 101.
  EXPECT_EQ(book.get_next_invoice_number(), Invoice_number(101));
  EXPECT_EQ(book.get_company_information().at("cvr"), "12345678");
  // The files are read from the book's folder as bytes, which shows that the activation was
  // written out and not just held in the Book object. In the chart, account 5120 must now carry
  // "&deb" in its fourth column.
  const std::string chart = testing::read_bytes(book.get_folder() / "kontoplan.csv");
  EXPECT_NE(chart.find("\"5120\";\"Debitorer\";\"a\";\"&deb\""), std::string::npos);
  EXPECT_EQ(book.get_metadata().value("Debitorregnskab i brug"), "ja");
  const std::string metadata = testing::read_bytes(book.get_folder() / "stamdata.csv");
  EXPECT_NE(metadata.find("\"Debitorregnskab i brug\";\"ja\""), std::string::npos);
}

// Tab from the collective account goes on to the first invoice number (the
// chooser is F2's), and Shift+Tab back.
TEST_F(Debtor_activation_dialogue_test, TabGoesFromTheAccountToTheFirstNumber) {
  Book book = make_book(books_test::small_chart());
  Activate_debtor_accounting_dialogue d(book, "Aktivér");
  gui_test::show_and_draw(d);
  // Without this starting point the Tab below would prove nothing, so the test stops if the focus
  // is elsewhere.
  ASSERT_EQ(Fl::focus(), d.account_field()->field_->input_);
  gui_test::press_key(d, FL_Tab);
  EXPECT_EQ(Fl::focus(), d.first_number_field()->input_);
  gui_test::press_key(d, FL_Tab, FL_SHIFT);
  EXPECT_EQ(Fl::focus(), d.account_field()->field_->input_);
  d.hide();
}

// Enter saves in the dialogue and in the fixed invoice data it opens, each
// taking the text still being typed in its field.
TEST_F(Debtor_activation_dialogue_test, EnterSavesHereAndInTheFixedInvoiceData) {
  std::map<std::string, std::string> company = books_test::complete_company();
  // The value is kept before its entry is erased, so that the test can type the same text back and
  // compare it at the end.
  const std::string bank_account = company.at("firmabankkonto");
  company.erase("firmabankkonto");
  Book book = make_book(books_test::standard_chart("Selskab med debitorer.csv"), company);
  Activate_debtor_accounting_dialogue d(book, "Aktivér");
  gui_test::show_and_draw(d);
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro - Redigér faste fakturadata - Vorbik 2024")
      .then([&bank_account](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        any_input_field* field = dynamic_cast<Edit_company_information_dialogue&>(w).field("firmabankkonto");
        // The text is typed without leaving the field by Tab, so the Enter that follows in the
        // script has to pick it up while the field still has the focus.
        gui_test::click(*field->input_);
        gui_test::type_text(w, bank_account);
      }, "the bank account typed")
      .key(FL_Enter)
      .dialogue("Kolvaro")
      .expect_text("Debitormodulet er aktiveret")
      .key(FL_Enter);
  // Here too no Tab follows the typing. The next invoice number 101 checked below can only come
  // from text that Enter itself took over.
  gui_test::click(*d.first_number_field()->input_);
  gui_test::type_text(d, "F101");
  gui_test::press_key(d, FL_Enter);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(d.shown());
  ASSERT_TRUE(book.debtor_accounting_is_used());
  EXPECT_EQ(book.get_next_invoice_number(), Invoice_number(101));
  EXPECT_EQ(book.get_company_information().at("firmabankkonto"), bank_account);
}

// No driver is set up, since the refusal has to arrive as an error from the call before any window
// opens. The check on Fl::modal() at the end confirms that no modal window was left behind.
TEST_F(Debtor_activation_dialogue_test, ReadOnlyAndClosedBooksAreRefusedBeforeTheDialogue) {
  {
    Book book = make_book(books_test::small_chart(), {}, "Skrivebeskyttet");
    book.set_read_only(true);
    EXPECT_EQ(test::error_of([&] { run_debtor_activation_dialogue(book); }), "Regnskabet er skrivebeskyttet");
  }
  {
    Book book = make_book(books_test::small_chart(), {}, "Afsluttet");
    book.set_closed();
    EXPECT_EQ(test::error_of([&] { run_debtor_activation_dialogue(book); }), "Regnskabet er afsluttet");
  }
  EXPECT_EQ(Fl::modal(), nullptr);
}

}  // namespace
}  // namespace sarnik
