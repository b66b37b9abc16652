#include "kolvaro_gui/gui_test_kit.hpp"
// The new-invoice dialogue on a debtor book folder: issuing (F10) writes the
// PDF, posts the invoice with the PDF as its first voucher, copies the PDF
// to the chosen folder and empties the dialogue; the failures before the
// posting change nothing; the draft (F8); a calculation that cannot be made
// closes the dialogue, while a line too large for the invoice is refused in
// the line dialogue; the close question.
#include <FL/Fl_Input.H>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/open_file.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"
#include "kolvaro_gui/debtors/invoice_test_support.hpp"
#include "kolvaro_gui/debtors/new_invoice_dialogue.hpp"
#include "kolvaro_gui/main_window/main_window_support.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using invoice_test::product;
using testing::read_bytes;

const char* const invoice_title = "Kolvaro - Debitorbog - Ny faktura/kreditnota";

std::string label_text(const Fl_Widget* w) { return w->label() != nullptr ? w->label() : ""; }

std::vector<std::string> files_under(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

class New_invoice_dialogue_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    temporary.emplace(create_temporary_directory("kolvaro-temp-", scratch.path()));
    data.general.old_voucher_days = 20000;  // the 2024 dates are not old
    fs::create_directory(copy_folder);
    fs::create_directory(outside);
    book = create_book("Debitorbog");
  }

  // A debtor book of 2024 in the data folder: sales with and without VAT,
  // the debtor account, customer «jensen», three products, next number F12.
  Book create_book(const std::string& name) {
    Layout chart;
    chart.add_account(test::test_account(1000, "Salg", Account_type::income, "U25"));
    chart.add_account(test::test_account(1100, "Salg uden moms", Account_type::income));
    chart.add_account(test::test_account(5100, "Debitorer", Account_type::asset, "", 0, "&deb"));
    chart.add_account(test::test_account(6900, "Salgsmoms", Account_type::liability, ""));
    Vat_codes codes;
    test::add_vat_spec(codes, "U25", "6900", 25.0f, 1.0f);
    test::add_vat_spec(codes, "K", "6900", 25.0f, 0.5f);
    Customers customers;
    Customer jensen;
    jensen.internal_uuid = "6f1c2a7e-0d4b-4c1e-9a57-3b8e2f9d1c01";
    jensen.shortcut = "jensen";
    jensen.name = "Jensen ApS";
    customers.add_or_update(jensen, false);
    Debtor_accounting_data debtor;
    debtor.used = true;
    debtor.debtor_account = Account_number{5100};
    debtor.next_invoice_number = Invoice_number(12);
    std::map<std::string, std::string> company = {{"firmanavn", "Vorbik ApS"},
                                                  {"cvr", "12345678"},
                                                  {"firmaadr", "Havnegade 1, 5000 Odense C"},
                                                  {"firmabanknavn", "Fynsbank"},
                                                  {"firmabankreg", "1234"},
                                                  {"firmabankkonto", "0001234567"},
                                                  {"respit", "8"}};
    return Book::create_new_book(data.files, data.general, data.temporary, name, Simple_date(2024, 1, 1),
                                 Simple_date(2024, 12, 31), chart, codes, {}, customers,
                                 {product("kaffe", 1000, "12,50", "U25", "stk"), product("fragt", 1100, "75,00", "", ""),
                                  product("halv", 1000, "10,00", "K", "")},
                                 Invoices{}, debtor, company);
  }

  std::unique_ptr<New_invoice_dialogue> make_dialogue(Simple_date today = Simple_date(2024, 6, 3)) {
    auto d = std::make_unique<New_invoice_dialogue>(book, installation, data.general,
                                                    [today] { return today; });
    gui_test::show_and_draw(*d);
    return d;
  }

  // The customer and one line as the dialogue's own fields and update hold
  // them.
  void fill(New_invoice_dialogue& d, const char* shortcut = "kaffe", int quantity = 4) {
    d.customer_field->set_text("jensen");
    const Product p = *find_product_by_shortcut(book.get_products(), shortcut);
    Invoice_item item;
    item.set_product(p, book.get_layout());
    if (item.has_unit()) item.quantity = Quantity::whole(quantity);
    item.update_amount();
    d.items.push_back(item);
    d.update();
  }

  std::string register_file() { return read_bytes(book.get_folder() / "fakturaer.csv"); }
  std::map<std::string, std::string> book_files() { return test::folder_picture(book.get_folder()); }

  Scoped_unsynced_files unsynced;
  testing::Temp_folder scratch;
  std::optional<Temporary_directory_guard> temporary;
  test::Stored_books data;
  Kolvaro_installation_files installation{KOLVARO_SOURCE_DIR "/installation/kolvaro", data.folder.path(), "Kolvaro\n",
                                          "v1.0.22"};
  fs::path copy_folder = scratch.path() / "kopier";
  fs::path outside = scratch.path() / "hentet";
  Book book;
};

