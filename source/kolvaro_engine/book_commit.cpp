// Checking and committing: the dry run of a daybook, the posting of the
// daybook with its voucher files, and the posting of one invoice.
//
// A commit checks the posting first and adds it second, onto the journal
// itself with a way back (the posted daybook lines are kept apart until the
// end), and writes every file it changes (journal, posted lines, daybook or
// invoice register, master data and lineage) to its temporary before any of
// them replaces the old one, so that the folder never holds a journal with
// the posting beside a daybook that still holds its lines, or the reverse. A
// failure takes the posting off the journal again, so the book in memory is
// as before; otherwise the rest of the book changes after the files are in
// place. The two big files grow: their old bytes are copied and only the new
// records written, the fingerprint carried on from what was known of them.
#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"
#include "foundation/quoting.hpp"
#include "foundation/thread_start.hpp"
#include "foundation/utf_convert.hpp"
#include "foundation/uuid.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/journal_file.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_engine/voucher_file_names.hpp"

namespace sarnik {

namespace {

// The files a commit moves into the voucher folder, each of which then gets
// a comment in the journal.
std::size_t files_to_move(const Daybook_vouchers& voucher_files) {
  std::size_t count = 0;
  for (const Daybook_voucher_record& record : voucher_files.voucher_list())
    if (record.transaction_number.is_valid()) ++count;
  return count;
}

}  // namespace

void check_voucher_file_names(const Daybook_vouchers::Record_set& voucher_files,
                              const std::vector<Daybook_entry>& lines) {
  for (const Daybook_voucher_record& record : voucher_files) {
    if (!record.transaction_number.is_valid()) continue;
    const std::filesystem::path file_name = record.original_filename.filename();
    if (file_name.empty()) throw std::runtime_error("Filnavn for en af bilagsfilerne mangler");
    // Names are posted as the cleaning gives them, so that every file an
    // earlier version attached posts; what remains refused is told with the
    // line and with every character that shows as nothing made visible.
    if (!filename_too_long(stored_voucher_file_name(record.original_filename))) continue;
    const std::string text = "Bilagsfilen " + in_quotes(utf_convert::visible_form(path_to_utf8(file_name))) +
                             "\nhar et navn, der er lidt vel langt - brug venligst et kortere navn";
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const Daybook_entry& entry) {
      return Transaction_or_invoice_number(entry.voucher) == record.transaction_number;
    });
    if (line == lines.end()) throw std::runtime_error(text);
    throw Journal::daybook_error(text, static_cast<std::uint32_t>(line - lines.begin() + 1));
  }
}

const Fingerprinted_bytes* Book::Grown_file::known() const { return bytes && *bytes ? &**bytes : nullptr; }

Book::Grown_file Book::written_whole(Placed_bytes bytes, std::size_t records, std::string last_record) {
  Grown_file file;
  file.bytes = std::move(bytes);
  file.records = records;
  file.as_written = true;
  file.last_record = std::move(last_record);
  return file;
}

std::string Book::record_of(const Journal& journal, std::size_t position) {
  return position < journal.size() ? journal_record(journal, position) : std::string();
}

std::string Book::record_of(const Journaled_daybook_entries& lines, std::size_t position) {
  return position < lines.size() ? journaled_daybook_record(lines[position]) : std::string();
}

Book::Grown_file Book::stage_journal(Book_files_batch& batch, const Journal& changed) const {
  logging::log_debug() << "saving journal";
  if (!changed.book_balance().is_null()) fatal_internal_error("Ubalance i posteringsjournal!");
  // The file grows when it holds, as written, the beginning of `changed`.
  const std::size_t kept = journal_file.records;
  const bool grows = journal_file.known() && journal_file.as_written && kept <= changed.size() &&
                     record_of(changed, kept - 1) == journal_file.last_record;
  auto bytes = batch.stage_grown(
      folder / "posteringer.csv", "posteringer", grows ? journal_file.known() : nullptr,
      [&](std::ostream& out) { write_journal_records(out, changed, kept); },
      [&](std::ostream& out) { write_journal(out, changed); });
  return written_whole(std::move(bytes), changed.size(), record_of(changed, changed.size() - 1));
}

