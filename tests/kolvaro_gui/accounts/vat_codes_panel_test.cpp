/*
 * Tests the codes view at three levels: the text made from a set of codes, a refresh that works,
 * and refreshes that fail. The panel tests work on a stored book and a copied installation in
 * temporary folders, and press the real button. After a refresh they compare the codes in memory,
 * the text in the view and the files on disk, which must all change together or not at all. The
 * last test repeats the refresh with one file call failing at a time.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The VAT codes view: the text of the book's codes, its printout, and the
// refresh from the installation's momskoder.csv: confirmed when it worked;
// a missing installation file, a read-only book and a failure at each file
// step leave the codes, the text and the book's files as they were.
#include <filesystem>
#include <string>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"
#include "kolvaro_gui/accounts/balance_test_support.hpp"
#include "kolvaro_gui/accounts/vat_codes_panel.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using namespace balance_test;
using testing::No_sync_file_system;

// Every definition gets the same VAT account, so the cases differ only in code, comment,
// percentage, factor and start date.
Vat_code spec(const char* code, const char* comment, float percentage, float factor, const Simple_date& from) {
  Vat_code result;
  result.code = code;
  result.vat_account = "købsmoms";
  result.valid_from = from;
  result.percentage = percentage;
  result.deduction_factor = factor;
  result.comment = comment;
  return result;
}

// Codes and dates are inserted out of order: K and R before H, and H's 2022 rate before its 2020
// one. The text must sort them. A factor of 1 is left out while 0.5 is written, and a comment
// appears in brackets only when there is one.
TEST(Vat_codes_text_test, OneLinePerDefinitionInCodeAndDateOrder) {
  Vat_codes codes;
  codes.specs_per_code["K"].insert(spec("K", "købsmoms", 25.0f, 1.0f, Simple_date(1992, 1, 1)));
  codes.specs_per_code["R"].insert(spec("R", "", 25.0f, 0.5f, Simple_date(1992, 1, 1)));
  codes.specs_per_code["H"].insert(spec("H", "", 12.5f, 1.0f, Simple_date(2022, 7, 1)));
  codes.specs_per_code["H"].insert(spec("H", "", 25.0f, 1.0f, Simple_date(2020, 1, 1)));
  EXPECT_EQ(vat_codes_text("Min bog", codes),
            "Momskoder for regnskabet Min bog\n\n"
            "H: 25%, gyldig fra 2020-01-01, momskonto \"købsmoms\"\n"
            "H: 12.5%, gyldig fra 2022-07-01, momskonto \"købsmoms\"\n"
            "K(købsmoms): 25%, gyldig fra 1992-01-01, momskonto \"købsmoms\"\n"
            "R: 25%, fradragsfaktor 0,500000, gyldig fra 1992-01-01, momskonto \"købsmoms\"\n");
  EXPECT_EQ(vat_codes_text("Min bog", Vat_codes{}), "Momskoder for regnskabet Min bog\n\n");
}

Layout small_chart() {
  Layout layout;
  layout.add_account(test::test_account(1000, "Salg", Account_type::income));
  layout.add_account(test::test_account(5000, "Bankkonto", Account_type::asset));
  layout.add_account(test::test_account(6000, "Salgsmoms", Account_type::liability));
  return layout;
}

// The order of the members matters: the file system layer is in place before the stored book is
// made and removed after it, and installation_folder is computed from installation_root, declared
// just above it.
class Vat_codes_panel_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    // Works on a copy, so that a test can move the codes file away without touching the source
    // tree.
    fs::copy(KOLVARO_SOURCE_DIR "/installation", installation_folder, fs::copy_options::recursive);
    installation = std::make_unique<Kolvaro_installation_files>(installation_folder / "kolvaro", data.folder.path(),
                                                                "Kolvaro\n", "v1.0.22");
    book = data.create("Bog", small_chart());
  }
  void TearDown() override {
    window.reset();
    Gui_test::TearDown();
  }

  // The panel is given the fixture's book and installation, so SetUp must have filled both before
  // this is called.
  Vat_codes_panel& open() {
    window = window_around([&] { panel = new Vat_codes_panel(book, *installation); });
    gui_test::show_and_draw(*window);
    return *panel;
  }

  // Clicks the refresh button and answers the one message it shows, whatever
  // its title; returns that title and text.
  gui_test::Dialogue_snapshot refresh() {
    // Stays blank if no message appears; driver.finished() then reports the missing step.
    gui_test::Dialogue_snapshot seen;
    gui_test::Modal_driver driver;
    driver.then([&](Fl_Window& dialogue, const gui_test::Dialogue_snapshot& s) {
      seen = s;
      // A successful refresh answers under the title "Kolvaro" with "OK", while the error message
      // has "Luk". Choosing by title lets the same helper serve both outcomes.
      Fl_Button* button = gui_test::find_button(dialogue, s.title == "Kolvaro" ? "OK" : "Luk");
      ASSERT_NE(button, nullptr);
      gui_test::click(*button);
    });
    // The script is set up before this click, because the message is answered while the click is
    // still being handled.
    gui_test::click(*gui_test::find_button(*panel, "&Opdatér regnskabets momskoder (hentes fra Kolvaro installation)"));
    EXPECT_TRUE(driver.finished());
    return seen;
  }

  fs::path installed_codes() const { return installation->get_vat_codes_file(); }

  Scoped_file_system no_sync{No_sync_file_system::instance()};
  test::Stored_books data;
  testing::Temp_folder installation_root;
  fs::path installation_folder = installation_root / "installation";
  std::unique_ptr<Kolvaro_installation_files> installation;
  Book book;
  std::unique_ptr<Window> window;
  Vat_codes_panel* panel = nullptr;
};

TEST_F(Vat_codes_panel_test, RefreshTakesTheInstallationsCodes) {
  Vat_codes_panel& p = open();
  // The stored book starts with the single code S, so the installed codes are a visible change.
  EXPECT_EQ(p.text(), "Momskoder for regnskabet Bog\n\nS: 25%, gyldig fra 2000-01-01, momskonto \"6000\"\n");
  // Kept to show that one refresh adds exactly one entry to the book's lineage.
  const auto lineage = book.get_lineage().size();

  const gui_test::Dialogue_snapshot seen = refresh();
  EXPECT_EQ(seen.title, "Kolvaro");
  EXPECT_NE(seen.text().find("Momskoder er opdateret med momskoder fra Kolvaro installationsfiler"), std::string::npos);
  const Vat_codes installed = read_vat_codes_file(installed_codes());
  EXPECT_EQ(book.get_vat_codes(), installed);
  // Reads the book's own file again, so the test does not rely on the codes in memory having been
  // saved.
  EXPECT_EQ(read_vat_codes_file(book.get_folder() / "momskoder.csv"), installed);
  EXPECT_EQ(book.get_lineage().size(), lineage + 1);
  EXPECT_EQ(p.text(), vat_codes_text("Bog", installed));
  EXPECT_NE(p.text().find("REP(Repræsentation, 25 % af momsen fradrages): 25%, fradragsfaktor 0,250000"),
            std::string::npos);

  const std::string printed = printed_text([&] { p.print(); });
  for (const char* part : {"Bog", "Momskoder", "Side 1 af 1", "S25(Salgsmoms 25 %): 25%, gyldig fra 1992-01-01"})
    EXPECT_NE(printed.find(part), std::string::npos) << part << " in:\n" << printed;
}

TEST_F(Vat_codes_panel_test, RefusedRefreshesLeaveCodesTextAndFiles) {
  Vat_codes_panel& p = open();
  const Vat_codes codes = book.get_vat_codes();
  const std::string text = p.text();
  // Taken before the first attempt and used by expect_unchanged, so it only fits while nothing but
  // the refresh can touch the folder.
  const auto files = test::folder_picture(book.get_folder());
  auto expect_unchanged = [&] {
    EXPECT_EQ(book.get_vat_codes(), codes);
    EXPECT_EQ(p.text(), text);
    EXPECT_EQ(test::folder_picture(book.get_folder()), files);
  };

  // Moves the codes file aside to make the refresh fail on opening it. It is moved back
  // afterwards, so that the next refusal can only come from the book being read-only.
  fs::rename(installed_codes(), installation_folder / "gemt.csv");
  gui_test::Dialogue_snapshot seen = refresh();
  EXPECT_EQ(seen.title, "Fejl under opdatering af momskoder");
  EXPECT_NE(seen.text().find("filen kunne ikke åbnes"), std::string::npos) << seen.text();
  expect_unchanged();
  fs::rename(installation_folder / "gemt.csv", installed_codes());

  book.set_read_only(true);
  // A new picture is taken after the book is made read-only, so whatever that call does to the
  // folder is not blamed on the refresh. This is why expect_unchanged is not used here.
  const auto read_only_files = test::folder_picture(book.get_folder());
  seen = refresh();
  EXPECT_EQ(seen.title, "Fejl under opdatering af momskoder");
  EXPECT_NE(seen.text().find("Regnskabet er skrivebeskyttet"), std::string::npos) << seen.text();
  EXPECT_EQ(book.get_vat_codes(), codes);
  EXPECT_EQ(p.text(), text);
  EXPECT_EQ(test::folder_picture(book.get_folder()), read_only_files);
}

// For each kind of file call, the first, second, third and so on is made to fail until a refresh
// no longer reaches the nth. If a refresh made three renames, rounds 1 to 3 would hit one and
// round 4 would end the loop.
TEST_F(Vat_codes_panel_test, AFailureAtAnyFileStepLeavesCodesTextAndFiles) {
  Vat_codes_panel& p = open();
  const Vat_codes codes = book.get_vat_codes();
  const std::string text = p.text();
  const File_operation kinds[] = {File_operation::open, File_operation::write, File_operation::close,
                                  File_operation::sync, File_operation::rename, File_operation::sync_folder};
  int failures = 0;
  for (const File_operation kind : kinds) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(operation_name(kind)) + " #" + std::to_string(n));
      // Taken anew in each round, since restoring the old codes after a successful save may itself
      // change the book's files.
      const auto files = test::folder_picture(book.get_folder());
      Fault_injecting_file_system faults(No_sync_file_system::instance());
      gui_test::Dialogue_snapshot seen;
      {
        // The faults apply only inside this block. The checks and the restoring save below use
        // files too and must not meet the planned failure.
        Scoped_file_system scope(faults);
        faults.fail_call(kind, n);
        seen = refresh();
      }
      if (seen.title == "Kolvaro") {
        // Saved: the call failed was none of the refresh, or one the safe
        // writer absorbs. Back to the old codes for the next step.
        EXPECT_EQ(book.get_vat_codes(), read_vat_codes_file(installed_codes()));
        // Puts the old codes back in the book, and fill_text then redraws the view from them.
        // Without both, the next failing round would compare against the installed codes.
        book.save_vat_codes(codes);
        p.fill_text();
      } else {
        ++failures;
        EXPECT_EQ(seen.title, "Fejl under opdatering af momskoder");
        EXPECT_EQ(book.get_vat_codes(), codes);
        EXPECT_EQ(p.text(), text);
        EXPECT_EQ(test::folder_picture(book.get_folder()), files);
      }
      // The planned call was never reached, so this kind has no further steps to try.
      if (!faults.failed()) break;
    }
  }
  // Guards against a loop that passes because no fault ever stopped a refresh. It counts failures
  // over all kinds together, not one for each kind.
  EXPECT_GE(failures, 6);
}

}  // namespace
}  // namespace sarnik