// At every text size the dialogue fits the screen, with its amounts, its
// credit note button and its buttons inside (at the largest size it was
// wider than the screen, the VAT and the total off it).
TEST_F(New_invoice_dialogue_test, FitsTheScreenAtEveryTextSize) {
  const Work_area room = window_room();
  for (const double zoom : {0.8, 0.9, 1.0, 1.2, 1.4}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    const Scoped_look_and_feel_change keep;
    look_and_feel.set_zoom(zoom);
    auto d = make_dialogue();
    EXPECT_LE(d->w(), room.w);
    EXPECT_LE(d->h(), room.h);
    const auto inside = [&](Fl_Widget& widget, const std::string& what) {
      EXPECT_TRUE(gui_test::inside_window(*d, widget)) << what;
    };
    inside(*d->credit_note_button, "credit note");
    inside(*d->item_table, "lines");
    for (Label* amount : {d->vat_liable_label, d->vat_label, d->vat_free_label, d->total_label})
      inside(*amount, "amount");
    const gui_test::Dialogue_snapshot s = gui_test::snapshot(*d);
    for (const std::string& button : s.buttons) inside(*gui_test::find_button(*d, button), button);
    d->hide();
  }
}

// The whole way, as the user goes it: customer typed, a line through the
// line dialogue, a file attached, F10, the folder chosen. The invoice is in
// the register and the journal of the book folder with its PDF as first
// voucher; the copy lies in the folder; the dialogue is ready for the next.
TEST_F(New_invoice_dialogue_test, IssuingPostsTheInvoiceWithItsPdfAndCopiesIt) {
  auto d = make_dialogue();
  EXPECT_EQ(d->label(), std::string(invoice_title));
  EXPECT_STREQ(d->number_label->label(), "F12");
  EXPECT_STREQ(d->date_label->label(), "2024-06-03");
  EXPECT_EQ(d->due_date_field->get_text(), "2024-06-11") << "the company's payment term of 8 days";
  EXPECT_EQ(label_text(d->total_label), "") << "no amounts before the first change";

  // The customer field has the focus: the user types at once.
  gui_test::type_text(*d, "jensen");
  gui_test::press_key(*d, FL_Tab);
  EXPECT_EQ(d->customer.name, "Jensen ApS");
  {
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro - Debitorbog - Tilføj post til faktura")
        .then([](Fl_Window& w, const auto&) {
          auto& line = dynamic_cast<Invoice_item_dialogue&>(w);
          gui_test::click(*line.product_field->display_);
          gui_test::type_text(line, "kaffe");
          gui_test::press_key(line, FL_Tab);
        })
        .set_input("Antal", "4")
        .press("&Gem");
    gui_test::press_key(*d, FL_F + 3);
    ASSERT_TRUE(driver.finished());
  }
  EXPECT_STREQ(d->vat_liable_label->label(), "50,00");
  EXPECT_STREQ(d->vat_label->label(), "12,50");
  EXPECT_STREQ(d->vat_free_label->label(), "0,00");
  EXPECT_STREQ(d->total_label->label(), "62,50");
  gui_test::set_input(*d, "att.", "Hans Jensen");
  gui_test::set_input(*d, "Kundens ref.", "Ordre 77");
  {
    // F4, a file chosen there, Esc back to the invoice.
    gui_test::Scripted_choosers files;
    files.choose(Chooser_kind::open_files, {testing::make_file(outside, "følgeseddel.pdf",
                                                                testing::pdf_bytes("følgeseddel"))
                                                .string()});
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro - Debitorbog - Bilagsfiler hørende til fakturaen").key(FL_F + 4).key(FL_Escape);
    gui_test::press_key(*d, FL_F + 4);
    ASSERT_TRUE(driver.finished());
  }

  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::folder, {copy_folder.string()});
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro").expect_text("Fakturaen er bogført, og pdf-filen er kopieret til den valgte mappe.").press("OK");
  gui_test::press_key(*d, FL_F + 10);
  ASSERT_TRUE(driver.finished());
  ASSERT_EQ(choosers.requests().size(), 1u);
  EXPECT_EQ(choosers.requests()[0].request.title, "Vælg mappe, hvortil faktura (pdf-format) kopieres");
  EXPECT_EQ(data.files.get_folder_setting("kopi_faktura"), fs::absolute(copy_folder));

  const std::string pdf_name = "Faktura 12 fra Vorbik ApS.pdf";
  EXPECT_EQ(files_under(copy_folder), std::vector<std::string>{pdf_name});
  EXPECT_EQ(read_bytes(copy_folder / pdf_name).substr(0, 5), "%PDF-");

  // The book as it opens again from its folder.
  book = Book();
  d.reset();  // the dialogue refers to the book: gone first
  Book reopened = data.open("Debitorbog");
  const Invoice invoice = get_invoice(reopened.get_invoices(), Invoice_number(12));
  EXPECT_EQ(invoice.customer_uuid, "6f1c2a7e-0d4b-4c1e-9a57-3b8e2f9d1c01");
  EXPECT_EQ(invoice.invoice_date, Simple_date(2024, 6, 3));
  EXPECT_EQ(invoice.due_date, Simple_date(2024, 6, 11));
  EXPECT_EQ(invoice.total, Money("62,50"));
  EXPECT_EQ(reopened.get_next_invoice_number().to_string(), "F13");
  EXPECT_NE(read_bytes(reopened.get_folder() / "posteringer.csv").find("udstedt til Jensen ApS"), std::string::npos);
  std::vector<std::string> vouchers;
  for (const Voucher_record& r : reopened.get_vouchers().voucher_list())
    vouchers.push_back(r.transaction_number.to_string() + " " + r.filename);
  ASSERT_EQ(vouchers.size(), 2u);
  EXPECT_NE(vouchers[0].find("F12"), std::string::npos);
  EXPECT_NE(vouchers[0].find(pdf_name), std::string::npos) << vouchers[0];
  EXPECT_NE(vouchers[1].find("følgeseddel.pdf"), std::string::npos) << vouchers[1];
}

