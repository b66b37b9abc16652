#include "kolvaro_gui/gui_test_kit.hpp"
// Printing the account sheets of a range of accounts: the dialogue run as
// the user runs it, the PDF read back with pdftotext (page numbers through
// the document, stamps and cut texts), and the chosen PDF file left as it
// was when something went wrong; a range without postings asks nothing.
#include "foundation/fault_injection.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_gui/accounts/accounts_test_support.hpp"
#include "kolvaro_gui/accounts/print_account_sheets_dialogue.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using namespace accounts_test;
using namespace printing_test;
using sarnik::testing::Temp_folder;

const char* const dialogue_title = "Kolvaro - Bog - Udskriv kontokort fra-til";

class Print_account_sheets_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    saved_folder_ = pdf_output_folder;
  }
  void TearDown() override {
    pdf_output_folder = saved_folder_;
    Gui_test::TearDown();
  }

  // A step that types into the dialogue's fields (an empty text empties one;
  // null leaves it).
  static gui_test::Modal_driver::Action fill(const char* from_account, const char* to_account,
                                             const char* from_date, bool signed_amounts = false) {
    return [=](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
      EXPECT_EQ(s.title, dialogue_title);
      auto* d = dynamic_cast<Print_account_sheets_dialogue*>(&w);
      ASSERT_NE(d, nullptr);
      if (from_account != nullptr) d->from_account_field()->set_text(from_account);
      if (to_account != nullptr) d->to_account_field()->set_text(to_account);
      if (from_date != nullptr) d->from_date_field()->set_text(from_date);
      if (signed_amounts) gui_test::press_key(w, FL_F + 12);
      d->refresh_fields();
    };
  }

  // Runs the dialogue over the script; the PDF, when one is chosen, is
  // `pdf`.
  void run(gui_test::Modal_driver& driver) {
    run_print_account_sheets_dialogue(book);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(Fl::modal(), nullptr);
  }

  Book book = sheet_book();
  Temp_folder folder;
  std::filesystem::path pdf = folder / "kontokort.pdf";
  gui_test::Scripted_choosers choosers;

 private:
  std::string saved_folder_;
};

TEST_F(Print_account_sheets_test, OpensOnTheWholeChartAndYear) {
  gui_test::Modal_driver driver;
  driver.then([](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
    EXPECT_EQ(s.title, dialogue_title);
    EXPECT_EQ(s.buttons, (std::vector<std::string>{"beløb med fortegn (F12)", "Fortryd (Esc)", "Udskriv (Enter)",
                                                   "...", "..."}));
    auto* d = dynamic_cast<Print_account_sheets_dialogue*>(&w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->from_account_field()->get_text(), "1010");
    EXPECT_EQ(d->to_account_field()->get_text(), "2100");
    EXPECT_EQ(d->from_date_field()->get_text(), "2024-01-01");
    EXPECT_EQ(d->to_date_field()->get_text(), "2024-12-31");
    EXPECT_EQ(d->signed_box()->value(), 0);
    // As wide as the wide dialogues, within the room the screen gives a window.
    EXPECT_EQ(w.w(), std::min(look_and_feel.wide_dialogue_width_, window_room().w));
  });
  driver.key(FL_Escape);
  run(driver);
}

