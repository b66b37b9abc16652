// Recording an invoice issued elsewhere: the date warnings when posting, the
// question without voucher files, the posting with its voucher files under
// the invoice's number, a credit note, the dialogue ready for the next
// invoice, and the menu entry of the main window.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_gui/debtors/customers_test_support.hpp"
#include "kolvaro_gui/debtors/invoice_test_support.hpp"
#include "kolvaro_gui/debtors/record_invoice_dialogue.hpp"
#include "kolvaro_gui/main_window/main_window_support.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

const char* const title = "Kolvaro - Fakturabog - Bogfør eksisterende faktura/kreditnota";
const Simple_date today(2024, 6, 15);

const char* const old_warning =
    "Fakturadato ligger mere end 60 dage tilbage\n"
    "Bogføring af en allerede udstedt faktura skal ske snarest muligt!\n"
    "Du kan åbne for bogføring af \"ældre\" bilag under\n"
    "\"Indstillinger\" -> \"Midlertidige indstillinger\"";
const char* const last_day_warning =
    "Posteringer på regnskabsårets første og sidste dag bør forbeholdes\n"
    "revisor til brug for primo- og ultimoposteringer.\n"
    "Hvis du vil postere på en af disse dage, kan du åbne for dette\n"
    "under menupunktet \"Indstillinger\" -> \"Midlertidige indstillinger\"";

Record_invoice_dialogue& dialogue_of(Fl_Window& w) {
  auto* d = dynamic_cast<Record_invoice_dialogue*>(&w);
  if (d == nullptr) gui_test::fail_test(std::string("not the record dialogue: ") + (w.label() ? w.label() : ""));
  return *d;
}

// Clicks into the field's text box and types the text, then Tab, as a user
// leaves a field.
void type_into(Fl_Window& w, Fl_Widget& field, const std::string& text) {
  gui_test::click(field);
  gui_test::press_key(w, 'a', FL_CTRL);
  gui_test::type_text(w, text);
  gui_test::press_key(w, FL_Tab);
}

// Expects the message's text exactly and closes it with `button`.
void expect_message(gui_test::Modal_driver& driver, const std::string& message_title, const std::string& text,
                    const std::string& button) {
  driver.dialogue(message_title)
      .then([text](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
        ASSERT_GE(seen.texts.size(), 2u) << seen.text();
        EXPECT_EQ(seen.texts[1], text);
      }, "the text " + text)
      .press(button);
}

class Record_invoice_dialogue_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    Book chart;
    invoice_test::fill_invoice_book(chart);
    Customers customers;
    customers.add_or_update(gui_test::customer("jensen", "jen", "Jensen ApS"), false);
    data.temporary.allow_old_vouchers = true;  // the posting's own rule goes by the real date
    book = Book::create_new_book(data.files, data.general, data.temporary, "Fakturabog", Simple_date(2024, 1, 1),
                                 Simple_date(2024, 12, 31), Book_test_access::layout(chart),
                                 Book_test_access::vat_codes(chart), {}, customers, {}, Invoices{},
                                 Debtor_accounting_data{true, Account_number{5100}, Invoice_number{20}}, {});
    sale = invoice_test::product("kaffe", 1000, "100,00", "U25");
  }
  // The dialogue run modally, as the main window runs it, with the test's
  // today; `inspect` sees it before it is destroyed.
  void run(const std::function<void(Record_invoice_dialogue&)>& inspect = {}) {
    run_dialogue<Record_invoice_dialogue>(
        [&](Record_invoice_dialogue& d) {
          folder = d.temporary_folder;
          if (inspect) inspect(d);
        },
        book, data.general, warnings, [] { return today; });
  }
  // A complete invoice in the dialogue: Jensen, dated 2024-06-01, due
  // 2024-06-15, two units of coffee.
  void fill_invoice(Fl_Window& w, bool credit_note, const char* date = "2024-06-01") {
    Record_invoice_dialogue& d = dialogue_of(w);
    type_into(w, *d.customer_field, "jen");
    type_into(w, *d.invoice_date_field->input_, date);
    type_into(w, *d.due_date_field->input_, "2024-06-15");
    if (credit_note) gui_test::click(*d.credit_note_button);
    d.items = {invoice_test::item(book, sale, 2)};
    d.update();
  }
  std::string journal_file() const { return testing::read_bytes(book.get_folder() / "posteringer.csv"); }

  testing::Temp_folder base;
  Temporary_directory_guard temporary = create_temporary_directory("kolvaro-temp-", base.path());
  test::Stored_books data;
  Temporary_settings warnings;  // the dialogue's warnings: nothing allowed
  Book book;
  Product sale;
  fs::path folder;
};

