/*
 * Carries a book's master data between the book and a plain set of values, and words its times for
 * labels and printout. from_book takes the snapshot; apply compares an edited set with such a
 * snapshot and calls a book operation only for what differs, so `stored` has to match what the
 * book holds or a change is missed. The text functions serve the printout too, which keeps its
 * wording the same as that of the labels.
 */
#include "kolvaro_gui/books/metadata_values.hpp"

#include <exception>
#include <string_view>

#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/metadata.hpp"

namespace sarnik {
namespace {

// A printout label and its blanks: the values start in column 30.
std::string padded(std::string_view label) {
  std::string text(label);
  // Counts bytes, which equals columns as long as the labels are plain ASCII. "Startdato:" has 10
  // and gets 19 blanks; a label of 29 or more gets none and would run into its value.
  if (text.size() < 29) text.append(29 - text.size(), ' ');
  return text;
}

}  // namespace

Metadata_values Metadata_values::from_book(const Book& book) {
  Metadata_values values;
  values.name = book.get_name();
  values.start_date = book.get_start_date();
  values.end_date = book.get_end_date();
  values.next_invoice_number = book.get_next_invoice_number();
  values.read_only = book.is_read_only();
  return values;
}

bool Metadata_values::apply(const Metadata_values& edited, const Metadata_values& stored, Book& book,
                            const Confirmation& confirm) {
  if (edited == stored) return false;
  const bool unprotect = stored.read_only && !edited.read_only;
  const bool protect = !stored.read_only && edited.read_only;
  // An empty `confirm` counts as a no. The question comes before the first operation, so a refusal
  // leaves the book untouched.
  if (unprotect && !(confirm && confirm())) return false;
  if (unprotect) book.set_read_only(false);
  if (edited.name != stored.name) book.rename(edited.name);
  // One changed date sends both, so the book judges the year as a pair and never meets a new start
  // with an old end.
  if (edited.start_date != stored.start_date || edited.end_date != stored.end_date)
    book.change_dates(edited.start_date, edited.end_date);
  if (book.debtor_accounting_is_used() && edited.next_invoice_number.value() != stored.next_invoice_number.value())
    book.change_next_invoice_number(edited.next_invoice_number);
  if (protect) book.set_read_only(true);
  return true;
}

std::string last_update_text(const Book& book) {
  try {
    return to_user_text(book.get_metadata().last_update());
  } catch (const std::exception&) {
    // Reached when the stored text cannot be turned into a time; the user then sees that text as
    // it stands.
    return get_metadata_value(book.get_metadata(), last_update_label);
  }
}

std::string last_backup_text(const Book& book) { return to_user_text(book.get_last_backup_time()); }

std::string remote_backup_text(const Metadata& metadata) {
  const std::string file_name = get_upload_file_name(metadata);
  const std::string stored = get_remote_copied(metadata);
  const Simple_date_time time = try_parse_date_time(stored);
  // An unreadable time falls back to the stored text, and a missing one stays empty, which the
  // last test below relies on.
  const std::string copied = time.is_set() ? to_user_text(time) : stored;
  if (!file_name.empty()) return "Sikkerhedskopien '" + file_name + "' blev fjernkopieret " + copied;
  if (!copied.empty()) return "Seneste fjernsikkerhedskopi: " + copied;
  return {};
}

void write_metadata_printout(std::ostream& out, const Book& book) {
  out << '\n';
  out << padded("Regnskabsnavn:") << book.get_name() << '\n';
  out << padded("Startdato:") << book.get_start_date().to_string() << '\n';
  out << padded("Slutdato:") << book.get_end_date().to_string() << '\n';
  out << padded("Senest opdateret:") << last_update_text(book) << '\n';
  out << padded("Senest sikkerhedskopieret:") << last_backup_text(book) << '\n';
  const std::string remote = remote_backup_text(book.get_metadata());
  if (!remote.empty()) out << remote << '\n';
  if (book.debtor_accounting_is_used())
    out << "Debitorregnskab benyttes\n"
        << "Næste fakturanummer er " << book.get_next_invoice_number().to_string() << '\n';
  if (book.is_closed()) out << "Regnskabet er afsluttet\n";
  if (book.is_read_only()) out << "Regnskabet er skrivebeskyttet\n";
}

}  // namespace sarnik