TEST_F(New_invoice_dialogue_test, AfterIssuingTheDialogueIsReadyForTheNext) {
  auto d = make_dialogue();
  fill(*d);
  gui_test::set_input(*d, "att.", "Hans Jensen");
  gui_test::set_input(*d, "Kundens ref.", "Ordre 77");
  d->credit_note_button->value(1);
  d->update();
  d->voucher_files.add(Transaction_or_invoice_number(Invoice_number(12)),
                       testing::make_file(outside, "bilag.pdf", testing::pdf_bytes("bilag")));
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::folder, {copy_folder.string()});
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro").expect_text("Kreditnota er bogført, og pdf-filen er kopieret til den valgte mappe.").press("OK");
  d->issue();
  ASSERT_TRUE(driver.finished());
  EXPECT_EQ(choosers.requests()[0].request.title, "Vælg mappe, hvortil kreditnota (pdf-format) kopieres");
  EXPECT_EQ(files_under(copy_folder), std::vector<std::string>{"Kreditnota 12 fra Vorbik ApS.pdf"});
  EXPECT_EQ(get_invoice(book.get_invoices(), Invoice_number(12)).total, Money("-62,50"));

  EXPECT_STREQ(d->number_label->label(), "F13");
  EXPECT_EQ(d->invoice_number.to_string(), "F13");
  EXPECT_EQ(d->credit_note_button->value(), 0);
  EXPECT_FALSE(d->is_credit_note);
  EXPECT_EQ(d->customer_field->get_text(), "");
  EXPECT_TRUE(d->customer.internal_uuid.empty());
  EXPECT_TRUE(d->items.empty());
  EXPECT_EQ(d->item_table->rows(), 0);
  EXPECT_TRUE(d->voucher_files.empty());
  EXPECT_EQ(d->att_field->get_text(), "Hans Jensen");
  EXPECT_EQ(d->reference_field->get_text(), "Ordre 77");
  EXPECT_EQ(d->att_text, "Hans Jensen");
  EXPECT_STREQ(d->total_label->label(), "0,00");
  EXPECT_EQ(d->due_date_field->get_text(), "2024-06-11");
  // Nothing left to ask about: Esc closes.
  gui_test::press_key(*d, FL_Escape);
  EXPECT_FALSE(d->shown());
}

