// Every command that writes a file or a folder the user chooses, aimed at a
// book in the data folder as a hurried user would: the choice is refused
// with the reason, the chooser comes back, and the book is left byte for
// byte and still opens.
#include "kolvaro_gui/main_window/main_window_support.hpp"

#include <FL/Fl_Choice.H>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"
#include "kolvaro_gui/books/closing_book_fixture.hpp"

namespace sarnik::test {
namespace {

namespace fs = std::filesystem;

// Every file below `folder` with its bytes, folders as "<folder>"; lock
// files and the user settings (the commands remember their folders) left
// out.
std::map<std::string, std::string> snapshot_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    if (entry.path().filename().string().starts_with("~") || name.starts_with("indstillinger.csv")) continue;
    files[name] = entry.is_directory() ? "<folder>" : testing::read_bytes(entry.path());
  }
  return files;
}

class Output_in_data_folder_test : public Main_window_fixture {
 protected:
  Scoped_unsynced_files unsynced;
  testing::Temp_folder outside;
  testing::Temp_folder temporary_base;
  const Temporary_directory_guard temporary = create_temporary_directory("kolvaro-temp-", temporary_base.path());
};

TEST_F(Output_in_data_folder_test, EveryChosenOutputInTheDataFolderIsRefusedAndTheBookStaysWhole) {
  using Steps = std::function<void(gui_test::Modal_driver&)>;
  const Steps none = [](gui_test::Modal_driver&) {};
  // The book whose files a careless choice would replace.
  make_closing_book(data, "Nabo", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
  mark_backed_up(data, "Nabo");
  // A book whose voucher files, a posted one and one in the daybook, are
  // what the exports would copy.
  data.general.old_voucher_days = 5000;  // the lines of 2024 are not too old
  {
    Book book = make_closing_book(data, "Butik", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
    const auto pdf = [this](const char* name) {
      return testing::make_file(outside.path(), name, testing::pdf_bytes(name));
    };
    book.add_daybook_voucher(Transaction_or_invoice_number("9"), pdf("kvittering.pdf"));
    bool posted = false;
    std::set<Transaction_or_invoice_number> moved;
    book.commit_daybook_and_vouchers({daybook_line("9", "Køb")}, book.get_daybook_vouchers(), posted, moved);
    ASSERT_TRUE(posted);
    book.add_daybook_voucher(Transaction_or_invoice_number("10"), pdf("faktura.pdf"));
  }
  mark_backed_up(data, "Butik");
  // A book closed with lines left after the close, which its daybook asks
  // to move on each time it is shown.
  make_closing_book(data, "Lukket", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31))
      .append_post_close_daybook_entries({daybook_line("7", "Efterpostering", "250,00")});
  mark_backed_up(data, "Lukket");
  const Steps reminder = [](gui_test::Modal_driver& d) {
    d.dialogue("Efterposteringer skal overføres!").press("Luk");
  };
  const fs::path nabo = data.files.get_book_folder("Nabo");
  const fs::path journal = nabo / "posteringer.csv";
  Kolvaro_main_window& w = make_window();
  const std::string daybook_vouchers = "Kolvaro - Butik - Bilagsfiler hørende til kassekladden";
  const std::string autobackup = "Kolvaro - opsætning af automatisk sikkerhedskopiering";

  struct Command {
    const char* name;
    const char* book;  // open while the command runs; null: none
    Chooser_kind kind;
    fs::path target;
    Steps before;  // the dialogues up to the chooser
    std::function<void()> run;
    Steps after;  // the dialogues once the chooser asked again was cancelled
  };
  const std::vector<Command> commands = {
      {"export of the post-close entries", "Lukket", Chooser_kind::save_file, journal, none,
       [&] { pick_menu_item(w, "F&unktioner/&Eksportér fil med efterposteringer"); }, reminder},
      {"book backup", nullptr, Chooser_kind::save_file, journal, none, [&] { w.backup_book("Butik"); }, none},
      {"book backup under a name without extension", nullptr, Chooser_kind::save_file, nabo / "posteringer", none,
       [&] { w.backup_book("Butik"); }, none},
      {"system backup", nullptr, Chooser_kind::save_file, nabo / "stamdata.csv", none,
       [&] { pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/S&ystem"); }, none},
      {"printing to a PDF file", nullptr, Chooser_kind::save_file, journal,
       [](gui_test::Modal_driver& d) { d.dialogue("Kolvaro - udskrift").press("Gem som PDF (Enter)"); },
       [&] { gui_test::press_key(w, 'p', FL_CTRL); }, none},
      {"export of the voucher files", "Butik", Chooser_kind::folder, nabo, none,
       [&] {
         pick_menu_item(w, "&Vis/&Bilagsfiler");
         gui_test::press_key(w, FL_F + 6);
       },
       none},
      {"export of the daybook's voucher files", "Butik", Chooser_kind::folder, nabo / "bilag",
       [&](gui_test::Modal_driver& d) { d.dialogue(daybook_vouchers).press("&Eksportér filer"); },
       [&] {
         if (w.now_showing_type() != Showing_type::daybook) pick_menu_item(w, "&Vis/K&assekladde");
         gui_test::press_key(w, FL_F + 4);
       },
       [&](gui_test::Modal_driver& d) { d.dialogue(daybook_vouchers).close(); }},
      {"folder of the automatic backups", nullptr, Chooser_kind::folder, data.folder.path(),
       [&](gui_test::Modal_driver& d) { d.dialogue(autobackup).press("&Aktivér automatisk sikkerhedskopiering"); },
       [&] { pick_menu_item(w, "&Indstillinger/&Opsætning af automatisk sikkerhedskopiering"); },
       [&](gui_test::Modal_driver& d) { d.dialogue(autobackup).press("OK (Enter)"); }},
  };
  fs::create_directories(nabo / "bilag");
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    if (command.book != nullptr) {
      gui_test::Modal_driver opening;
      if (std::string(command.book) == "Lukket") reminder(opening);
      w.open_book(command.book);
      ASSERT_TRUE(opening.finished());
    }
    const auto before = snapshot_of(data.folder.path());
    gui_test::Scripted_choosers choosers;
    choosers.choose(command.kind, {command.target.string()});
    choosers.cancel(command.kind);
    gui_test::Modal_driver driver;
    command.before(driver);
    driver.dialogue("Vælg en anden mappe")
        .expect_text("ligger i Kolvaros datamappe \"" + data.folder.path().string() + "\", som rummer regnskaberne")
        .expect_text(command.target.string())
        .expect_text("Vælg venligst en anden mappe.")
        .press("Luk");
    command.after(driver);
    command.run();
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(choosers.requests().size(), 2u) << "the chooser comes back after the refusal";
    w.show_book_select();  // lets go of the book the command ran on
    EXPECT_EQ(snapshot_of(data.folder.path()), before) << "nothing of the data folder written";
    EXPECT_NO_THROW(data.open("Nabo"));
    EXPECT_EQ(data.open("Lukket").get_post_close_entries().size(), 1u);
  }
  EXPECT_EQ(data.files.get_folder_setting("autokopi"), fs::path());
}

// Printing on the system's printer where its dialogue offers no printer but
// "Udskriv til fil", pressing Enter there as a new user does: the file is
// chosen in the program's own chooser, so the book's journal is refused, and
// a hard link to the journal outside the data folder is replaced by the
// printout, not written through; no question comes in English.
TEST_F(Output_in_data_folder_test, PrintingToAFileFromThePrinterDialogueLeavesTheBookWhole) {
  make_closing_book(data, "Nabo", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
  mark_backed_up(data, "Nabo");
  const fs::path journal = data.files.get_book_folder("Nabo") / "posteringer.csv";
  const fs::path link = outside / "posteringer.csv";
  fs::create_hard_link(journal, link);
  Kolvaro_main_window& w = make_window();
  {
    gui_test::Modal_driver opening;
    w.open_book("Nabo");
    ASSERT_TRUE(opening.finished());
  }
  const auto before = snapshot_of(data.folder.path());
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {journal.string()});
  choosers.choose(Chooser_kind::save_file, {link.string()});
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro - udskrift")
      .press("&Udskriv")
      .dialogue("Udskriv")
      .then(
          [](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
            const Fl_Choice* printer = gui_test::find_child<Fl_Choice>(w);
            ASSERT_NE(printer, nullptr);
            EXPECT_STREQ(printer->text(), "Udskriv til fil") << "no printer here";
          },
          "read the printer")
      .key(FL_Enter)
      .dialogue("Vælg en anden mappe")
      .expect_text(journal.string())
      .press("Luk")
      .dialogue("Kolvaro")
      .expect_text("Filen \"" + link.string() + "\" findes allerede")
      .press("Sle&t");
  gui_test::press_key(w, 'p', FL_CTRL);
  EXPECT_TRUE(driver.finished());
  ASSERT_EQ(choosers.requests().size(), 2u) << "the chooser comes back after the refusal";
  EXPECT_EQ(choosers.requests()[0].request.title, "Udskriv til fil");
  w.show_book_select();  // lets go of the book
  EXPECT_EQ(snapshot_of(data.folder.path()), before) << "nothing of the data folder written";
  EXPECT_TRUE(testing::read_bytes(link).starts_with("%!PS-Adobe-3.0")) << "the printout took the link's place";
  EXPECT_EQ(fs::hard_link_count(journal), 1u);
  EXPECT_NO_THROW(data.open("Nabo"));
}

}  // namespace
}  // namespace sarnik::test
