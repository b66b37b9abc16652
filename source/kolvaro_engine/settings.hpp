#pragma once
// The two program-wide settings records of a run. Neither is stored anywhere:
// main makes one of each at start and hands them on by reference.
#include <cstdint>
#include <string>

namespace sarnik {

// Fixed defaults, never changed during a run.
struct General_settings {
  General_settings();

  std::string backup_extension;           // ".kolbak": a book backup archive
  std::string backup_file_filter;         // chooser filter: description, TAB, pattern
  std::string system_backup_extension;    // ".kolsysbak": all of the user's data
  std::string system_backup_file_filter;  // chooser filter for system backups
  std::int32_t old_voucher_days;          // a voucher dated more than this many days back is old
};

// The auditor's permissions for the current run only; all false at every
// start. Each relaxes one rule of the daybook check or of editing a closed
// book.
struct Temporary_settings {
  bool allow_reused_voucher_number = false;  // a voucher number already in use is a warning
  bool allow_first_and_last_day = false;     // postings on the first and last day of the year
  bool allow_closed_book_postings = false;   // posting and chart changes in a closed book
  bool allow_old_vouchers = false;           // vouchers older than old_voucher_days
  bool allow_account_type_change = false;    // Book::update_account may change an account's type
};

}  // namespace sarnik
