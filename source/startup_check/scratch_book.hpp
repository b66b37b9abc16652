#pragma once
// The scratch setting of the self-test groups that work on whole books: a
// fresh folder inside the program's temporary folder holding a user data
// folder, a chart and VAT codes built into the program, and the two settings
// records. The book it makes keeps references to the user files and the
// settings, so the setting stays in one place for its whole life.
//
// The files are written without syncs, and replaced by removing the old name
// first, since nothing needs to survive a crash and nothing reads them
// meanwhile; the setting puts that layer over the one in force for its whole
// life (the self-test runs before any other thread). Nothing is removed from
// the disk: the folder goes with the program's temporary folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_engine/layout.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_engine/vat_codes.hpp"

namespace sarnik {

// The chart of the daybook group's book, 354 bytes: a text account, income
// accounts 1000 "salg1" (shortcut "o", VAT S) and 1001, an expense account 7400
// "små" (shortcut "s"), 9200 "rest" (shortcut "r", VAT KK), the bank 58000
// (shortcut "b"), the VAT accounts 86000 "salgsmoms", 86200 "købsmoms" and
// 86900, and sums.
extern const std::string_view post_daybook_chart_text;
// The same with account 1002 "sletmig" after 1001, 374 bytes: the chart of the
// book group's book.
extern const std::string_view post_book_chart_text;

// The VAT codes of both scratch books, 275 bytes: K and S 25 % with full
// deduction, KH and KK 25 % with the factors 0.5 and 0.25, all from 1992.
extern const std::string_view post_vat_code_text;

class Post_scratch_setting {
 public:
  // Makes, in this order: the folder (temporary_directory() joined with a new
  // uuid) through a Kolvaro_installation_files of `program_path` (which first
  // requires every installation item), the user files on it, the chart read
  // from `chart_text`, the VAT codes, default general settings and temporary
  // settings with every allow-flag off. Throws what those throw: the
  // installation's "Filen '<path>' blev ikke fundet", the readers' errors.
  // Precondition: the program's temporary folder exists.
  Post_scratch_setting(const std::string& program_path, std::string_view chart_text);
  Post_scratch_setting(const Post_scratch_setting&) = delete;
  Post_scratch_setting& operator=(const Post_scratch_setting&) = delete;

  // A new book named `name` for 13.12.2023 to 1.4.2025 with this chart and
  // these VAT codes, everything else empty and debtor accounting off.
  Book create_book(const std::string& name);
  // The book of that name opened again.
  Book open_book(const std::string& name);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  // Made in this order, ended in the reverse one.
  Scoped_unsynced_files unsynced_{Replacing::remove_first};
  std::filesystem::path folder_;
  Kolvaro_installation_files installation_files_;
  Kolvaro_user_files user_files_;
  Layout chart_;
  Vat_codes vat_codes_;

 public:
  General_settings general_settings;
  // Read by the book at every check; the groups change its flags between cases.
  Temporary_settings temporary_settings;
};

}  // namespace sarnik