Book::Grown_file Book::stage_journaled_daybook_entries(Book_files_batch& batch,
                                                       const std::vector<Journaled_daybook_entry>& new_entries) const {
  const std::size_t kept = posted_lines_file.records;
  const bool grows = posted_lines_file.known() && posted_lines_file.as_written &&
                     kept == journaled_daybook_entries.size() &&
                     record_of(journaled_daybook_entries, kept - 1) == posted_lines_file.last_record;
  auto bytes = batch.stage_grown(
      folder / "bogførte_kladdeposter.csv", "bogførte kladdeposteringer",
      grows ? posted_lines_file.known() : nullptr,
      [&](std::ostream& out) { write_journaled_daybook_records(out, new_entries); },
      [&](std::ostream& out) {
        write_journaled_daybook_entries(out, journaled_daybook_entries);
        write_journaled_daybook_records(out, new_entries);
      });
  return written_whole(std::move(bytes), journaled_daybook_entries.size() + new_entries.size(),
                       new_entries.empty() ? record_of(journaled_daybook_entries, journaled_daybook_entries.size() - 1)
                                           : journaled_daybook_record(new_entries.back()));
}

void Book::stage_journal_and_entries(Book_files_batch& batch, const Journal& changed,
                                     const std::vector<Journaled_daybook_entry>& new_entries, Grown_file& after_journal,
                                     Grown_file& after_entries) const {
  // The two biggest files of a book are written side by side; they are put
  // in place with the others all the same.
  // Without a thread to be had, they are written one after the other here.
  Book_files_batch entries_batch;
  auto entries_staged =
      start_beside([&] { after_entries = stage_journaled_daybook_entries(entries_batch, new_entries); });
  try {
    after_journal = stage_journal(batch, changed);
  } catch (...) {
    // Work not begun is left undone.
    if (entries_staged.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) entries_staged.wait();
    throw;
  }
  entries_staged.get();
  batch.take(entries_batch);
}

void Book::append_journaled_daybook_entries(const std::vector<Journaled_daybook_entry>& new_entries) noexcept {
  // Should memory run out, the file already holds the lines and the next
  // opening of the book reads them.
  try {
    journaled_daybook_entries.append(new_entries);
  } catch (const std::bad_alloc&) {
    fatal_internal_error("Ikke nok hukommelse til bogførte kladdeposter");
  }
}

std::vector<Posting> Book::check(const std::vector<Daybook_entry>& lines, std::ostream* warnings) const {
  check_precondition(is_valid(), "check", "is_valid()");
  return check(lines, daybook_vouchers, Invoice_number{}, warnings);
}

std::vector<Posting> Book::check(const std::vector<Daybook_entry>& lines, const Daybook_vouchers& voucher_files,
                                 const Invoice_number& invoice, std::ostream* warnings) const {
  check_precondition(is_valid(), "check", "is_valid()");
  // The lines of an invoice are no daybook lines to name.
  check_voucher_file_names(voucher_files.voucher_list(), invoice.is_valid() ? std::vector<Daybook_entry>{} : lines);
  return journal.check(*this, lines, voucher_files, invoices, invoice, vat_codes, start_date, end_date,
                       *general_settings, *temporary_settings, warnings);
}

void Book::commit_daybook_and_vouchers(const std::vector<Daybook_entry>& lines, Daybook_vouchers& voucher_files,
                                       bool& posted, std::set<Transaction_or_invoice_number>& moved_keys) {
  moved_keys.clear();
  Daybook_vouchers::Record_set moved;
  try {
    commit_daybook_and_vouchers(lines, voucher_files, {}, posted, moved);
  } catch (...) {
    for (const Daybook_voucher_record& record : moved) moved_keys.insert(record.transaction_number);
    throw;
  }
  for (const Daybook_voucher_record& record : moved) moved_keys.insert(record.transaction_number);
}