TEST_F(Print_account_sheets_test, PagesAreCountedThroughTheDocumentAndAccountsWithoutLinesAreSkipped) {
  choosers.choose(Chooser_kind::save_file, {pdf.string()});
  gui_test::Modal_driver driver;
  driver.then(fill("1005", "bank", "2024-02-01"))
      .then(press_later("Udskriv (Enter)"))
      .wait_for_title("Kolvaro - udskrift")
      .press("Gem som PDF (Enter)");
  // "Til konto" names 1010 by name: heading 1005 and bank alone; then the
  // whole chart.
  run(driver);
  std::string text = pdf_text(pdf);
  EXPECT_NE(text.find("Konto 1010: Bank"), std::string::npos) << text;
  EXPECT_NE(text.find("2024-02-01 til 2024-12-31 Bog"), std::string::npos) << text;
  EXPECT_EQ(text.find("Konto 1005"), std::string::npos);
  EXPECT_EQ(pdf_page_count(pdf), 1);

  pdf = folder / "kontokort2.pdf";
  choosers.choose(Chooser_kind::save_file, {pdf.string()});
  gui_test::Modal_driver second;
  second.then(fill("1010", "1020", "2024-01-01"))
      .then(press_later("Udskriv (Enter)"))
      .wait_for_title("Kolvaro - udskrift")
      .press("Gem som PDF (Enter)");
  run(second);
  text = pdf_text(pdf);
  EXPECT_EQ(pdf_page_count(pdf), 2);
  // Each sheet begins a page of its own; the pages are those of the document.
  const std::size_t bank = text.find("Konto 1010: Bank");
  const std::size_t cash = text.find("Konto 1020: Kasse");
  ASSERT_NE(bank, std::string::npos);
  ASSERT_NE(cash, std::string::npos);
  EXPECT_LT(bank, cash) << "account order";
  EXPECT_LT(text.find("Side 1 af 2"), cash) << text;
  EXPECT_GT(text.find("Side 2 af 2"), cash) << text;
  EXPECT_EQ(text.find("Side 1 af 1"), std::string::npos) << text;
  EXPECT_NE(text.find("1.200,00"), std::string::npos) << "the bank's last balance";
  EXPECT_NE(text.find("kredit"), std::string::npos) << "debit and credit columns";
  EXPECT_EQ(text.find("bevægelse"), std::string::npos);
}

TEST_F(Print_account_sheets_test, SignedAmountsAndEveryAccountWithLines) {
  choosers.choose(Chooser_kind::save_file, {pdf.string()});
  gui_test::Modal_driver driver;
  driver.then(fill(nullptr, nullptr, nullptr, true))
      .then(press_later("Udskriv (Enter)"))
      .wait_for_title("Kolvaro - udskrift")
      .press("Gem som PDF (Enter)");
  run(driver);
  const std::string text = pdf_text(pdf);
  for (const char* heading : {"Konto 1010: Bank", "Konto 1020: Kasse", "Konto 1030: Husleje", "Konto 1040: Salg",
                              "Konto 2000: Egenkapital"})
    EXPECT_NE(text.find(heading), std::string::npos) << heading;
  EXPECT_EQ(text.find("Konto 2100"), std::string::npos) << "no lines, no sheet";
  EXPECT_NE(text.find("-300,00"), std::string::npos) << "signed amounts";
  EXPECT_EQ(pdf_page_count(pdf), 5);
  for (const char* page : {"Side 1 af 5", "Side 2 af 5", "Side 3 af 5", "Side 4 af 5", "Side 5 af 5"})
    EXPECT_NE(text.find(page), std::string::npos) << page;
}

