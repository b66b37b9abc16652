#pragma once
// What the master-data view ("Stamdata") edits and shows of a book: its name,
// financial year, next invoice number and write protection, how a changed set
// is applied through the book's own operations, and the texts of the update
// and backup times and of the printout. No display needed.
#include <functional>
#include <ostream>
#include <string>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/invoice_number.hpp"

namespace sarnik {

struct Metadata_values {
  std::string name;
  Simple_date start_date;
  Simple_date end_date;
  Invoice_number next_invoice_number;
  bool read_only = false;

  // The book's name, dates, next invoice number and write protection.
  static Metadata_values from_book(const Book& book);

  // Asked before a save clears the write protection; true goes on.
  using Confirmation = std::function<bool()>;

  // Applies `edited` over `stored` to the book, each change through its own
  // operation, in this order: clearing the protection, the name, the dates
  // (both together), the next invoice number (only with debtor accounting),
  // setting the protection. So a save that clears or sets the protection is
  // never refused for it. Clearing it asks `confirm` first; false applies
  // nothing. Returns whether it changed anything (false also for equal sets).
  // Throws what the operations throw; the steps before a failing one stay
  // applied, each saved by itself.
  static bool apply(const Metadata_values& edited, const Metadata_values& stored, Book& book,
                    const Confirmation& confirm);

  // Names byte for byte, dates field by field, invoice numbers by value (not
  // by validity), protection flags.
  friend bool operator==(const Metadata_values& a, const Metadata_values& b) {
    return a.name == b.name && a.start_date == b.start_date && a.end_date == b.end_date &&
           a.next_invoice_number.value() == b.next_invoice_number.value() && a.read_only == b.read_only;
  }
};

// The question asked before the write protection is cleared.
inline constexpr const char* unprotect_question =
    "Du er i gang med at ophæve skrivebeskyttelsen af regnskabet\nEr du helt sikker på, det er meningen?";

// The book's last update as a user reads it ("2026-12-15 07:08", local time
// as stored): the master data's "Senest opdateret", the stored text itself
// when it does not read as a time.
std::string last_update_text(const Book& book);
// The book's last backup in the same form; empty when it was never backed up.
std::string last_backup_text(const Book& book);
// The line about the last remote copy: "Sikkerhedskopien '<file>' blev
// fjernkopieret <time>" when the upload file name is known, else "Seneste
// fjernsikkerhedskopi: <time>", else empty (never copied remotely). The time
// in the same form, as stored when it does not read as one.
std::string remote_backup_text(const Metadata& metadata);

// The printout's body: an empty line, then each value after its label padded
// to 29 characters, the remote-copy line when there is one, and the debtor,
// closed and protected notes that apply, one per line.
void write_metadata_printout(std::ostream& out, const Book& book);

}  // namespace sarnik
