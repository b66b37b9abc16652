// A user's first year in the built program, driven only from outside: keys,
// text and clicks through the X server, read back through the program's
// files, its PDFs, the clipboard and screenshots. The steps build on each
// other, so the journey is one test; each step is a function and a trace.
#include <gtest/gtest.h>

#include <filesystem>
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
    // The proposed collective account stays; past its chooser button to the
    // first invoice number.
    kolvaro.keys(activation, {"Tab", "Tab"});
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
    display.screenshot(screenshot_path("daybook_with_lines"), daybook);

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

  // Step 4: two products, a customer, an invoice of two lines recorded, and
  // the customer's payment typed in the daybook.
  void sell_on_invoice(Program& kolvaro) {
    SCOPED_TRACE("step 4: customer, invoice and payment");
    Window_id main = kolvaro.wait_window(view_title("Kassekladde"));
    kolvaro.menu(main, {"alt+d", "v"});
    main = kolvaro.wait_window(view_title("Varer"));
    // Genvej, text, unit price, unit, account (past its chooser button), VAT code.
    for (const std::vector<std::string>& product :
         {std::vector<std::string>{"rug", "Tab", "Rugbrød, økologisk", "Tab", "40,00", "Tab", "stk", "Tab", "1100",
                                   "Tab", "Tab", "S25"},
          std::vector<std::string>{"kage", "Tab", "Lagkage med jordbær", "Tab", "150,00", "Tab", "stk", "Tab", "1100",
                                   "Tab", "Tab", "S25"}}) {
      kolvaro.keys(main, {"alt+n"});
      fill_in(kolvaro, view_title("Ny vare"), product);
    }
    kolvaro.menu(main, {"alt+d", "k"});
    main = kolvaro.wait_window(view_title("Kunder"));
    kolvaro.keys(main, {"alt+n"});
    fill_in(kolvaro, view_title("Ny kunde"),
            {"bager", "Tab", "Bageriet på Ærø ApS", "Tab", "bager@example.dk", "Tab", "62521234", "Tab",
             "Vestergade 3", "Tab", "5970 Ærøskøbing"});

    // The invoice, dated in the book's year. (A new invoice is always dated
    // today, outside a 2024 book run later; this one is recorded as issued.)
    kolvaro.menu(main, {"alt+d", "b"});
    const Window_id invoice = kolvaro.wait_window(view_title("Bogfør eksisterende faktura/kreditnota"));
    kolvaro.type(invoice, "bager");
    kolvaro.click(invoice, 136, 52);  // Dato
    kolvaro.type(invoice, "15-04-2024");
    kolvaro.click(invoice, 320, 52);  // Forfaldsdato
    kolvaro.type(invoice, "29-04-2024");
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
    kolvaro.keys(invoice, {"F10"});
    kolvaro.answer("Kolvaro");  // "Der er ikke vedhæftet nogen bilagsfil!": Det er med vilje
    kolvaro.answer("Kolvaro");  // "Fakturaen er bogført"
    kolvaro.keys(invoice, {"Escape"});
    kolvaro.wait_until("the invoice dialogue to close",
                       [&] { return !kolvaro.has_window(view_title("Bogfør eksisterende faktura/kreditnota")); });

    // The payment into the bank, on the invoice's own account.
    kolvaro.keys(kolvaro.wait_window(view_title("Kunder")), {"alt+2"});
    const Window_id daybook = kolvaro.wait_window(view_title("Kassekladde"));
    type_line(kolvaro, daybook, {"", "29-04-2024", "Indbetaling fra bageriet, F1001", "F1001", "", "", "1350,00", "5170"});
    kolvaro.keys(daybook, {"F10"});
    kolvaro.answer("Kolvaro fandt mulige fejltagelser i kassekladden", "alt+j");
    kolvaro.answer("Kolvaro", "alt+n");  // no printout this time

    const fs::path book = book_folder(book_name);
    kolvaro.wait_until("the payment to be posted", [&] {
      return read_file(book / "posteringer.csv").find("Indbetaling fra bageriet") != std::string::npos;
    });
    const std::string journal = read_file(book / "posteringer.csv");
    EXPECT_NE(journal.find("\"F1001\";\"2024-04-15\";\"Faktura F1001 total, heraf momsfri 0,00\";\"F1001\";\"1.350,00\""),
              std::string::npos) << journal;
    EXPECT_NE(journal.find("\"6\";\"2024-04-29\";\"Indbetaling fra bageriet, F1001\";\"F1001\";\"-1.350,00\""),
              std::string::npos) << journal;
    EXPECT_NE(read_file(book / "kunder.csv").find("Bageriet på Ærø ApS"), std::string::npos);
  }

  // Filer > Luk: the window closes, the program ends with status 0.
  void close_program(Program& kolvaro, Window_id window) {
    SCOPED_TRACE("closing the window");
    kolvaro.menu(window, {"alt+f", "l"});
    EXPECT_EQ(kolvaro.wait_exit(), 0) << kolvaro.log();
  }

  Display display;
  testing::Temp_folder home;
};

TEST_F(First_year, Journey) {
  Program kolvaro(display, home.path());
  create_book(kolvaro);
  if (HasFatalFailure()) return;
  switch_debtors_on(kolvaro);
  keep_the_daybook(kolvaro);
  if (HasFatalFailure()) return;
  sell_on_invoice(kolvaro);
  if (std::getenv("HOLD")) { std::fprintf(stderr, "HOLD display %s home %s\n", display.name().c_str(), home.path().c_str()); ::sleep(100000); }
  close_program(kolvaro, kolvaro.wait_window(view_title("Kassekladde")));
}

}  // namespace
}  // namespace sarnik
