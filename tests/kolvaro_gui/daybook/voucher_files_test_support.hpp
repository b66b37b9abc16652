#pragma once
// For the tests of the voucher-file screens: a stored book in a scratch data
// folder with the program's temporary folder beside it, voucher files to
// attach, the tables' context menus answered through their seam, and files
// dropped on a table as FLTK hands them over. Include after gui_test_kit.hpp.
#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>

#include <filesystem>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "foundation/file_system.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "support/temp_folder.hpp"

namespace sarnik::voucher_test {

// Answers every table's context menu while it lives: records the labels of
// the last menu (an entry followed by a divider gets " |" appended, an
// inactive one a leading "-") and chooses the entry labelled `choice`, if
// any, once.
class Context_menu_answers {
 public:
  Context_menu_answers() {
    set_context_menu_popup([this](const Fl_Menu_Item* items, int, int) -> const Fl_Menu_Item* {
      ++opened;
      labels.clear();
      const Fl_Menu_Item* chosen = nullptr;
      for (const Fl_Menu_Item* item = items; item->text != nullptr; ++item) {
        labels.push_back(std::string(item->active() ? "" : "-") + item->text +
                         ((item->flags & FL_MENU_DIVIDER) != 0 ? " |" : ""));
        if (!choice.empty() && choice == item->text) chosen = item;
      }
      choice.clear();
      return chosen;
    });
  }
  Context_menu_answers(const Context_menu_answers&) = delete;
  Context_menu_answers& operator=(const Context_menu_answers&) = delete;
  ~Context_menu_answers() { set_context_menu_popup({}); }

  int opened = 0;
  std::vector<std::string> labels;
  std::string choice;
};

// Drops `files` on the table at window position (x, y) as FLTK delivers a
// drop: the release, then the paste of their file URLs.
inline void drop_files(Expanding_input_table& table, int x, int y, const std::vector<std::filesystem::path>& files) {
  static std::string text;
  text.clear();
  for (const auto& f : files) text += "file://" + f.string() + "\r\n";
  Fl::e_x = x;
  Fl::e_y = y;
  table.handle(FL_DND_ENTER);
  table.handle(FL_DND_RELEASE);
  Fl::e_text = text.data();
  Fl::e_length = static_cast<int>(text.size());
  table.handle(FL_PASTE);
}

// Drops on the middle of a cell.
inline void drop_files_on(Expanding_input_table& table, std::int64_t row, std::int64_t column,
                          const std::vector<std::filesystem::path>& files) {
  const Table_rectangle r = table.cell_rectangle({row, column, 3});
  drop_files(table, r.x + r.w / 2, r.y + r.h / 2, files);
}

// A scratch data folder without syncs, files outside it to attach and export
// to, and the program's temporary folder.
struct Stored_voucher_book {
  Scoped_file_system no_sync{testing::No_sync_file_system::instance()};
  test::Stored_books data;
  testing::Temp_folder outside;
  testing::Temp_folder temporary_base;
  Temporary_directory_guard temporary = create_temporary_directory("kolvaro-temp-", temporary_base.path());

  // A small chart: sales 1000, bank 5000.
  static Layout chart() {
    Layout layout;
    layout.add_account(test::test_account(1000, "Salg", Account_type::income));
    layout.add_account(test::test_account(5000, "Bankkonto", Account_type::asset, "", 0, "bank"));
    return layout;
  }
  // A book whose posted voucher files are `files` (pairs of voucher number
  // and file name), each voucher posted from one daybook line.
  Book posted_book(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<Daybook_entry> lines;
    Book book = data.create(name, chart());
    for (const auto& [voucher, file] : files) {
      book.add_daybook_voucher(Transaction_or_invoice_number(voucher), pdf(file));
      if (lines.empty() || lines.back().voucher != voucher) lines.push_back(test::daybook_line(voucher, "Køb"));
    }
    if (lines.empty()) return book;
    // The lines of 2024 are older than a posting normally takes.
    data.general.old_voucher_days = 5000;
    bool posted = false;
    std::set<Transaction_or_invoice_number> moved;
    book.commit_daybook_and_vouchers(lines, book.get_daybook_vouchers(), posted, moved);
    return book;
  }
  // A PDF named `name` outside the data folder.
  std::filesystem::path pdf(const std::string& name, const std::string& body = "bilag") {
    return testing::make_file(outside.path(), name, testing::pdf_bytes(body + " " + name));
  }
};

}  // namespace sarnik::voucher_test
