// A user's first year in the built program, driven only from outside: keys,
// text and clicks through the X server, read back through the program's
// files, its PDFs, the clipboard and screenshots. The steps build on each
// other, so the journey is one test; each step is a function and a trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "process/process_kit.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using namespace process_kit;

const std::string book_name = "Testfirma ApS 2024";
const std::string next_book_name = "Testfirma ApS 2025";
const std::string book_list_title = "Kolvaro - Vælg regnskab";

std::string view_title(const std::string& view) { return "Kolvaro - " + book_name + " - " + view; }

// Screenshots of the main screens go beside the test binaries on every run.
fs::path screenshot_path(const std::string& name) {
  const fs::path folder = fs::path(KOLVARO_BINARY_DIR) / "screenshots";
  fs::create_directories(folder);
  return folder / (name + ".png");
}

class First_year : public ::testing::Test {
 protected:
  // The book folder of the book named `name`, from the book index.
  fs::path book_folder(const std::string& name) {
    const std::string index = read_file(data_folder() / "index.csv");
    const std::string tail = "\";\"" + name + "\"\n";
    const std::size_t end = index.find(tail);
    if (end == std::string::npos) return {};
    const std::size_t start = index.rfind("\n\"", end);
    return data_folder() / index.substr(start + 2, end - start - 2);
  }
  fs::path data_folder() const { return home.path() / "appdata" / "Kolvaro"; }

  // Step 1: the empty list of books; Enter makes the book.
  void create_book(Program& kolvaro) {
    SCOPED_TRACE("step 1: the first book");
    const Window_id list = kolvaro.start_up();
    display.screenshot(screenshot_path("book_list_empty"), list);
    EXPECT_EQ(read_file(data_folder() / "index.csv").find(book_name), std::string::npos);
    kolvaro.keys(list, {"Return"});
    const Window_id dialogue = kolvaro.wait_window("Opret nyt regnskab");
    kolvaro.type(dialogue, book_name);
    kolvaro.keys(dialogue, {"Tab"});
    kolvaro.type(dialogue, "01-01-2024");
    kolvaro.keys(dialogue, {"Tab"});
    kolvaro.type(dialogue, "31-12-2024");
    // The chart: the second standard chart, picked from the choice's menu.
    kolvaro.keys(dialogue, {"Tab", "space", "Down", "Return", "Return"});
    kolvaro.wait_window(view_title("Kassekladde"));

    const fs::path book = book_folder(book_name);
    ASSERT_FALSE(book.empty()) << read_file(data_folder() / "index.csv");
    const std::string metadata = read_file(book / "stamdata.csv");
    EXPECT_NE(metadata.find("\"Startdato\";\"2024-01-01\""), std::string::npos) << metadata;
    EXPECT_NE(metadata.find("\"Slutdato\";\"2024-12-31\""), std::string::npos) << metadata;
    EXPECT_EQ(read_file(book / "kontoplan.csv"),
              read_file(fs::path(KOLVARO_SOURCE_DIR) / "installation" / "kontoplaner" / "Selskab med debitorer.csv"));
  }

  // Step 2: Debitormodul > Aktivér debitormodul, which asks for the fixed
  // invoice data first.
  void switch_debtors_on(Program& kolvaro) {
    SCOPED_TRACE("step 2: company data and debtor accounting");
    const Window_id daybook = kolvaro.wait_window(view_title("Kassekladde"));
    kolvaro.menu(daybook, {"alt+d", "a"});
    const Window_id activation = kolvaro.wait_window(view_title("Aktivér debitorregnskab"));
    // The proposed collective account stays; Tab goes on to the first
    // invoice number (not to the account's chooser button).
    kolvaro.keys(activation, {"Tab"});
    kolvaro.type(activation, "1001");
    kolvaro.keys(activation, {"alt+g"});
    const Window_id company = kolvaro.wait_window("Kolvaro - Redigér faste fakturadata - " + book_name);
    const char* const fields[] = {"Testfirma ApS", "12345674", "Åboulevarden 7, 8000 Aarhus C", "86123456",
                                  "post@testfirma.dk", "", "Købmandsbanken", "1234", "0012345678"};
    for (const char* field : fields) {
      kolvaro.type(company, field);
      kolvaro.keys(company, {"Tab"});
    }
    kolvaro.keys(company, {"alt+g"});
    kolvaro.answer("Kolvaro");  // "Debitormodulet er aktiveret"
    kolvaro.wait_until("the activation dialogue to close",
                       [&] { return !kolvaro.has_window(view_title("Aktivér debitorregnskab")); });

    const fs::path book = book_folder(book_name);
    const std::string company_file = read_file(book / "firma.csv");
    for (const char* line : {"\"firmanavn\";\"Testfirma ApS\"", "\"firmaadr\";\"Åboulevarden 7, 8000 Aarhus C\"",
                             "\"firmabanknavn\";\"Købmandsbanken\"", "\"cvr\";\"12345674\""})
      EXPECT_NE(company_file.find(line), std::string::npos) << line << "\n" << company_file;
    EXPECT_NE(read_file(book / "stamdata.csv").find("\"Debitorregnskab i brug\";\"ja\""), std::string::npos);
  }