// Failures before the posting: shown titled by the document's kind; the
// book's files stay as they were and the dialogue keeps its input. The
// customer's name pasted into "Kunde" with a no-break space, as it shows
// where it was copied from, is that customer: F10 goes on to the folder.
TEST_F(New_invoice_dialogue_test, FailuresBeforeThePostingChangeNothing) {
  const struct Case {
    const char* name;
    bool credit_note;
    Simple_date today;
    int old_voucher_days;
    bool choose;
    const char* title;
    const char* error;
    const char* pasted_customer = nullptr;  // else the shortcut set
  } cases[] = {
      {"customer pasted with a no-break space, chooser cancelled", false, Simple_date(2024, 6, 3), 20000, false,
       "Fejl ved bogføring af fakturaen", "Mappe til faktura ikke valgt", "Jensen\u00A0ApS"},
      {"folder chooser cancelled", false, Simple_date(2024, 6, 3), 20000, false, "Fejl ved bogføring af fakturaen",
       "Mappe til faktura ikke valgt"},
      {"credit note, chooser cancelled", true, Simple_date(2024, 6, 3), 20000, false,
       "Fejl ved bogføring af kreditnotaen", "Mappe til kreditnota ikke valgt"},
      {"first day of the year", false, Simple_date(2024, 1, 1), 20000, true, "Fejl ved bogføring af fakturaen",
       "Posteringer på regnskabsårets første og sidste dag bør forbeholdes\nrevisor til brug for primo- og "
       "ultimoposteringer."},
      {"an old voucher", false, Simple_date(2024, 6, 3), 60, true, "Fejl ved bogføring af fakturaen",
       "Bogføring af et bilag skal ske snarest muligt!\nDu kan åbne for bogføring af \"ældre\" bilag under"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data.general.old_voucher_days = c.old_voucher_days;
    auto d = make_dialogue(c.today);
    fill(*d);
    d->credit_note_button->value(c.credit_note ? 1 : 0);
    d->update();
    if (c.pasted_customer != nullptr) {
      d->customer_field->set_text("");
      d->update();
      gui_test::click(*d->customer_field->display_);
      gui_test::paste_text(*d, c.pasted_customer);
      gui_test::press_key(*d, FL_Tab);
      EXPECT_EQ(d->customer_field->get_text(), "Jensen ApS") << "the stored name shown";
    }
    const auto before = book_files();
    gui_test::Scripted_choosers choosers;
    if (c.choose)
      choosers.choose(Chooser_kind::folder, {copy_folder.string()});
    else
      choosers.cancel(Chooser_kind::folder);
    gui_test::Modal_driver driver;
    driver.dialogue(c.title).expect_text(c.error).press("Luk");
    gui_test::press_key(*d, FL_F + 10);
    ASSERT_TRUE(driver.finished());
    EXPECT_EQ(book_files(), before);
    EXPECT_TRUE(book.get_invoices().empty());
    EXPECT_TRUE(files_under(copy_folder).empty());
    EXPECT_EQ(d->items.size(), 1u);
    EXPECT_EQ(d->customer.name, "Jensen ApS");
    EXPECT_TRUE(d->shown());
    if (!c.choose) {
      bool pdf_written = false;
      for (const std::string& name : files_under(temporary_directory()))
        pdf_written = pdf_written || name.ends_with(".pdf");
      EXPECT_FALSE(pdf_written) << "no PDF is made before a folder is chosen";
    }
    d->items.clear();
    d->customer_field->set_text("");
    d->update();
    d->hide();
  }
}

// The copy's folder chosen in the data folder (the book's own, or a new one
// there) is refused with the reason and asked again; given up, the invoice
// is not posted and nothing is written.
TEST_F(New_invoice_dialogue_test, ACopyFolderInTheDataFolderIsRefusedAndAskedAgain) {
  set_data_folder_closed_to_output(data.folder.path());  // as the main window does
  auto d = make_dialogue();
  fill(*d);
  const auto before = book_files();
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::folder, {book.get_folder().string()});
  choosers.choose(Chooser_kind::folder, {(data.folder.path() / "kopier").string()});
  choosers.cancel(Chooser_kind::folder);
  gui_test::Modal_driver driver;
  driver.dialogue("Vælg en anden mappe")
      .expect_text("Mappen \"" + book.get_folder().string() + "\"\nligger i Kolvaros datamappe")
      .press("Luk")
      .dialogue("Vælg en anden mappe")
      .expect_text("Mappen \"" + (data.folder.path() / "kopier").string() + "\"")
      .press("Luk")
      .dialogue("Fejl ved bogføring af fakturaen")
      .expect_text("Mappe til faktura ikke valgt")
      .press("Luk");
  gui_test::press_key(*d, FL_F + 10);
  ASSERT_TRUE(driver.finished());
  EXPECT_EQ(choosers.requests().size(), 3u);
  EXPECT_EQ(book_files(), before);
  EXPECT_TRUE(book.get_invoices().empty());
  EXPECT_FALSE(fs::exists(data.folder.path() / "kopier"));
  EXPECT_EQ(d->items.size(), 1u) << "the invoice is still there to be issued";
  d->items.clear();
  d->customer_field->set_text("");
  d->update();
  d->hide();
}

