#pragma once
// What the process tests that keep a daybook start from: a book made through
// the engine with the installation's standard chart "Selskab med debitorer"
// and VAT codes, and a start of the program that opens it.
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/simple_date.hpp"
#include "foundation/version.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_engine/vat_codes.hpp"
#include "process/process_kit.hpp"

namespace sarnik::process_kit {

// The book `name` in the data folder, running a year from `first_day`, with
// an empty daybook, held open with the files and settings it refers to.
struct Standard_book {
  Standard_book(const std::filesystem::path& data_folder, const std::string& name, const Simple_date& first_day)
      : files((std::filesystem::create_directories(data_folder), data_folder), version_text(), version_line()) {
    const std::filesystem::path installation = std::filesystem::path(KOLVARO_PROGRAM).parent_path();
    const Layout chart = read_layout_file(installation / "kontoplaner" / "Selskab med debitorer.csv");
    const Vat_codes codes = read_vat_codes_file(installation / "momskoder.csv");
    Simple_date last_day = first_day;
    last_day.add_months(12);
    last_day.add_days(-1);
    book = Book::create_new_book(files, general, temporary, name, first_day, last_day, chart, codes, {}, Customers{},
                                 {}, Invoices{}, Debtor_accounting_data{}, {});
  }

  Kolvaro_user_files files;
  General_settings general;
  Temporary_settings temporary;
  Book book;
};

// A start of the program in `home` with one book: the start-up messages
// answered, the book opened from the list and the advice to back it up
// answered, and the view titled `view_title` waited for. Returns the main
// window.
inline Window_id start_and_open_the_book(std::unique_ptr<Program>& program, const Display& display,
                                         const std::filesystem::path& home, const std::string& view_title) {
  program.reset();
  program = std::make_unique<Program>(display, home);
  const Window_id main_window = program->start_up("Kolvaro - Vælg regnskab");
  program->keys(main_window, {"Return"});
  program->answer("Sikkerhedskopiering anbefales");
  program->wait_window(view_title);
  return main_window;
}

}  // namespace sarnik::process_kit