void Book::commit_daybook_and_vouchers(const std::vector<Daybook_entry>& lines, Daybook_vouchers& voucher_files,
                                       const std::vector<Daybook_entry>& post_close_lines, bool& posted,
                                       Daybook_vouchers::Record_set& moved) {
  posted = false;
  moved.clear();
  check_precondition(is_valid(), "commit_daybook_and_vouchers", "is_valid()");
  check_not_read_only();
  logging::log_debug() << "commit_daybook_and_vouchers: " << lines.size() << " lines, " << post_close_lines.size()
                       << " post close lines";

  // The lines as shown are kept even when the posting is then refused.
  update_daybook(lines);
  check_voucher_file_names(voucher_files.voucher_list(), daybook);

  // The posting goes onto the journal itself, checked first and added
  // second; should anything after that fail, the way back takes it off
  // again. The posted lines only grow: the new ones are kept apart and
  // appended once the files are in place.
  const Journal::Mark way_back = journal.mark();
  std::vector<Journaled_daybook_entry> new_entries;
  std::vector<Daybook_entry> changed_post_close;
  Metadata new_metadata = metadata;
  Lineage new_lineage = lineage;
  Grown_file new_journal_file;
  Grown_file new_posted_lines_file;
  try {
    journal.add(*this, daybook, voucher_files, new_entries, invoices, Invoice_number{}, vat_codes, start_date,
                end_date, *general_settings, *temporary_settings);
    // The files move, and are commented on, only once the posting stands:
    // their sequence numbers must be there before anything is written.
    journal.check_sequence_numbers_left(files_to_move(voucher_files));
    if (!post_close_lines.empty()) {
      changed_post_close.reserve(post_close_entries.size() + post_close_lines.size());
      changed_post_close = post_close_entries;
      changed_post_close.insert(changed_post_close.end(), post_close_lines.begin(), post_close_lines.end());
    }

    // The posting, the emptied daybook and the post-close lines replace the
    // old files in one step.
    const std::vector<Daybook_entry> no_lines;
    Book_files_batch batch;
    stage_journal_and_entries(batch, journal, new_entries, new_journal_file, new_posted_lines_file);
    batch.add_daybook(folder / "kassekladde.csv", no_lines);
    if (!post_close_lines.empty()) batch.add_daybook(folder / "efterposteringer.csv", changed_post_close);
    batch.add_state(folder, new_metadata, new_lineage, get_user_files().get_short_version());
    batch.replace();
  } catch (...) {
    journal.roll_back(way_back);
    throw;
  }
  journal_file = std::move(new_journal_file);
  posted_lines_file = std::move(new_posted_lines_file);
  append_journaled_daybook_entries(new_entries);
  daybook.clear();
  if (!post_close_lines.empty()) post_close_entries.swap(changed_post_close);
  metadata = std::move(new_metadata);
  lineage = std::move(new_lineage);
  posted = true;
  logging::log_debug() << "commit_daybook_and_vouchers: daybook posted";

  vouchers.commit(voucher_files, moved,
                  [this](const std::vector<Journal_comment>& comments) { add_journal_comments(comments); });
}