// A sheet longer than a page, among others: every page carries its number in
// the document and the document's count. The posting stamp prints whole, in
// Danish local time to the minute (the user is shown on screen only), and a
// text too long for its column ends with "…".
TEST_F(Print_account_sheets_test, LongSheetsStampsAndCutTextsOnPaper) {
  const std::string long_text = "Husleje for kontoret i Vestergade 12, 1. sal, januar kvartal";
  post(book, "6", Simple_date(2024, 4, 2), long_text, {{"1030", 1000}, {"1020", -1000}},
       "2024-04-02T09:16:07Z|anna|kontor");
  for (int i = 0; i < 60; ++i)
    post(book, std::to_string(100 + i), Simple_date(2024, 5, 1), "Kontant", {{"1020", 100}, {"2000", -100}});
  choosers.choose(Chooser_kind::save_file, {pdf.string()});
  gui_test::Modal_driver driver;
  driver.then(fill("1020", "1030", "2024-01-01"))
      .then(press_later("Udskriv (Enter)"))
      .wait_for_title("Kolvaro - udskrift")
      .press("Gem som PDF (Enter)");
  run(driver);
  const int pages = pdf_page_count(pdf);
  ASSERT_GE(pages, 3) << "cash runs over a page";
  const std::string text = pdf_text(pdf);
  const std::string total = " af " + std::to_string(pages);
  for (int page = 1; page <= pages; ++page) {
    const std::string number = "Side " + std::to_string(page) + total;
    EXPECT_NE(text.find(number), std::string::npos) << number << "\n" << text;
  }
  EXPECT_EQ(text.find("Side 1 af 1"), std::string::npos);
  const std::vector<std::string> lines = text_lines(text);
  const auto line_with = [&](const std::string& part) {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return line;
    return std::string{};
  };
  const std::string rent = line_with("Husleje for");
  ASSERT_FALSE(rent.empty()) << text;
  EXPECT_NE(rent.find("2024-04-02 11:16"), std::string::npos) << "summer time: two hours on\n" << rent;
  EXPECT_EQ(rent.find("anna"), std::string::npos) << rent;
  EXPECT_EQ(rent.find("2024-04-02T"), std::string::npos) << rent;
  EXPECT_EQ(rent.find(long_text), std::string::npos) << "too long for its column: " << rent;
  const std::size_t cut = rent.find("Husleje for");
  const std::size_t ellipsis = rent.find("…", cut);
  ASSERT_NE(ellipsis, std::string::npos) << rent;
  EXPECT_EQ(long_text.rfind(rent.substr(cut, ellipsis - cut), 0), 0u) << "the text's beginning, then the ellipsis";
}

// The text column takes the room the page has: the amounts, numbers and
// stamps take only the width they need on the sheet, so a text of 46
// characters prints whole on landscape A4, beside whole amounts.
TEST_F(Print_account_sheets_test, TheTextTakesTheRoomTheOtherColumnsLeave) {
  const std::string text = "Brændstof til firmabilen, tankning på Q8 Vejle";
  ASSERT_EQ(utf_convert::ucs_length(text), 46u);
  post(book, "6", Simple_date(2024, 4, 2), text, {{"1030", 125000}, {"1020", -125000}},
       "2024-04-02T09:16:07Z|anna|kontor");
  choosers.choose(Chooser_kind::save_file, {pdf.string()});
  gui_test::Modal_driver driver;
  driver.then(fill("1030", "1030", "2024-01-01"))
      .then(press_later("Udskriv (Enter)"))
      .wait_for_title("Kolvaro - udskrift")
      .press("Gem som PDF (Enter)");
  run(driver);
  const std::vector<std::string> lines = text_lines(pdf_text(pdf));
  const auto line = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.find("Brændstof") != std::string::npos; });
  ASSERT_NE(line, lines.end());
  EXPECT_NE(line->find(text), std::string::npos) << "cut: " << *line;
  EXPECT_EQ(line->find("…"), std::string::npos) << *line;
  for (const char* whole : {"1.250,00", "1.550,00", "2024-04-02 11:16"})
    EXPECT_NE(line->find(whole), std::string::npos) << whole << " in " << *line;
}

// A range without postings says so and asks for no printer or file; the
// dialogue stays open with the user's input.
TEST_F(Print_account_sheets_test, ARangeWithoutPostingsSaysSoAndAsksNothing) {
  write_file(pdf, "gammel");
  choosers.choose(Chooser_kind::save_file, {pdf.string()});
  gui_test::Modal_driver driver;
  driver.then(fill("2100", "2100", nullptr))
      .then(press_later("Udskriv (Enter)"))
      .wait_for_title("Kolvaro")
      .expect_text("Der er intet at udskrive: ingen konto fra 2100 til 2100 har posteringer.")
      .press("OK")
      .expect_title(dialogue_title)
      .key(FL_Escape);
  run(driver);
  for (const auto& seen : driver.seen()) EXPECT_NE(seen.title, "Kolvaro - udskrift");
  EXPECT_TRUE(choosers.requests().empty());
  EXPECT_EQ(read_file(pdf), "gammel");
}