  // One daybook line typed from its first cell: each field typed unless
  // empty (the proposal or nothing stays), then Enter to the next cell.
  struct Line {
    std::string voucher, date, text, account, vat, debit, credit, bank;
  };
  void type_line(Program& kolvaro, Window_id daybook, const Line& line) {
    for (const std::string* field : {&line.voucher, &line.date, &line.text, &line.account, &line.vat, &line.debit,
                                     &line.credit, &line.bank}) {
      if (!field->empty()) kolvaro.type(daybook, *field);
      kolvaro.keys(daybook, {"Return"});
    }
  }

  // Step 3: five vouchers typed, a voucher file and a note on the fifth, a
  // deliberate error found by F8 and mended, F10, the posted lines printed
  // to a PDF file.
  void keep_the_daybook(Program& kolvaro) {
    SCOPED_TRACE("step 3: the daybook");
    const Window_id daybook = kolvaro.wait_window(view_title("Kassekladde"));
    // The year's vouchers are older than 60 days: Indstillinger >
    // Midlertidige indstillinger allows them, the fourth box.
    kolvaro.menu(daybook, {"alt+i", "m"});
    const Window_id settings = kolvaro.wait_window("Kolvaro - midlertidige indstillinger");
    kolvaro.keys(settings, {"Tab", "Tab", "Tab", "space", "alt+g"});
    kolvaro.wait_until("the settings to close", [&] { return !kolvaro.has_window("Kolvaro - midlertidige indstillinger"); });
    kolvaro.wait_window(view_title("Kassekladde"));

    const Line lines[] = {
        {"", "15-01-2024", "Kontantsalg af æbler og pærer", "1100", "", "", "1250,00", "5160"},
        {"", "20-01-2024", "Varekøb hos grønthandleren", "1210", "", "500,00", "", "5170"},
        {"", "01-02-2024", "Overførsel fra kasse til bank", "5170", "", "1000,00", "", "5160"},
        {"", "10-02-2024", "Telefon og internet, januar", "1620", "", "300,00", "", ""},
        // The deliberate error: 3.000,00 where 300,00 was meant.
        {"4", "", "Betalt over netbank", "5170", "", "", "3000,00", ""},
        {"5", "15-03-2024", "Kontorartikler, kvittering vedhæftet", "1610", "", "125,00", "", "5160"},
    };
    for (const Line& line : lines) type_line(kolvaro, daybook, line);

    // F8 finds the daybook out of balance; the amount is mended in its cell.
    kolvaro.keys(daybook, {"F8"});
    kolvaro.answer("Kassekladden kunne ikke posteres");
    const std::string log = kolvaro.log();
    EXPECT_NE(log.find("daybook check error: Kassekladde linje 5: Bilagsnummer 4 balancerer ikke for datoen "
                       "2024-02-10 - ubalancen er -2.700,00 kr"),
              std::string::npos)
        << log.substr(std::min(log.size(), log.find("daybook check error")), 300);
    kolvaro.click(daybook, 735, 137);  // line 5, "fra (kredit)"
    kolvaro.type(daybook, "300,00");
    kolvaro.keys(daybook, {"Return"});
    display.screenshot(screenshot_path("daybook_with_lines"), daybook);

    // The receipt and a note for voucher 5, through F4's dialogue.
    const fs::path receipt = home.path() / "kvittering.png";
    ASSERT_EQ(run_command({"convert", "-size", "60x40", "xc:white", "-fill", "black", "-draw", "rectangle 5,5 50,30",
                           receipt.string()})
                  .status,
              0);
    kolvaro.keys(daybook, {"F4"});
    const Window_id files = kolvaro.wait_window(view_title("Bilagsfiler hørende til kassekladden"));
    kolvaro.keys(files, {"F4"});
    kolvaro.choose_file("Vælg fil(er), der skal tilføjes som bilag", receipt);
    // A new file stands first, with the cursor on its voucher number.
    kolvaro.type(files, "5");
    kolvaro.keys(files, {"Return", "F8"});
    const Window_id note = kolvaro.wait_window("Opret notat");
    kolvaro.type(note, "Kvitteringen er betalt kontant af Søren.");
    kolvaro.keys(note, {"F10"});
    kolvaro.wait_until("the note to close", [&] { return !kolvaro.has_window("Opret notat"); });
    kolvaro.type(files, "5");
    kolvaro.keys(files, {"Return", "Escape"});
    kolvaro.wait_until("the voucher files to close",
                       [&] { return !kolvaro.has_window(view_title("Bilagsfiler hørende til kassekladden")); });

    // F10 posts; the posted lines are printed to a PDF file.
    const fs::path printout = home.path() / "kassekladde bogført.pdf";
    kolvaro.keys(daybook, {"F10"});
    // Vouchers 1 to 4 have no voucher file: "Ja, det er meningen!"
    kolvaro.answer("Kolvaro fandt mulige fejltagelser i kassekladden", "alt+j");
    kolvaro.answer("Kolvaro");  // "Udskriv den bogførte kassekladde?", Ja (Enter)
    kolvaro.press("Kolvaro - udskrift", {"Return"});  // Gem som PDF (Enter)
    kolvaro.choose_file("Vælg destinationsfil", printout);
    wait_for_file(printout);

    const fs::path book = book_folder(book_name);
    kolvaro.wait_until("the daybook to be empty", [&] {
      return read_file(book / "kassekladde.csv").find("Kontantsalg") == std::string::npos;
    });
    const std::string journal = read_file(book / "posteringer.csv");
    const std::string printed = pdf_text(printout);
    for (const char* text : {"Kontantsalg af æbler og pærer", "Varekøb hos grønthandleren", "Overførsel fra kasse til bank",
                             "Telefon og internet, januar", "Betalt over netbank",
                             "Kontorartikler, kvittering vedhæftet"}) {
      EXPECT_NE(journal.find(text), std::string::npos) << text;
      EXPECT_NE(printed.find(text), std::string::npos) << text << "\n" << printed;
    }
    EXPECT_NE(printed.find("300,00"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("3.000,00"), std::string::npos) << printed;
    const std::string vouchers = read_file(book / "bilag.csv");
    EXPECT_NE(vouchers.find("kvittering"), std::string::npos) << vouchers;
    EXPECT_NE(vouchers.find("notat"), std::string::npos) << vouchers;
  }

  // A product or customer typed into its dialogue, field after field.
  void fill_in(Program& kolvaro, const std::string& title, const std::vector<std::string>& fields) {
    const Window_id dialogue = kolvaro.wait_window(title);
    for (const std::string& field : fields) {
      if (field == "Tab")
        kolvaro.keys(dialogue, {"Tab"});
      else
        kolvaro.type(dialogue, field);
    }
    kolvaro.keys(dialogue, {"alt+g"});
    kolvaro.wait_until("\"" + title + "\" to close", [&] { return !kolvaro.has_window(title); });
  }

  // Two products and a customer, through Debitormodul > Varer and Kunder.
  void add_products_and_customer(Program& kolvaro) {
    Window_id main = kolvaro.wait_window(view_title("Kassekladde"));
    kolvaro.menu(main, {"alt+d", "v"});
    main = kolvaro.wait_window(view_title("Varer"));
    // Genvej, text, unit price, unit, account, VAT code (typed over the
    // account's code, which stands selected).
    for (const std::vector<std::string>& product :
         {std::vector<std::string>{"rug", "Tab", "Rugbrød, økologisk", "Tab", "40,00", "Tab", "stk", "Tab", "1100",
                                   "Tab", "S25"},
          std::vector<std::string>{"kage", "Tab", "Lagkage med jordbær", "Tab", "150,00", "Tab", "stk", "Tab", "1100",
                                   "Tab", "S25"}}) {
      kolvaro.keys(main, {"alt+n"});
      fill_in(kolvaro, view_title("Ny vare"), product);
    }
    kolvaro.menu(main, {"alt+d", "k"});
    main = kolvaro.wait_window(view_title("Kunder"));
    kolvaro.keys(main, {"alt+n"});
    fill_in(kolvaro, view_title("Ny kunde"),
            {"bager", "Tab", "Bageriet på Ærø ApS", "Tab", "bager@example.dk", "Tab", "62521234", "Tab",
             "Vestergade 3", "Tab", "5970 Ærøskøbing"});
  }

  // Step 4: two products, a customer, an invoice of two lines issued as PDF,
  // and the customer's payment typed in the daybook; the program is then
  // started again on today's clock.
  void sell_on_invoice(std::unique_ptr<Program>& running) {
    SCOPED_TRACE("step 4: customer, invoice and payment");
    add_products_and_customer(*running);

    // A new invoice is dated today: the program is started again under a
    // clock in the book's year for the invoice and its payment (more than 60
    // days after 1 April, which the program's start-up check counts on).
    close_and_wait(*running);
    running = std::make_unique<Program>(display, home.path(), std::vector<std::string>{},
                                        faked_clock("2024-06-14 10:00:00"));
    Program& kolvaro = *running;
    kolvaro.start_up();
    open_book(kolvaro, {}, book_name);
    kolvaro.menu(kolvaro.wait_window(view_title("Kassekladde")), {"alt+d", "n"});
    const std::string invoice_title = view_title("Ny faktura/kreditnota");
    const Window_id invoice = kolvaro.wait_window(invoice_title);
    kolvaro.type(invoice, "bager");
    kolvaro.keys(invoice, {"Tab"});
    for (const auto& [product, count] : {std::pair<std::string, std::string>{"rug", "12"}, {"kage", "4"}}) {
      kolvaro.keys(invoice, {"F3"});
      const std::string item_title = view_title("Tilføj post til faktura");
      const Window_id item = kolvaro.wait_window(item_title);
      kolvaro.type(item, product);
      kolvaro.keys(item, {"Tab"});
      kolvaro.click(item, 136, 74);  // Antal
      kolvaro.keys(item, {"ctrl+a"});
      kolvaro.type(item, count);
      kolvaro.keys(item, {"Tab", "alt+g"});
      kolvaro.wait_until("the invoice line to be added", [&] { return !kolvaro.has_window(item_title); });
    }
    display.screenshot(screenshot_path("invoice_dialogue"), invoice);
    // F10 writes the PDF, posts the invoice with it as its first voucher
    // file and copies it to the chosen folder.
    const fs::path invoices = home.path() / "fakturaer";
    fs::create_directories(invoices);
    kolvaro.keys(invoice, {"F10"});
    kolvaro.choose_folder("Vælg mappe, hvortil faktura (pdf-format) kopieres", invoices);
    kolvaro.answer("Kolvaro");  // "Fakturaen er bogført, og pdf-filen er kopieret til den valgte mappe."
    kolvaro.keys(invoice, {"Escape"});
    kolvaro.wait_until("the invoice dialogue to close", [&] { return !kolvaro.has_window(invoice_title); });
    fs::path pdf;
    kolvaro.wait_until("the invoice PDF in the chosen folder", [&] {
      for (const auto& entry : fs::directory_iterator(invoices))
        if (entry.path().extension() == ".pdf" && fs::file_size(entry.path()) > 0) pdf = entry.path();
      return !pdf.empty();
    });
    const std::string printed = pdf_text(pdf);
    for (const char* text : {"Bageriet på Ærø ApS", "Vestergade 3", "5970 Ærøskøbing", "Rugbrød, økologisk",
                             "Lagkage med jordbær", "480,00", "600,00", "1.350,00", "1001"})
      EXPECT_NE(printed.find(text), std::string::npos) << text << "\n" << printed;
    const std::string voucher_list = read_file(book_folder(book_name) / "bilag.csv");
    EXPECT_NE(voucher_list.find(pdf.filename().string()), std::string::npos) << voucher_list;

    // The payment into the bank, on the invoice's own account.
    kolvaro.keys(kolvaro.wait_window_starting(view_title("")), {"alt+2"});
    const Window_id daybook = kolvaro.wait_window(view_title("Kassekladde"));
    type_line(kolvaro, daybook, {"", "14-06-2024", "Indbetaling fra bageriet, F1001", "F1001", "", "", "1350,00", "5170"});
    kolvaro.keys(daybook, {"F10"});
    kolvaro.answer("Kolvaro fandt mulige fejltagelser i kassekladden", "alt+j");
    kolvaro.answer("Kolvaro", "alt+n");  // no printout this time

    const fs::path book = book_folder(book_name);
    kolvaro.wait_until("the payment to be posted", [&] {
      return read_file(book / "posteringer.csv").find("Indbetaling fra bageriet") != std::string::npos;
    });
    const std::string journal = read_file(book / "posteringer.csv");
    EXPECT_NE(journal.find("\"F1001\";\"2024-06-14\";\"Faktura F1001 total, heraf momsfri 0,00\";\"F1001\";\"1.350,00\""),
              std::string::npos) << journal;
    EXPECT_NE(journal.find("\"6\";\"2024-06-14\";\"Indbetaling fra bageriet, F1001\";\"F1001\";\"-1.350,00\""),
              std::string::npos) << journal;
    EXPECT_NE(read_file(book / "kunder.csv").find("Bageriet på Ærø ApS"), std::string::npos);

    close_and_wait(kolvaro, Clock::faked);
    look_at_a_small_screen();
    running = std::make_unique<Program>(display, home.path());
    running->start_up();
    open_book(*running, {}, book_name);
  }

  // Step 4b: on a 1024x768 screen at the largest text size the main window
  // and the invoice dialogue fit the screen (screenshots of both).
  void look_at_a_small_screen() {
    SCOPED_TRACE("step 4b: a small screen at the largest text size");
    Display small(1024, 768);
    Program kolvaro(small, home.path(), {"--very_large"});
    kolvaro.start_up();
    open_book(kolvaro, {}, book_name);
    const auto fits = [&](Window_id window, const std::string& what) {
      const Geometry g = small.geometry(window);
      EXPECT_GE(g.x, 0) << what;
      EXPECT_GE(g.y, 0) << what;
      EXPECT_LE(g.x + g.w, 1024) << what;
      EXPECT_LE(g.y + g.h, 768) << what;
    };
    const Window_id daybook = kolvaro.wait_window(view_title("Kassekladde"));
    fits(daybook, "the main window");
    small.screenshot(screenshot_path("small_screen_daybook"), daybook);
    kolvaro.menu(daybook, {"alt+d", "n"});
    const std::string invoice_title = view_title("Ny faktura/kreditnota");
    const Window_id invoice = kolvaro.wait_window(invoice_title);
    fits(invoice, "the invoice dialogue");
    small.screenshot(screenshot_path("small_screen_invoice_dialogue"), invoice);
    kolvaro.keys(invoice, {"Escape"});
    kolvaro.wait_until("the invoice dialogue to close", [&] { return !kolvaro.has_window(invoice_title); });
    close_and_wait(kolvaro);
  }

  // Step 5: the balance, an account sheet and the ERST report against the
  // year worked out by hand, in øre.
  void check_the_figures(Program& kolvaro) {
    SCOPED_TRACE("step 5: balance, account sheet and ERST report");
    // Every posting of the year, VAT split off at 25 %.
    struct Posting {
      const char* account;
      std::int64_t ore;  // debit positive
    };
    const Posting postings[] = {
        // voucher 1: cash sale of 1.250,00 with VAT
        {"1100", -100000}, {"6310", -25000}, {"5160", 125000},
        // voucher 2: purchase of 500,00 with VAT from the bank
        {"1210", 40000}, {"6320", 10000}, {"5170", -50000},
        // voucher 3: 1.000,00 from the cash box to the bank
        {"5170", 100000}, {"5160", -100000},
        // voucher 4: telephone 300,00 with VAT, paid on the voucher's second line
        {"1620", 24000}, {"6320", 6000}, {"5170", -30000},
        // voucher 5: office supplies 125,00 with VAT, cash
        {"1610", 10000}, {"6320", 2500}, {"5160", -12500},
        // invoice F1001: 12 x 40,00 + 4 x 150,00 = 1.080,00 and 270,00 VAT on the collective account
        {"1100", -108000}, {"6310", -27000}, {"5120", 135000},
        // voucher 6: the customer pays 1.350,00 into the bank
        {"5120", -135000}, {"5170", 135000},
    };
    std::map<std::string, std::int64_t>& expected = year_balances;
    for (const Posting& p : postings) expected[p.account] += p.ore;
    std::int64_t result = 0;  // profit: the negated sum of the result accounts
    for (const auto& [account, ore] : expected)
      if (account < "5000") result -= ore;
    EXPECT_EQ(result, 134000);

    Window_id main = kolvaro.wait_window(view_title("Kassekladde"));
    kolvaro.keys(main, {"alt+6"});
    const std::string balance_title =
        "Kolvaro - " + book_name + " - Resultat og balance for perioden 2024-01-01 til 2024-12-31";
    main = kolvaro.wait_window(balance_title);
    display.screenshot(screenshot_path("balance"), main);
    // "Kopiér alt": konto, kontonavn, bevægelse debet/kredit, saldo debet/kredit.
    const auto rows = copied_rows(kolvaro, main, "\"konto\"");
    balance_rows = rows;
    std::map<std::string, std::int64_t> shown;
    std::int64_t shown_result = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string>& row = rows[i];
      if (row.size() < 6) continue;
      const std::int64_t balance = ore_of(row[4]) - ore_of(row[5]);
      if (row[0] == "*" && row[1] == "Periodens resultat") shown_result = -balance;
      if (row[0].empty() || row[0] == "*" || balance == 0) continue;
      shown[row[0]] = balance;
    }
    std::map<std::string, std::int64_t> nonzero;
    for (const auto& [account, ore] : expected)
      if (ore != 0) nonzero[account] = ore;
    EXPECT_EQ(shown, nonzero);
    EXPECT_EQ(shown_result, result);

    // The ERST report: F11, its warning understood, F12 writes the file.
    kolvaro.keys(main, {"F11"});
    kolvaro.answer("Kolvaro", "alt+j");
    const Window_id erst =
        kolvaro.wait_window("Kolvaro - " + book_name + " - ERST format for perioden 2024-01-01 til 2024-12-31");
    const fs::path report = home.path() / "indberetning.csv";
    kolvaro.keys(erst, {"F12"});
    kolvaro.answer("Kolvaro", "alt+j");  // the year is not closed yet: "Ja, det er meningen"
    // The table was copied before the file chooser opened.
    const std::string chooser = "Vælg navn og placering for indberetningsfil - OBS: SKAL hedde '.csv' til efternavn";
    kolvaro.wait_window(chooser);
    const std::string copied = display.clipboard();
    kolvaro.choose_file(chooser, report);
    wait_for_file(report);
    display.screenshot(screenshot_path("erst_report"), erst);
    // Each account's ERST account, from the chart.
    const std::map<std::string, std::string> erst_of = {{"1100", "1010"}, {"1210", "1210"}, {"1610", "1610"},
                                                        {"1620", "1620"}, {"5120", "5610"}, {"5160", "5810"},
                                                        {"5170", "5820"}, {"6310", "7510"}, {"6320", "7520"}};
    std::map<std::string, std::int64_t> expected_erst;
    for (const auto& [account, ore] : expected)
      if (ore != 0) expected_erst[erst_of.at(account)] += ore;
    // The file: the ERST account, its name and the balance in whole kroner.
    std::map<std::string, std::int64_t> reported;
    std::istringstream report_lines(read_file(report));
    std::string line;
    std::getline(report_lines, line);
    EXPECT_EQ(line, "KONTONUMMER_20230131;KONTONAVN_20230131;VAERDI_20230131");
    while (std::getline(report_lines, line)) {
      if (line.empty()) continue;
      const std::string value = line.substr(line.rfind(';') + 1);
      if (value != "0") reported[line.substr(0, line.find(';'))] = std::stoll(value) * 100;
    }
    EXPECT_EQ(reported, expected_erst);
    // The copy holds the same balances to the øre.
    for (const auto& [erst_account, ore] : expected_erst) {
      const std::string amount = kroner_text(ore);
      EXPECT_NE(copied.find("\"" + erst_account + "\""), std::string::npos) << erst_account << "\n" << copied;
      EXPECT_NE(copied.find("\"" + amount + "\""), std::string::npos) << amount << "\n" << copied;
    }
    kolvaro.keys(erst, {"Escape"});

    // The bank's account sheet: each movement and the running balance.
    kolvaro.keys(kolvaro.wait_window(balance_title), {"alt+4"});
    main = kolvaro.wait_window_starting(view_title("Konto "));
    kolvaro.click(main, 148, 613);  // Konto
    kolvaro.keys(main, {"ctrl+a"});
    kolvaro.type(main, "5170");
    kolvaro.keys(main, {"Return"});
    main = kolvaro.wait_window(view_title("Konto 5170: Bank"));
    display.screenshot(screenshot_path("account_sheet"), main);
    const auto sheet = copied_rows(kolvaro, main, "\"bilagsnr\"");
    const std::vector<std::pair<std::string, std::int64_t>> bank = {{"2", -50000}, {"3", 100000}, {"4", -30000},
                                                                    {"6", 135000}};
    std::int64_t running = 0;
    ASSERT_EQ(sheet.size(), bank.size() + 1);
    for (std::size_t i = 0; i < bank.size(); ++i) {
      const std::vector<std::string>& row = sheet[i + 1];
      ASSERT_GE(row.size(), 7u);
      running += bank[i].second;
      EXPECT_EQ(row[0], bank[i].first);
      EXPECT_EQ(ore_of(row[3]) - ore_of(row[4]), bank[i].second) << row[2];
      EXPECT_EQ(ore_of(row[5]) - ore_of(row[6]), running) << row[2];
    }
    EXPECT_EQ(running, expected.at("5170"));
  }