// The copy refuses to replace a file of the PDF's name: the invoice stays
// posted, the user learns where the PDF is, and the dialogue is emptied.
TEST_F(New_invoice_dialogue_test, ACopyThatFailsLeavesTheInvoicePosted) {
  auto d = make_dialogue();
  fill(*d);
  const fs::path taken = copy_folder / "Faktura 12 fra Vorbik ApS.pdf";
  std::ofstream(taken) << "en anden fil";
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::folder, {copy_folder.string()});
  gui_test::Modal_driver driver;
  driver.dialogue("Fejl ved kopiering af pdf-fil til den valgte mappe").press("Luk");
  driver.dialogue("Kolvaro").expect_text("Fakturaen er bogført - pdf-filen kan hentes under 'Vis'->'Bilagsfiler'.").press("OK");
  d->issue();
  ASSERT_TRUE(driver.finished());
  EXPECT_EQ(read_bytes(taken), "en anden fil");
  EXPECT_TRUE(invoice_number_exists(book.get_invoices(), Invoice_number(12)));
  EXPECT_EQ(d->invoice_number.to_string(), "F13");
  EXPECT_TRUE(d->items.empty());
}

// Sequence numbers end at 999999. An invoice of one VAT line takes five:
// three postings, the comment naming the customer and one comment per
// voucher file (the PDF first). A journal with too few left refuses the
// invoice before anything is written, whichever of the five would not fit;
// one with exactly enough posts it, and the full journal refuses the next.
TEST_F(New_invoice_dialogue_test, AJournalWithoutSequenceNumbersForTheInvoiceRefusesIt) {
  const char* const full = "Posteringsjournalen er fuld: der er ikke flere sekvensnumre";
  const struct Case {
    const char* name;
    int left;  // sequence numbers after the journal's last line
    bool attached_file;
    bool posted;
  } cases[] = {
      {"the postings do not fit", 2, false, false},
      {"the customer's comment does not fit", 3, false, false},
      {"the PDF's comment does not fit", 4, false, false},
      {"an attached file's comment does not fit", 5, true, false},
      {"just enough", 5, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The book as stored: its journal's one line, a comment, is numbered
    // 999999 - left.
    const std::string name = "Fuld journal " + std::to_string(++n);
    book = create_book(name);
    const int last = 999999 - c.left;
    Journal& journal = Book_test_access::journal(book);
    journal = Journal();
    journal.set_last_sequence_number(Sequence_number{last - 1});
    book.add_journal_comments({{Transaction_or_invoice_number{}, "Overført fra det gamle system"}});
    book = Book();
    book = data.open(name);
    ASSERT_EQ(book.get_journal().last_sequence_number(), Sequence_number{last});

    auto d = make_dialogue();
    fill(*d);
    if (c.attached_file)
      d->voucher_files.add(Transaction_or_invoice_number(Invoice_number(12)),
                           testing::make_file(outside, "bilag.pdf", testing::pdf_bytes("bilag")));
    const auto before = book_files();
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::folder, {copy_folder.string()});
    gui_test::Modal_driver driver;
    if (c.posted)
      driver.dialogue("Kolvaro").expect_text("Fakturaen er bogført, og pdf-filen er kopieret").press("OK");
    else
      driver.dialogue("Fejl ved bogføring af fakturaen").expect_text(full).press("Luk");
    gui_test::press_key(*d, FL_F + 10);
    ASSERT_TRUE(driver.finished());

    if (!c.posted) {
      EXPECT_EQ(book_files(), before);
      EXPECT_TRUE(files_under(copy_folder).empty());
      EXPECT_EQ(book.get_journal().last_sequence_number(), Sequence_number{last});
      EXPECT_TRUE(book.get_invoices().empty());
      EXPECT_TRUE(book.get_vouchers().voucher_list().empty());
      // The dialogue keeps the invoice for another try.
      EXPECT_TRUE(d->shown());
      EXPECT_EQ(d->invoice_number.to_string(), "F12");
      EXPECT_EQ(d->items.size(), 1u);
      EXPECT_EQ(d->customer.name, "Jensen ApS");
      EXPECT_EQ(d->voucher_files.voucher_list().size(), c.attached_file ? 1u : 0u);
    } else {
      EXPECT_EQ(book.get_journal().last_sequence_number(), Sequence_number{999999});
      EXPECT_EQ(files_under(copy_folder), std::vector<std::string>{"Faktura 12 fra Vorbik ApS.pdf"});
      fs::remove(copy_folder / "Faktura 12 fra Vorbik ApS.pdf");
      // Not one number left: the next invoice is refused the same way.
      fill(*d, "kaffe", 5);
      const auto full_book = book_files();
      gui_test::Scripted_choosers again;
      again.choose(Chooser_kind::folder, {copy_folder.string()});
      gui_test::Modal_driver refused;
      refused.dialogue("Fejl ved bogføring af fakturaen").expect_text(full).press("Luk");
      gui_test::press_key(*d, FL_F + 10);
      ASSERT_TRUE(refused.finished());
      EXPECT_EQ(book_files(), full_book);
      EXPECT_TRUE(files_under(copy_folder).empty());
    }
    d->items.clear();
    d->customer_field->set_text("");
    d->update();
    d.reset();

    // As the folder opens again: the old journal alone, or the whole invoice
    // with its PDF and the PDF's comment.
    book = Book();
    const Book reopened = data.open(name);
    EXPECT_EQ(reopened.get_journal().last_sequence_number(), Sequence_number{c.posted ? 999999 : last});
    EXPECT_EQ(invoice_number_exists(reopened.get_invoices(), Invoice_number(12)), c.posted);
    EXPECT_EQ(reopened.get_vouchers().voucher_list().size(), c.posted ? 1u : 0u);
    const std::string journal_file = read_bytes(reopened.get_folder() / "posteringer.csv");
    EXPECT_EQ(journal_file.find("udstedt til Jensen ApS") != std::string::npos, c.posted);
    EXPECT_EQ(journal_file.find("Bilagsfil '") != std::string::npos, c.posted);
  }
}