void Book::commit_invoice(const Invoice& invoice, const std::vector<Daybook_entry>& lines,
                          Daybook_vouchers& voucher_files, bool issued) {
  check_precondition(is_valid(), "commit_invoice", "is_valid()");
  check_precondition(debtor_accounting_is_used(), "commit_invoice", "debtor_accounting_is_used()");
  check_precondition(customers.uuid_exists(invoice.customer_uuid), "commit_invoice",
                     "customers.uuid_exists(invoice.customer_uuid)");
  check_not_read_only();
  check_invoice_reads_back(invoice);
  check_voucher_file_names(voucher_files.voucher_list());
  logging::log_debug() << "commit_invoice: " << invoice.number.to_string() << ", " << lines.size() << " lines";

  const Customer customer = customers.get(invoice.customer_uuid);
  // F9999999 is the last number there is. The next number stays there
  // rather than becoming empty: a debtor book without a valid next number
  // would not open again, and a second invoice on F9999999 is refused by the
  // check as a used number.
  Debtor_accounting_data changed_debtor_accounting = debtor_accounting;
  Invoice_number& next = changed_debtor_accounting.next_invoice_number;
  if (next.is_valid() && next.next().is_valid()) next = next.next();
  Metadata new_metadata = metadata;
  set_next_invoice_number(new_metadata, next);
  Lineage new_lineage = lineage;
  Invoices changed_invoices;
  // On the journal itself, with the way back as for the daybook.
  const Journal::Mark way_back = journal.mark();
  std::vector<Journaled_daybook_entry> new_entries;
  Grown_file new_journal_file;
  Grown_file new_posted_lines_file;
  try {
    journal.add(*this, lines, voucher_files, new_entries, invoices, invoice.number, vat_codes, start_date, end_date,
                *general_settings, *temporary_settings);
    // The comment on the customer follows, and one per voucher file once the
    // files have moved after the posting: all their numbers must be there
    // before anything is written.
    journal.check_sequence_numbers_left(1 + files_to_move(voucher_files));
    journal.add_comment(*this,
                        std::string(issued ? "udstedt til " : "registreret for ") + customer.name + ", (" +
                            customer.internal_uuid + ")",
                        Transaction_or_invoice_number(invoice.number));
    changed_invoices = invoices;
    add_invoice(changed_invoices, invoice);

    Book_files_batch batch;
    batch.add(folder, changed_invoices);
    stage_journal_and_entries(batch, journal, new_entries, new_journal_file, new_posted_lines_file);
    batch.add_state(folder, new_metadata, new_lineage, get_user_files().get_short_version());
    batch.replace();
  } catch (...) {
    journal.roll_back(way_back);
    throw;
  }
  invoices.swap(changed_invoices);
  journal_file = std::move(new_journal_file);
  posted_lines_file = std::move(new_posted_lines_file);
  append_journaled_daybook_entries(new_entries);
  debtor_accounting = changed_debtor_accounting;
  metadata = std::move(new_metadata);
  lineage = std::move(new_lineage);
  logging::log_debug() << "commit_invoice: invoice posted";

  std::set<Transaction_or_invoice_number> moved_keys;
  vouchers.commit(voucher_files, moved_keys,
                  [this](const std::vector<Journal_comment>& comments) { add_journal_comments(comments); });
}

void Book::add_journal_comments(const std::vector<Journal_comment>& comments) {
  check_precondition(is_valid(), "add_journal_comments", "is_valid()");
  check_not_read_only();
  if (comments.empty()) return;
  // As many saved states as comments, as the same comments added one by one
  // would leave: every state but the last stands only in the lineage.
  Metadata new_metadata = metadata;
  std::vector<Lineage_entry> rows = lineage.entries();
  const Simple_date_time time = now();
  for (std::size_t i = 1; i < comments.size(); ++i) rows.push_back(Lineage_entry{time, new_uuid_string()});
  Lineage new_lineage(std::move(rows));
  // On the journal itself, with the way back as for a posting.
  const Journal::Mark way_back = journal.mark();
  Grown_file new_journal_file;
  try {
    for (const Journal_comment& comment : comments) journal.add_comment(*this, comment.text, comment.key);
    Book_files_batch batch;
    new_journal_file = stage_journal(batch, journal);
    batch.add_state(folder, new_metadata, new_lineage, get_user_files().get_short_version());
    batch.replace();
  } catch (...) {
    journal.roll_back(way_back);
    throw;
  }
  journal_file = std::move(new_journal_file);
  metadata = std::move(new_metadata);
  lineage = std::move(new_lineage);
}

}  // namespace sarnik