// The user types the invoice date, Tab and the due date in one go: no
// message opens on leaving the date field, so no key typed next is lost.
TEST_F(Record_invoice_dialogue_test, KeysTypedAfterAnOldDateReachTheNextField) {
  gui_test::Modal_driver driver;
  driver.dialogue(title).then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
    Record_invoice_dialogue& d = dialogue_of(w);
    gui_test::click(*d.invoice_date_field->input_);
    gui_test::type_text(w, "2024-04-15\t2024-06-15\t");
    EXPECT_EQ(d.invoice_date_field->get_text(), "2024-04-15");
    EXPECT_EQ(d.due_date_field->get_text(), "2024-06-15");
    EXPECT_EQ(gui_test::dialogues_seen(), std::vector<std::string>{title}) << "a message took the keys";
    d.invoice_date_field->clear_text();
    d.due_date_field->clear_text();
    d.update();
  }, "the dates typed in one go");
  driver.dialogue(title).key(FL_Escape);
  run();
  EXPECT_TRUE(driver.finished());
}

// The date's warnings come when the invoice is posted (F10), once per date,
// before the posting's own checks.
TEST_F(Record_invoice_dialogue_test, DateWarningsWhenPosting) {
  gui_test::Modal_driver driver;
  auto type_date = [&driver](const char* date) {
    driver.dialogue(title).then([date](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
      type_into(w, *dialogue_of(w).invoice_date_field->input_, date);
    }, std::string("the date ") + date);
  };
  // 61 days back is old: warned at F10, once.
  type_date("2024-04-15");
  driver.dialogue(title).key(FL_F + 10);
  expect_message(driver, "Pas nu på!", old_warning, "Luk");
  expect_message(driver, "Fejl ved bogføring af fakturaen", "Kunde ikke valgt", "Luk");
  driver.dialogue(title).key(FL_F + 10);
  expect_message(driver, "Fejl ved bogføring af fakturaen", "Kunde ikke valgt", "Luk");
  // 60 days back is not old.
  type_date("2024-04-16");
  driver.dialogue(title).key(FL_F + 10);
  expect_message(driver, "Fejl ved bogføring af fakturaen", "Kunde ikke valgt", "Luk");
  // The last day of the year.
  type_date("2024-12-31");
  driver.dialogue(title).key(FL_F + 10);
  expect_message(driver, "Pas nu på!", last_day_warning, "Luk");
  expect_message(driver, "Fejl ved bogføring af fakturaen", "Kunde ikke valgt", "Luk");
  // Outside the year: warned, and the posting refuses; the next F10 only
  // refuses.
  type_date("2025-01-05");
  driver.dialogue(title).then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
    type_into(w, *dialogue_of(w).customer_field, "jen");
  }, "a customer");
  driver.dialogue(title).key(FL_F + 10);
  expect_message(driver, "Pas nu på!", "Fakturadato er udenfor regnskabsåret!", "Luk");
  expect_message(driver, "Fejl ved bogføring af fakturaen", "Fakturadato er udenfor regnskabsåret", "Luk");
  driver.dialogue(title).key(FL_F + 10);
  expect_message(driver, "Fejl ved bogføring af fakturaen", "Fakturadato er udenfor regnskabsåret", "Luk");
  // A date after today is shown in the future colours, not refused.
  driver.dialogue(title).then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
    Record_invoice_dialogue& d = dialogue_of(w);
    type_into(w, *d.invoice_date_field->input_, "2024-07-01");
    EXPECT_EQ(d.invoice_date_field->input_->color(), to_fl_color(look_and_feel.inverse_colours_.background));
    type_into(w, *d.invoice_date_field->input_, "2024-06-14");
    EXPECT_EQ(d.invoice_date_field->input_->color(), to_fl_color(look_and_feel.normal_colours_.background));
  }, "the future date");
  driver.dialogue(title).key(FL_Escape);
  expect_message(driver, "Kolvaro", "Fakturaen er ikke bogført!", "&Slet fakturaen");
  run();
  EXPECT_TRUE(driver.finished());
  EXPECT_TRUE(book.get_invoices().empty());
  EXPECT_FALSE(fs::exists(folder)) << "the dialogue's end removes its folder";
}