// The posting stood but its voucher files could not move into the book's
// voucher folder: the error is shown and the invoice counts as posted.
TEST_F(New_invoice_dialogue_test, VoucherFilesThatDoNotMoveLeaveTheInvoicePosted) {
  auto d = make_dialogue();
  fill(*d);
  const fs::path voucher_folder = book.get_folder() / "bilag";
  fs::remove_all(voucher_folder);
  std::ofstream(voucher_folder) << "ingen mappe";
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::folder, {copy_folder.string()});
  gui_test::Modal_driver driver;
  driver.dialogue("Fejl ved bogføring af fakturaen").expect_text("Fejl under kopiering af").press("Luk");
  driver.dialogue("Kolvaro").expect_text("Fakturaen er bogført, og pdf-filen er kopieret til den valgte mappe.").press("OK");
  d->issue();
  ASSERT_TRUE(driver.finished());
  EXPECT_TRUE(invoice_number_exists(book.get_invoices(), Invoice_number(12)));
  EXPECT_EQ(files_under(copy_folder), std::vector<std::string>{"Faktura 12 fra Vorbik ApS.pdf"});
  EXPECT_EQ(d->invoice_number.to_string(), "F13");
  EXPECT_TRUE(d->items.empty());
}

// F4 runs the voucher-files dialogue over the invoice's own list: files added
// there are attached under the invoice number; the title and the key help
// name the document's kind.
TEST_F(New_invoice_dialogue_test, F4AttachesFilesToTheInvoice) {
  auto d = make_dialogue();
  const fs::path file = testing::make_file(outside, "følgeseddel.pdf", testing::pdf_bytes("følgeseddel"));
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::open_files, {file.string()});
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro - Debitorbog - Bilagsfiler hørende til fakturaen")
      .expect_text("Esc: tilbage til fakturaen")
      .key(FL_F + 4)
      .key(FL_Escape);
  driver.dialogue("Kolvaro - Debitorbog - Bilagsfiler hørende til kreditnotaen")
      .expect_text("Esc: tilbage til kreditnotaen")
      .key(FL_Escape);
  gui_test::press_key(*d, FL_F + 4);
  ASSERT_EQ(d->voucher_files.voucher_list().size(), 1u);
  const Daybook_voucher_record& record = *d->voucher_files.voucher_list().begin();
  EXPECT_EQ(record.transaction_number.to_string(), "F12");
  EXPECT_EQ(record.original_filename, "følgeseddel.pdf");
  EXPECT_TRUE(fs::is_regular_file(d->attachment_folder / record.proxy_filename));
  d->credit_note_button->value(1);
  d->update();
  gui_test::press_key(*d, FL_F + 4);
  EXPECT_TRUE(driver.finished());
  d->hide();
}

