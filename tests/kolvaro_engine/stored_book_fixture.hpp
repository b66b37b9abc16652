#pragma once
// Books stored in a scratch data folder, for tests of operations that write
// book files: a data folder with its user files and settings, a byte-for-byte
// picture of a folder, and the text of the error an action throws.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files.hpp"
#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "support/temp_folder.hpp"

namespace sarnik::test {

// The text of what `action` throws; "(no error)" when it throws nothing.
inline std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Every file under `folder` (sub-folders included) with its bytes, by its
// path relative to the folder.
inline std::map<std::string, std::string> folder_picture(const std::filesystem::path& folder) {
  std::map<std::string, std::string> picture;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    picture[std::filesystem::relative(entry.path(), folder).string()] = testing::read_bytes(entry.path());
  }
  return picture;
}

// The book's daybook voucher files as kladdebilag.csv holds them, read back
// from disk: "<key>/<sequence>/<original name>" per record, in list order.
inline std::vector<std::string> stored_daybook_vouchers(const Book& book) {
  const Daybook_vouchers stored = Daybook_vouchers::load(daybook_voucher_list_file_path(book.get_folder()),
                                                         daybook_voucher_folder_path(book.get_folder()), 4);
  std::vector<std::string> rows;
  for (const Daybook_voucher_record& r : stored.voucher_list())
    rows.push_back(r.transaction_number.to_string() + "/" + std::to_string(r.sequence_number) + "/" +
                   r.original_filename.string());
  return rows;
}

// A daybook line on the bank account against sales, dated in 2024.
inline Daybook_entry daybook_line(const std::string& voucher, const std::string& text,
                                  const std::string& amount = "100,00") {
  return Daybook_entry{voucher, "2024-03-01", text, "5000", "", amount, "", "1000"};
}

// A user's data folder in a scratch folder, removed with the fixture.
struct Stored_books {
  testing::Temp_folder folder;
  Kolvaro_user_files files{folder.path(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  General_settings general;
  Temporary_settings temporary;

  // A new book of financial year 2024 with the given chart and daybook.
  Book create(const std::string& name, const Layout& chart, const std::vector<Daybook_entry>& daybook = {}) {
    Vat_codes codes;
    add_vat_spec(codes, "S", "6000", 25.0f, 1.0f);
    return Book::create_new_book(files, general, temporary, name, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31),
                                 chart, codes, daybook, Customers{}, {}, Invoices{}, Debtor_accounting_data{}, {});
  }
  Book open(const std::string& name) { return Book::open_existing_book(files, general, temporary, name); }
};

}  // namespace sarnik::test
