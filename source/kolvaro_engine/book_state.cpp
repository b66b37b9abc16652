// The book's states (read-only, closed), its financial year, its name and
// next invoice number, and free journal comments. Each change is written as
// one step with the journal and the master data; the book in memory changes
// only after every file was written.
#include <stdexcept>
#include <string>

#include "foundation/contract.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/book_index.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/staged_close.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {

void Book::check_not_read_only() const {
  check_precondition(is_valid(), "check_not_read_only", "is_valid()");
  if (read_only) throw std::runtime_error("Regnskabet er skrivebeskyttet");
}

void Book::check_not_closed() const {
  check_precondition(is_valid(), "check_not_closed", "is_valid()");
  if (closed) throw std::runtime_error("Regnskabet er afsluttet");
}

void Book::set_read_only(bool flag) {
  check_precondition(is_valid(), "set_read_only", "is_valid()");
  if (flag == read_only) return;
  Metadata changed_metadata = metadata;
  changed_metadata.set(read_only_label, flag ? "ja" : "nej");
  Journal changed = journal;
  changed.add_comment(*this, flag ? "Skrivebeskyttet" : "Skrivebeskyttelse ophævet", Transaction_or_invoice_number{});
  // A book of an older file version that becomes writable is rewritten whole
  // in the current version, in the same step as the new state: master data of
  // the current version beside the files of an older one (no customers,
  // products or invoices) would not open.
  const bool rewrite = !flag && metadata.file_version() != current_file_version;
  Grown_file new_posted_lines_file;
  commit_state(&changed, std::move(changed_metadata),
               rewrite ? [&](Book_files_batch& batch) { new_posted_lines_file = stage_registers(batch); }
                       : std::function<void(Book_files_batch&)>{});
  if (rewrite) posted_lines_file = std::move(new_posted_lines_file);
  read_only = flag;
}

void Book::set_closed() { Staged_close(*this).put_in_place(); }

void Book::change_dates(const Simple_date& first, const Simple_date& last) {
  check_precondition(is_valid(), "change_dates", "is_valid()");
  if (first == start_date && last == end_date) return;
  check_not_closed();
  check_not_read_only();
  if (!first.is_set()) throw std::runtime_error("Ugyldig startdato for regnskabet");
  if (!last.is_set()) throw std::runtime_error("Ugyldig slutdato for regnskabet");
  const bool first_changes = first != start_date;
  const bool last_changes = last != end_date;
  if (first_changes && journal.latest_date().is_set())
    throw std::runtime_error("Startdato for regnskabet kan ikke ændres, da der allerede er bogført posteringer");
  if (!(first < last)) throw std::runtime_error("Slutdato for regnskabet skal være senere end startdato");
  const Simple_date latest = journal.latest_date();
  if (last_changes && latest.is_set() && last < latest)
    throw std::runtime_error("Slutdato for regnskabet kan ikke ændres til " + last.to_string() +
                             "\nda der findes posteringer frem til " + latest.to_string());
  Metadata changed_metadata = metadata;
  set_start_date(changed_metadata, first);
  set_end_date(changed_metadata, last);
  Journal changed = journal;
  if (first_changes)
    changed.add_comment(*this, "Startdato ændret fra " + start_date.to_string() + " til " + first.to_string(),
                        Transaction_or_invoice_number{});
  if (last_changes)
    changed.add_comment(*this, "Slutdato ændret fra " + end_date.to_string() + " til " + last.to_string(),
                        Transaction_or_invoice_number{});
  commit_state(&changed, std::move(changed_metadata));
  start_date = first;
  end_date = last;
}

void Book::rename(const std::string& new_name) {
  check_precondition(is_valid(), "rename", "is_valid()");
  // The name as it stands, or typed again as the program would store it, is
  // no change: a name that an earlier version stored otherwise keeps its form.
  if (new_name == name) return;
  const std::string sanitized = new_book_name_form(new_name);
  if (sanitized == index_name_form(name)) return;
  check_not_read_only();
  if (sanitized.empty()) throw std::runtime_error("Regnskabets navn må ikke være tomt");
  refuse_undrawable_book_name(sanitized);
  const std::string old_name = name;
  Metadata changed_metadata = metadata;
  changed_metadata.set(book_name_label, sanitized);
  Journal changed = journal;
  changed.add_comment(*this, "Regnskabets navn ændret fra '" + old_name + "' til '" + sanitized + "'",
                      Transaction_or_invoice_number{});
  // The index entry and the book's own files change as one step, under the
  // index lock (which also refuses a name that is taken).
  Lineage new_lineage = lineage;
  Grown_file new_journal_file;
  get_user_files().rename_book(*owner, sanitized, [&](Book_files_batch& batch) {
    new_journal_file = stage_journal(batch, changed);
    batch.add_state(folder, changed_metadata, new_lineage, get_user_files().get_short_version());
  });
  swap_journals(journal, changed);
  journal_file = std::move(new_journal_file);
  metadata = std::move(changed_metadata);
  lineage = std::move(new_lineage);
  name = sanitized;
}

void Book::change_next_invoice_number(const Invoice_number& number) {
  check_precondition(is_valid(), "change_next_invoice_number", "is_valid()");
  check_not_read_only();
  if (!number.is_valid()) throw std::runtime_error("Ugyldig værdi for næste fakturanummer");
  if (number == debtor_accounting.next_invoice_number) return;
  Metadata changed_metadata = metadata;
  set_next_invoice_number(changed_metadata, number);
  Journal changed = journal;
  changed.add_comment(*this,
                      "Næste fakturanummer ændret fra " + debtor_accounting.next_invoice_number.to_string() +
                          " til " + number.to_string(),
                      Transaction_or_invoice_number{});
  commit_state(&changed, std::move(changed_metadata));
  debtor_accounting.next_invoice_number = number;
}

void Book::add_journal_comment(const std::string& text, const Transaction_or_invoice_number& key) {
  check_precondition(is_valid(), "add_journal_comment", "is_valid()");
  check_not_read_only();
  Journal changed = journal;
  changed.add_comment(*this, text, key);
  commit_state(&changed, metadata);
}

}  // namespace sarnik