// F8 writes the draft and opens it; without a customer the invoice's check
// is shown by the generator and nothing is opened.
TEST_F(New_invoice_dialogue_test, DraftIsOpenedOrItsFailureShown) {
  auto d = make_dialogue();
  gui_test::File_opener_recorder opener;
  {
    gui_test::Modal_driver driver;
    driver.dialogue("generering af faktura mislykkedes").expect_text("Kunde ikke valgt").press("Luk");
    gui_test::press_key(*d, FL_F + 8);
    ASSERT_TRUE(driver.finished());
    EXPECT_TRUE(opener.opened().empty());
  }
  fill(*d);
  gui_test::press_key(*d, FL_F + 8);
  ASSERT_EQ(opener.opened().size(), 1u);
  EXPECT_EQ(opener.opened()[0].filename(), "Faktura 12 fra Vorbik ApS - KLADDE.pdf");
  EXPECT_TRUE(fs::is_regular_file(opener.opened()[0]));
  EXPECT_TRUE(book.get_invoices().empty());
  d->items.clear();
  d->customer_field->set_text("");
  d->update();
}

// With no program for PDF files on the machine, F8 says where the draft was
// written, at once when the opener fails at once, and from the desktop's
// thread when the opener fails later.
TEST_F(New_invoice_dialogue_test, DraftWithoutAViewerSaysWhereItWasWritten) {
  auto d = make_dialogue();
  fill(*d);
  std::vector<fs::path> tried;
  set_file_opener([&tried](const fs::path& path) {
    tried.push_back(path);
    throw std::runtime_error("ingen fremviser");
  });
  std::string shown;
  {
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro")
        .then([&shown](Fl_Window&, const gui_test::Dialogue_snapshot& seen) { shown = seen.text(); })
        .press("OK");
    gui_test::press_key(*d, FL_F + 8);
    EXPECT_TRUE(driver.finished());
  }
  ASSERT_EQ(tried.size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(tried[0]));
  EXPECT_NE(shown.find("Fakturakladden kunne ikke vises, da der ikke blev fundet et program, der kan vise pdf-filer."),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Kladden er skrevet til:\n" + tried[0].string()), std::string::npos) << shown;

  set_file_opener({});

  // The desktop's opener: xdg-open starts and ends with "no method available"
  // later, and its own thread hands the message over.
  const fs::path bin = scratch.path() / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 3\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  shown.clear();
  {
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro")
        .then([&shown](Fl_Window&, const gui_test::Dialogue_snapshot& seen) { shown = seen.text(); })
        .press("OK");
    gui_test::press_key(*d, FL_F + 8);
    gui_test::pump_until([&] { return driver.finished(); }, 20.0, "the message after xdg-open failed");
  }
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_NE(shown.find("Kladden er skrevet til:\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Faktura 12 fra Vorbik ApS - KLADDE.pdf"), std::string::npos) << shown;
  d->items.clear();
  d->customer_field->set_text("");
  d->update();
}

// A new invoice carries today's date: in a book whose year does not hold
// today, F8 and F10 say where the invoice belongs and how one issued earlier
// is posted, for an invoice and a credit note alike.
TEST_F(New_invoice_dialogue_test, TodayOutsideTheBooksYearExplainsWhatToDo) {
  for (const bool credit_note : {false, true}) {
    SCOPED_TRACE(credit_note ? "credit note" : "invoice");
    const std::string document = credit_note ? "kreditnota" : "faktura";
    auto d = make_dialogue(Simple_date(2025, 1, 6));
    fill(*d);
    d->credit_note_button->value(credit_note ? 1 : 0);
    d->update();
    const auto before = book_files();
    const std::string explanation =
        "Fakturadato er udenfor regnskabsåret.\n\nEn ny " + document +
        " får dags dato (2025-01-06) og hører derfor til i regnskabet for indeværende år: åbn det regnskab, og "
        "skriv " + document + "en dér.\n\nEn " + document +
        ", der er udstedt tidligere, bogføres med \"Bogfør eksisterende faktura/kreditnota\" i menuen "
        "Debitormodul.";
    gui_test::File_opener_recorder opener;
    gui_test::Modal_driver driver;
    driver.dialogue("generering af faktura mislykkedes").expect_text(explanation).press("Luk");
    driver.dialogue(credit_note ? "Fejl ved bogføring af kreditnotaen" : "Fejl ved bogføring af fakturaen")
        .expect_text(explanation)
        .press("Luk");
    gui_test::press_key(*d, FL_F + 8);
    gui_test::press_key(*d, FL_F + 10);
    ASSERT_TRUE(driver.finished());
    EXPECT_TRUE(opener.opened().empty());
    EXPECT_EQ(book_files(), before);
    EXPECT_TRUE(book.get_invoices().empty());
    d->items.clear();
    d->customer_field->set_text("");
    d->update();
    d->hide();
  }
}

// A VAT code with a deduction factor other than 1 cannot be invoiced: the
// calculation's error is shown and the window closes without the question.
TEST_F(New_invoice_dialogue_test, ACalculationThatFailsClosesTheDialogue) {
  auto d = make_dialogue();
  gui_test::Modal_driver driver;
  driver.dialogue("Fakturaen kunne ikke behandles")
      .expect_text("Der blev fundet følgende fejl:\nVed fakturering kan momskode 'K' ikke benyttes,")
      .expect_text("Fakturaberegningen lukkes")
      .press("Luk");
  fill(*d, "halv");
  ASSERT_TRUE(driver.finished());
  EXPECT_FALSE(d->shown());
}

// A mistyped quantity, 999999 at 9.999.999,99 with 25 % VAT, gives the
// invoice a total above the largest amount: the line dialogue refuses the
// line in Danish and stays open to correct it, and once left, the invoice is
// still open with the line typed before (the invoice closed and was lost,
// naming "Beløbet er for stort (højst 10.000.000.000.000,00)").
TEST_F(New_invoice_dialogue_test, ALineTooLargeForTheInvoiceIsRefusedAndTheInvoiceKept) {
  auto d = make_dialogue();
  const char* const line_title = "Kolvaro - Debitorbog - Tilføj post til faktura";
  const auto choose_coffee = [](Fl_Window& w, const auto&) {
    auto& line = dynamic_cast<Invoice_item_dialogue&>(w);
    gui_test::click(*line.product_field->display_);
    gui_test::type_text(line, "kaffe");
    gui_test::press_key(line, FL_Tab);
  };
  {
    gui_test::Modal_driver driver;
    driver.dialogue(line_title).then(choose_coffee).set_input("Antal", "4").press("&Gem");
    gui_test::press_key(*d, FL_F + 3);
    ASSERT_TRUE(driver.finished());
  }
  gui_test::Modal_driver driver;
  driver.dialogue(line_title)
      .then(choose_coffee)
      .set_input("Antal", "999999")
      .set_input("Enhedspris", "9.999.999,99")
      .press("&Gem")
      .dialogue("Fejl i fakturapost")
      .expect_text("Beløbet er for stort (højst 10.000.000.000.000,00)")
      .press("Luk")
      .dialogue(line_title)
      .key(FL_Escape);
  gui_test::press_key(*d, FL_F + 3);
  ASSERT_TRUE(driver.finished());
  EXPECT_TRUE(d->shown());
  ASSERT_EQ(d->items.size(), 1U);
  EXPECT_EQ(d->items[0].description(), "Vare kaffe, 4 stk à kr 12,50");
  EXPECT_STREQ(d->total_label->label(), "62,50");
  gui_test::Modal_driver closing;
  closing.dialogue("Kolvaro").press("&Slet fakturaen");
  d->hide();
  EXPECT_TRUE(closing.finished());
}

TEST_F(New_invoice_dialogue_test, CloseQuestionOnlyWithACustomerOrLines) {
  {
    auto d = make_dialogue();
    gui_test::press_key(*d, FL_Escape);
    EXPECT_FALSE(d->shown());
  }
  {
    auto d = make_dialogue();
    d->customer_field->set_text("jensen");
    d->update();
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text("Fakturaen er ikke bogført!").press("&Slet fakturaen");
    gui_test::press_key(*d, FL_Escape);
    ASSERT_TRUE(driver.finished());
    EXPECT_FALSE(d->shown());
  }
}

// The main window's "Ny faktura/kreditnota" runs the dialogue over the open
// book and shows the view it left when the dialogue closes.
TEST_F(New_invoice_dialogue_test, TheMenuEntryRunsTheDialogue) {
  book = Book();  // the window opens the book itself
  test::mark_backed_up(data, "Debitorbog");
  Uploader_parameters uploader_parameters;
  const std::unique_ptr<Sentinel> upload_authority = test::hold_upload_authority(data.files);
  Uploader uploader{data.files, uploader_parameters, data.general};
  Kolvaro_main_window w(installation, data.files, data.general, data.temporary, uploader, 0, nullptr, {});
  gui_test::pump_until([&] { return w.shown() && w.visible(); });
  w.open_book("Debitorbog");
  ASSERT_TRUE(w.book().is_valid());
  const Showing_type shown = w.now_showing_type();
  gui_test::Modal_driver driver;
  driver.dialogue(invoice_title)
      .then([](Fl_Window& dialogue, const auto&) {
        EXPECT_STREQ(dynamic_cast<New_invoice_dialogue&>(dialogue).number_label->label(), "F12");
      })
      .key(FL_Escape);
  test::pick_menu_item(w, "&Debitormodul/&Ny faktura/kreditnota");
  ASSERT_TRUE(driver.finished());
  EXPECT_EQ(w.now_showing_type(), shown);
}

}  // namespace
}  // namespace sarnik