TEST_F(Record_invoice_dialogue_test, PostsWithTheVoucherFilesUnderTheInvoicesNumber) {
  const fs::path scan1 = base.path() / "faktura side 1.pdf";
  const fs::path scan2 = base.path() / "faktura side 2.pdf";
  testing::write_bytes(scan1, "%PDF-1.4 side 1");
  testing::write_bytes(scan2, "%PDF-1.4 side 2");
  const Invoice_number first = book.get_next_invoice_number();

  gui_test::Modal_driver driver;
  // Without voucher files the user is asked; "Hov" posts nothing.
  driver.dialogue(title).then([&](Fl_Window& w, const gui_test::Dialogue_snapshot&) { fill_invoice(w, false); },
                              "an invoice");
  driver.dialogue(title).key(FL_F + 10);
  driver.dialogue("Kolvaro").expect_text("Der er ikke vedhæftet nogen bilagsfil!").press("Hov, det er en fejl! (Esc)");
  expect_message(driver, "Fejl ved bogføring af fakturaen", "Afbrudt - Vedhæft en bilagsfil", "Luk");
  // F4 shows the voucher files of the invoice.
  driver.dialogue(title).key(FL_F + 4);
  driver.dialogue("Kolvaro - Fakturabog - Bilagsfiler hørende til fakturaen").key(FL_Escape);
  // Two files under the placeholder key, then posted.
  driver.dialogue(title).then([&](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
    Record_invoice_dialogue& d = dialogue_of(w);
    EXPECT_TRUE(book.get_invoices().empty()) << "nothing posted";
    EXPECT_EQ(d.customer.name, "Jensen ApS") << "the input kept";
    d.vouchers.add(Record_invoice_dialogue::placeholder_key(), scan1);
    d.vouchers.add(Record_invoice_dialogue::placeholder_key(), scan2);
    EXPECT_EQ(d.vouchers.count(Transaction_or_invoice_number("F117")), 2);
  }, "two voucher files");
  driver.dialogue(title).key(FL_F + 10);
  expect_message(driver, "Kolvaro", "Fakturaen er bogført", "OK");
  driver.dialogue(title).then([&](Fl_Window& w, const gui_test::Dialogue_snapshot& seen) {
    Record_invoice_dialogue& d = dialogue_of(w);
    EXPECT_EQ(d.invoice_number, first.next());
    EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), first.next().to_string()), seen.texts.end());
    EXPECT_EQ(d.customer_field->get_text(), "");
    EXPECT_EQ(d.invoice_date_field->get_text(), "");
    EXPECT_EQ(d.due_date_field->get_text(), "");
    EXPECT_TRUE(d.items.empty());
    EXPECT_EQ(d.item_table->rows(), 0);
    EXPECT_TRUE(d.vouchers.empty());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(d.temporary_folder))
      if (entry.path().extension() == ".pdf") left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_TRUE(d.customer_field->contains(Fl::focus()));
  }, "ready for the next invoice");
  // A credit note next, posted without files on purpose.
  driver.dialogue(title).then([&](Fl_Window& w, const gui_test::Dialogue_snapshot&) { fill_invoice(w, true); },
                              "a credit note");
  driver.dialogue(title).key(FL_F + 10);
  driver.dialogue("Kolvaro").press("Det er med &vilje");
  expect_message(driver, "Kolvaro", "Kreditnotaen er bogført", "OK");
  // The close box closes at once once nothing is entered.
  driver.dialogue(title).close();
  run();
  EXPECT_TRUE(driver.finished());

  ASSERT_EQ(book.get_invoices().size(), 2u);
  const Invoice& invoice = book.get_invoices().at(first);
  EXPECT_EQ(invoice.customer_uuid, "jensen");
  EXPECT_EQ(invoice.invoice_date, Simple_date(2024, 6, 1));
  EXPECT_EQ(invoice.due_date, Simple_date(2024, 6, 15));
  EXPECT_EQ(invoice.total, Money("250,00"));
  const Invoice& credit_note = book.get_invoices().at(first.next());
  EXPECT_EQ(credit_note.total, Money("-250,00"));
  EXPECT_EQ(book.get_next_invoice_number(), first.next().next());
  const auto& counts = book.get_vouchers().file_counts();
  const auto files = counts.find(Transaction_or_invoice_number(first));
  ASSERT_NE(files, counts.end());
  EXPECT_EQ(files->second, 2);
  EXPECT_EQ(counts.count(Transaction_or_invoice_number("F117")), 0u);
  EXPECT_NE(journal_file().find("registreret for "), std::string::npos);
  EXPECT_EQ(journal_file().find("udstedt til "), std::string::npos);
  EXPECT_FALSE(fs::exists(folder));
}