// A field that names no account of the chart, and a missing date, are
// refused in Danish before any print dialogue opens; the dialogue stays open
// with the user's input and the field at fault has the focus.
TEST_F(Print_account_sheets_test, FieldsThatCannotBeUsedAreRefusedBeforeAnyPrintDialogue) {
  const struct {
    const char* name;
    const char* from_account;
    const char* to_account;
    const char* from_date;
    const char* message;
    int field;  // 0 to 3, in the dialogue's order
  } cases[] = {
      {"a from-account that is no account", "abc", nullptr, nullptr,
       "\"Fra konto\": \"abc\" er ikke en konto i kontoplanen", 0},
      {"a to-account that is no account", nullptr, "9999", nullptr,
       "\"Til konto\": \"9999\" er ikke en konto i kontoplanen", 1},
      {"an emptied to-account", nullptr, "", nullptr, "\"Til konto\" er tom - angiv en konto fra kontoplanen", 1},
      {"an emptied from-date", nullptr, nullptr, "", "\"Fra dato\" er ikke gyldig", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gui_test::Modal_driver driver;
    driver.then(fill(c.from_account, c.to_account, c.from_date))
        .then(key_later(FL_Enter))
        .wait_for_title("Kontokort kunne ikke udskrives")
        .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_NE(s.text().find(std::string("Fejl ved udskrift af kontokort:\n") + c.message), std::string::npos)
              << s.text();
          EXPECT_EQ(s.buttons, std::vector<std::string>{"Luk"});
        })
        .press("Luk")
        .expect_title(dialogue_title)  // still open with the user's input
        .then([&](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
          auto& d = dynamic_cast<Print_account_sheets_dialogue&>(w);
          generic_input_field* const fields[] = {d.from_account_field(), d.to_account_field(), d.from_date_field(),
                                                 d.to_date_field()};
          EXPECT_TRUE(fields[c.field]->contains(Fl::focus())) << "the field at fault has the focus";
          if (c.from_account != nullptr) {
            EXPECT_EQ(d.from_account_field()->get_text(), c.from_account);
          }
        })
        .key(FL_Escape);
    run(driver);
    for (const auto& seen : driver.seen()) EXPECT_NE(seen.title, "Kolvaro - udskrift");
    EXPECT_TRUE(choosers.requests().empty());
  }
}

TEST_F(Print_account_sheets_test, AFailedPrintoutLeavesTheChosenFileAndTheDialogueOpen) {
  write_file(pdf, "gammel");
  Fault_injecting_file_system faults;
  faults.fail_call(File_operation::rename, 1);
  const Scoped_file_system layer(faults);
  choosers.choose(Chooser_kind::save_file, {pdf.string()});
  gui_test::Modal_driver driver;
  driver.then(press_later("Udskriv (Enter)"))
      .wait_for_title("Kolvaro - udskrift")
      .then(press_later("Gem som PDF (Enter)"))
      .wait_for_title("Kolvaro")
      .then(press_later("Sle&t"))
      .wait_for_title("Kontokort kunne ikke udskrives")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_NE(s.text().find("Fejl ved udskrift af kontokort:\nKunne ikke erstatte filen"), std::string::npos)
            << s.text();
      })
      .press("Luk")
      .expect_title(dialogue_title)
      .key(FL_Escape);
  run(driver);
  EXPECT_TRUE(faults.failed());
  EXPECT_EQ(read_file(pdf), "gammel");
}

TEST_F(Print_account_sheets_test, CancellingThePrintDialogueClosesTheDialogue) {
  gui_test::Modal_driver driver;
  driver.then(press_later("Udskriv (Enter)")).wait_for_title("Kolvaro - udskrift").press("Fortryd (Esc)");
  run(driver);
}

}  // namespace
}  // namespace sarnik