  // "Kopiér alt" (ctrl+K) of the table in `window`, read back from the
  // clipboard once it holds the table (its first line starts with
  // `heading`): rows of tab-separated fields without their quotes.
  std::vector<std::vector<std::string>> copied_rows(Program& kolvaro, Window_id window, const std::string& heading) {
    kolvaro.keys(window, {"ctrl+k"});
    std::string text;
    kolvaro.wait_until("the table on the clipboard", [&] { return (text = display.clipboard()).rfind(heading, 0) == 0; });
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        std::string cell = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.substr(1, cell.size() - 2);
        fields.push_back(cell);
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      rows.push_back(fields);
    }
    return rows;
  }

  // 123450 as "1.234,50", -5000 as "-50,00".
  static std::string kroner_text(std::int64_t ore) {
    const bool negative = ore < 0;
    const std::uint64_t value = negative ? static_cast<std::uint64_t>(-ore) : static_cast<std::uint64_t>(ore);
    std::string whole = std::to_string(value / 100);
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<std::size_t>(at), ".");
    const std::string cents = std::to_string(value % 100 + 100).substr(1);
    return (negative ? "-" : "") + whole + "," + cents;
  }

  // "1.234,50" as 123450; empty as 0.
  static std::int64_t ore_of(std::string text) {
    if (text.empty()) return 0;
    std::string digits;
    for (char c : text)
      if (c != '.' && c != ',') digits += c;
    return std::stoll(digits);
  }

  // Opens the book named `name` from the list: chosen with `moves` (arrow
  // keys from the first line), Enter, and the messages an opened book may
  // bring answered until its daybook stands.
  void open_book(Program& kolvaro, const std::vector<std::string>& moves, const std::string& name) {
    const Window_id list = kolvaro.wait_window(book_list_title);
    std::vector<std::string> keys = moves;
    keys.push_back("Return");
    kolvaro.keys(list, keys);
    settle_on_daybook(kolvaro, name);
  }
  void settle_on_daybook(Program& kolvaro, const std::string& name) {
    const std::string daybook = "Kolvaro - " + name + " - Kassekladde";
    kolvaro.wait_until("the daybook of " + name, [&] {
      for (const char* message : {"Sikkerhedskopiering anbefales", "Regnskabet er afsluttet"})
        if (kolvaro.has_window(message)) kolvaro.answer(message);
      return kolvaro.has_window(daybook);
    });
  }

  // Step 6: the book backed up, deleted and restored from the backup; the
  // year closed into 2025, whose daybook holds the opening entries.
  void back_up_restore_and_close(Program& kolvaro) {
    SCOPED_TRACE("step 6: backup, restore and the year-end close");
    const fs::path book = book_folder(book_name);
    const std::string journal = read_file(book / "posteringer.csv");
    Window_id main = kolvaro.wait_window_starting(view_title(""));
    kolvaro.menu(main, {"alt+f", "i", "r"});  // Opret sikkerhedskopi > Enkelt regnskab
    kolvaro.press("Vælg regnskab, der skal sikkerhedskopieres", {"Return"});
    const fs::path backup = home.path() / "sikkerhedskopi.kolbak";
    kolvaro.choose_file("Vælg filnavn og placering for sikkerhedskopi", backup);
    kolvaro.answer("Kolvaro");  // "Sikkerhedskopiering er udført"
    wait_for_file(backup);

    main = kolvaro.wait_window(book_list_title);
    display.screenshot(screenshot_path("book_list"), main);
    kolvaro.keys(main, {"Delete"});
    kolvaro.answer("Kolvaro", "alt+t");  // "Bekræft sletning af regnskabet": Slet
    kolvaro.wait_until("the book to be deleted", [&] { return book_folder(book_name).empty(); });
    EXPECT_FALSE(fs::exists(book));

    kolvaro.menu(kolvaro.wait_window(book_list_title), {"alt+f", "d", "r"});  // Indlæs fra sikkerhedskopi > Enkelt regnskab
    kolvaro.choose_file("Vælg sikkerhedskopi, der skal indlæses", backup);
    kolvaro.answer("Kolvaro");  // "Sikkerhedskopi af regnskabet ... indlæst"
    const fs::path restored = book_folder(book_name);
    ASSERT_FALSE(restored.empty());
    // The journal as it was, and the restore noted at its end.
    const std::string restored_journal = read_file(restored / "posteringer.csv");
    EXPECT_EQ(restored_journal.substr(0, journal.size()), journal);

    // The restored book is opened; the year-end close: Funktioner > Afslut regnskab.
    settle_on_daybook(kolvaro, book_name);
    main = kolvaro.wait_window(view_title("Kassekladde"));
    kolvaro.menu(main, {"alt+u", "a"});
    kolvaro.answer("Kolvaro", "alt+t");  // "Ja, afslut regnskabet"
    // The proposed name and period of the next book are taken.
    kolvaro.answer("Kolvaro - " + book_name + " - Afslut regnskab");
    kolvaro.answer("Regnskabet er afsluttet");
    kolvaro.wait_window(book_list_title);
    EXPECT_NE(read_file(restored / "stamdata.csv").find("\"Afsluttet\";\"ja\""), std::string::npos);
    const fs::path next = book_folder(next_book_name);
    ASSERT_FALSE(next.empty()) << read_file(data_folder() / "index.csv");
    const std::string next_metadata = read_file(next / "stamdata.csv");
    EXPECT_NE(next_metadata.find("\"Startdato\";\"2025-01-01\""), std::string::npos) << next_metadata;
    EXPECT_NE(next_metadata.find("\"Slutdato\";\"2025-12-31\""), std::string::npos) << next_metadata;
    open_book(kolvaro, {"Down"}, next_book_name);
    display.screenshot(screenshot_path("opening_daybook"), kolvaro.wait_window("Kolvaro - " + next_book_name + " - Kassekladde"));
    // The opening entries: every balance account carried over, the year's
    // profit to "Årets resultat" (6040).
    std::string opening = "\"bilag\";\"dato\";\"tekst\";\"konto\";\"moms\";\"til (debet)\";\"fra (kredit)\";\"modkonto\"\n";
    std::int64_t profit = 0;
    for (const auto& [account, ore] : year_balances) {
      if (account < "5000") {
        profit -= ore;
        continue;
      }
      if (ore == 0) continue;
      opening += "\"1\";\"2025-01-01\";\"overført\";\"" + account + "\";;" +
                 (ore > 0 ? "\"" + kroner_text(ore) + "\";;" : ";\"" + kroner_text(-ore) + "\";") + "\n";
    }
    opening += "\"1\";\"2025-01-01\";\"overført\";\"6040\";;;\"" + kroner_text(profit) + "\";\n";
    EXPECT_EQ(read_file(next / "kassekladde.csv"), opening);
  }

  // The program closed through Filer > Luk, its closing messages answered
  // (each also closes by itself): status 0. Under the faked clock the
  // preloaded library can make the C library abort in the process's last
  // teardown, after main has returned ("The futex facility returned an
  // unexpected error code"); such a run counts as ended cleanly when the
  // program logged its return from main with 0 and that abort is what ended it.
  enum class Clock { real, faked };
  void close_and_wait(Program& kolvaro, Clock clock = Clock::real) {
    const Window_id main = kolvaro.wait_window_starting("Kolvaro - ");
    kolvaro.menu(main, {"alt+f", "l"});
    const auto end = std::chrono::steady_clock::now() + default_limit;
    while (kolvaro.running() && std::chrono::steady_clock::now() < end) {
      for (const Window_id window : kolvaro.display().windows("Kolvaro")) {
        // Leaving the view titles the main window plain "Kolvaro" too; a
        // Return there would reach the exit backup's wait and cancel it.
        if (window == main) continue;
        try {
          kolvaro.keys(window, {"Return"});
        } catch (const Kit_failure&) {
          // It closed by itself meanwhile, or the program ended.
        }
      }
      sleep_briefly();
    }
    const int status = kolvaro.wait_exit();
    if (clock == Clock::faked && status != 0) {
      const std::string out = read_file(kolvaro.home() / "kolvaro.out");
      EXPECT_NE(kolvaro.log().find("returning from main, retval 0"), std::string::npos) << kolvaro.log() << out;
      EXPECT_NE(out.find("The futex facility returned an unexpected error code"), std::string::npos) << out;
      return;
    }
    EXPECT_EQ(status, 0) << kolvaro.log() << read_file(kolvaro.home() / "kolvaro.out");
  }

  // Step 7: automatic backups switched on; the window closed (status 0, the
  // changed books backed up); a second start finds the books as they were;
  // a third, with the 2024 journal damaged, refuses that book with the
  // Danish error and opens the other.
  void close_and_start_again(std::unique_ptr<Program>& kolvaro) {
    SCOPED_TRACE("step 7: closing and starting again");
    const fs::path autobackups = home.path() / "autokopier";
    fs::create_directories(autobackups);
    Window_id main = kolvaro->wait_window_starting("Kolvaro - ");
    kolvaro->menu(main, {"alt+i", "o"});
    const std::string setup = "Kolvaro - opsætning af automatisk sikkerhedskopiering";
    kolvaro->press(setup, {"alt+a"});
    kolvaro->choose_folder("Vælg mappe til automatiske sikkerhedskopier", autobackups);
    kolvaro->press(setup, {"Escape"});
    kolvaro->wait_until("the setup to close", [&] { return !kolvaro->has_window(setup); });
    close_and_wait(*kolvaro);
    // Both books changed since their last backup: each in a backup named
    // after it.
    std::vector<std::string> backups;
    for (const auto& entry : fs::directory_iterator(autobackups)) backups.push_back(entry.path().filename().string());
    std::sort(backups.begin(), backups.end());
    ASSERT_EQ(backups.size(), 2u) << ::testing::PrintToString(backups);
    EXPECT_TRUE(backups[0].ends_with(" - " + book_name + ".kolbak")) << backups[0];
    EXPECT_TRUE(backups[1].ends_with(" - " + next_book_name + ".kolbak")) << backups[1];

    // The second start: both books, the 2024 balance as it was.
    const std::string journal = read_file(book_folder(book_name) / "posteringer.csv");
    kolvaro = std::make_unique<Program>(display, home.path());
    kolvaro->start_up();
    open_book(*kolvaro, {}, book_name);
    kolvaro->keys(kolvaro->wait_window(view_title("Kassekladde")), {"alt+6"});
    main = kolvaro->wait_window("Kolvaro - " + book_name + " - Resultat og balance for perioden 2024-01-01 til 2024-12-31");
    EXPECT_EQ(copied_rows(*kolvaro, main, "\"konto\""), balance_rows);
    close_and_wait(*kolvaro);

    // The third start: posteringer.csv of 2024 damaged.
    const fs::path damaged = book_folder(book_name) / "posteringer.csv";
    std::string bytes = read_file(damaged);
    bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == '1' ? '2' : '1';
    testing::write_bytes(damaged, bytes);
    kolvaro = std::make_unique<Program>(display, home.path());
    kolvaro->start_up();
    kolvaro->keys(kolvaro->wait_window(book_list_title), {"Return"});
    kolvaro->answer("Fejl ved indlæsning af regnskab");
    const std::string log = kolvaro->log();
    const std::size_t refusal = log.find("select_book_handler exception " + book_name + ": ");
    ASSERT_NE(refusal, std::string::npos) << log;
    const std::string refused = log.substr(refusal, log.find("[$]", refusal) - refusal);
    EXPECT_NE(refused.find("Fejl ved læsning af fil med posteringer"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Konsistenscheck fejlede for filen"), std::string::npos) << refused;
    open_book(*kolvaro, {"Down"}, next_book_name);
    close_and_wait(*kolvaro);
  }

  Display display;
  testing::Temp_folder home;
  // Each account's balance at the end of 2024 in øre, worked out by hand in
  // step 5 (debit positive).
  std::map<std::string, std::int64_t> year_balances;
  // The balance as step 5 copied it, for the second start.
  std::vector<std::vector<std::string>> balance_rows;
};

TEST_F(First_year, Journey) {
  auto kolvaro = std::make_unique<Program>(display, home.path());
  create_book(*kolvaro);
  if (HasFatalFailure()) return;
  switch_debtors_on(*kolvaro);
  keep_the_daybook(*kolvaro);
  if (HasFatalFailure()) return;
  sell_on_invoice(kolvaro);
  if (HasFatalFailure()) return;
  check_the_figures(*kolvaro);
  if (HasFatalFailure()) return;
  back_up_restore_and_close(*kolvaro);
  if (HasFatalFailure()) return;
  close_and_start_again(kolvaro);
}

}  // namespace
}  // namespace sarnik