// The register and journal stood, only moving the voucher files failed: the
// failure is shown, and the invoice counts as posted.
TEST_F(Record_invoice_dialogue_test, PostingWhoseVoucherFilesFailedToMoveCountsAsPosted) {
  const fs::path scan = base.path() / "faktura.pdf";
  testing::write_bytes(scan, "%PDF-1.4");
  const Invoice_number first = book.get_next_invoice_number();
  Fault_injecting_file_system probe;
  Fault_injecting_file_system faults;
  auto post_under = [](Fault_injecting_file_system& layer) {
    return [&layer](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
      Scoped_file_system scope(layer);
      gui_test::press_key(w, FL_F + 10);
    };
  };
  gui_test::Modal_driver driver;
  // A posting without voucher files counts the renames of the book's files.
  driver.dialogue(title).then([&](Fl_Window& w, const gui_test::Dialogue_snapshot&) { fill_invoice(w, false); },
                              "an invoice");
  driver.dialogue(title).then(post_under(probe), "F10, counted");
  driver.dialogue("Kolvaro").press("Det er med &vilje");
  expect_message(driver, "Kolvaro", "Fakturaen er bogført", "OK");
  driver.dialogue(title).then([&](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
    fill_invoice(w, false, "2024-06-02");
    dialogue_of(w).vouchers.add(Record_invoice_dialogue::placeholder_key(), scan);
    faults.fail_call(File_operation::rename, probe.calls(File_operation::rename) + 1);
  }, "the next invoice with a file");
  driver.dialogue(title).then(post_under(faults), "F10, the file's move failing");
  driver.dialogue("Fejl ved bogføring af fakturaen").press("Luk");
  expect_message(driver, "Kolvaro", "Fakturaen er bogført", "OK");
  driver.dialogue(title).then([&](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
    Record_invoice_dialogue& d = dialogue_of(w);
    EXPECT_EQ(d.invoice_number, first.next().next());
    EXPECT_TRUE(d.items.empty());
    EXPECT_TRUE(d.vouchers.empty());
  }, "cleaned");
  driver.dialogue(title).close();
  run();
  EXPECT_TRUE(driver.finished());
  EXPECT_TRUE(faults.failed());
  EXPECT_EQ(book.get_invoices().size(), 2u);
  EXPECT_EQ(book.get_next_invoice_number(), first.next().next());
}

class Record_invoice_view_test : public test::Main_window_fixture {};

TEST_F(Record_invoice_view_test, MenuEntryRunsTheDialogueAndShowsThePreviousView) {
  testing::Temp_folder scratch;
  const Temporary_directory_guard temporary = create_temporary_directory("kolvaro-temp-", scratch.path());
  gui_test::store_debtor_book(data, {gui_test::customer("u1", "a", "Anders")}, {});
  test::mark_backed_up(data, "Kundebog");
  Kolvaro_main_window& w = make_window();
  w.open_book("Kundebog");
  ASSERT_TRUE(w.book().is_valid());
  test::pick_menu_item(w, "&Debitormodul/&Kunder");
  ASSERT_EQ(w.now_showing_type(), Showing_type::customers);
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro - Kundebog - Bogfør eksisterende faktura/kreditnota")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
        EXPECT_NE(std::find(seen.buttons.begin(), seen.buttons.end(), "Bogfør (F10)"), seen.buttons.end());
      }, "the dialogue")
      .key(FL_Escape);
  test::pick_menu_item(w, "&Debitormodul/&Bogfør eksisterende faktura/kreditnota");
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(w.now_showing_type(), Showing_type::customers);
}

}  // namespace
}  // namespace sarnik
