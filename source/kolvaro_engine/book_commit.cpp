// Checking and committing: the dry run of a daybook, the posting of the
// daybook with its voucher files, and the posting of one invoice.
//
// A commit posts on copies of the journal and of the posted daybook lines and
// writes every file it changes (journal, posted lines, daybook or invoice
// register, master data and lineage) to its temporary before any of them
// replaces the old one, so that the folder never holds a journal with the
// posting beside a daybook that still holds its lines, or the reverse. The
// book in memory changes only after the files are in place.
#include <future>
#include <iterator>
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
#include "foundation/uuid.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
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

void check_voucher_file_names(const Daybook_vouchers::Record_set& voucher_files) {
  for (const Daybook_voucher_record& record : voucher_files) {
    if (!record.transaction_number.is_valid()) continue;
    const std::filesystem::path file_name = record.original_filename.filename();
    if (file_name.empty()) throw std::runtime_error("Filnavn for en af bilagsfilerne mangler");
    const std::string name = path_to_utf8(file_name);
    if (!filename_characters_allowed(name))
      throw std::runtime_error("Bilagsfilen " + in_quotes(name) +
                               "\nhar et uanvendeligt navn.\n"
                               "Som specialtegn, brug venligst kun mellemrum samt !#$%&'()+,-.;=@[]_`{}");
    if (filename_too_long(record.original_filename))
      throw std::runtime_error("Bilagsfilen " + in_quotes(name) +
                               "\nhar et navn, der er lidt vel langt - brug venligst et kortere navn");
  }
}

void Book::stage_journaled_daybook_entries(Book_files_batch& batch,
                                           const std::vector<Journaled_daybook_entry>& new_entries) const {
  batch.stage(folder / "bogførte_kladdeposter.csv", "bogførte kladdeposteringer", [&](std::ostream& out) {
    write_journaled_daybook_entries(out, journaled_daybook_entries, new_entries);
  });
}

Journal Book::copy_of_journal(std::size_t lines) const {
  // A plain copy is exactly full, so its first new entry would move the whole
  // journal again; room made first is kept by the assignment. The room for
  // texts is a guess: a bigger journal text costs one move, as before.
  Journal copy;
  const std::size_t entries = journal.size() + 3 * lines + 16;
  copy.reserve(entries, 48 * entries);
  copy = journal;
  return copy;
}

void Book::stage_journal_and_entries(Book_files_batch& batch, const Journal& changed_journal,
                                     const std::vector<Journaled_daybook_entry>& new_entries) const {
  // The two biggest files of a book are written side by side; they are put
  // in place with the others all the same.
  Book_files_batch entries_batch;
  auto entries_staged = std::async(std::launch::async,
                                   [&] { stage_journaled_daybook_entries(entries_batch, new_entries); });
  try {
    batch.add(folder, changed_journal);
  } catch (...) {
    entries_staged.wait();
    throw;
  }
  entries_staged.get();
  batch.take(entries_batch);
}

void Book::append_journaled_daybook_entries(std::vector<Journaled_daybook_entry>& new_entries) noexcept {
  // Growing by a share of the list keeps the moves of a long list rare;
  // should memory run out, the file already holds the lines and the next
  // opening of the book reads them.
  try {
    journaled_daybook_entries.insert(journaled_daybook_entries.end(), std::make_move_iterator(new_entries.begin()),
                                     std::make_move_iterator(new_entries.end()));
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
  check_voucher_file_names(voucher_files.voucher_list());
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
  check_voucher_file_names(voucher_files.voucher_list());

  // The posted lines only grow: the new ones are kept apart and appended
  // once the files are in place, instead of copying the whole list.
  Journal changed_journal = copy_of_journal(lines.size());
  std::vector<Journaled_daybook_entry> new_entries;
  changed_journal.add(*this, daybook, voucher_files, new_entries, invoices, Invoice_number{}, vat_codes,
                      start_date, end_date, *general_settings, *temporary_settings);
  // The files move, and are commented on, only once the posting stands:
  // their sequence numbers must be there before anything is written.
  changed_journal.check_sequence_numbers_left(files_to_move(voucher_files));
  std::vector<Daybook_entry> changed_post_close;
  if (!post_close_lines.empty()) {
    changed_post_close.reserve(post_close_entries.size() + post_close_lines.size());
    changed_post_close = post_close_entries;
    changed_post_close.insert(changed_post_close.end(), post_close_lines.begin(), post_close_lines.end());
  }

  // The posting, the emptied daybook and the post-close lines replace the
  // old files in one step.
  const std::vector<Daybook_entry> no_lines;
  Metadata new_metadata = metadata;
  Lineage new_lineage = lineage;
  {
    Book_files_batch batch;
    stage_journal_and_entries(batch, changed_journal, new_entries);
    batch.add_daybook(folder / "kassekladde.csv", no_lines);
    if (!post_close_lines.empty()) batch.add_daybook(folder / "efterposteringer.csv", changed_post_close);
    batch.add_state(folder, new_metadata, new_lineage, get_user_files().get_short_version());
    batch.replace();
  }
  swap_journals(journal, changed_journal);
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

  Journal changed_journal = copy_of_journal(lines.size() + 1);
  std::vector<Journaled_daybook_entry> new_entries;
  const Customer customer = customers.get(invoice.customer_uuid);
  changed_journal.add(*this, lines, voucher_files, new_entries, invoices, invoice.number, vat_codes, start_date,
                      end_date, *general_settings, *temporary_settings);
  // The comment on the customer follows, and one per voucher file once the
  // files have moved after the posting: all their numbers must be there
  // before anything is written.
  changed_journal.check_sequence_numbers_left(1 + files_to_move(voucher_files));
  changed_journal.add_comment(*this,
                              std::string(issued ? "udstedt til " : "registreret for ") + customer.name + ", (" +
                                  customer.internal_uuid + ")",
                              Transaction_or_invoice_number(invoice.number));
  Invoices changed_invoices = invoices;
  add_invoice(changed_invoices, invoice);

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
  {
    Book_files_batch batch;
    batch.add(folder, changed_invoices);
    stage_journal_and_entries(batch, changed_journal, new_entries);
    batch.add_state(folder, new_metadata, new_lineage, get_user_files().get_short_version());
    batch.replace();
  }
  invoices.swap(changed_invoices);
  swap_journals(journal, changed_journal);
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
  Journal changed_journal = copy_of_journal(comments.size());
  for (const Journal_comment& comment : comments) changed_journal.add_comment(*this, comment.text, comment.key);
  // As many saved states as comments, as the same comments added one by one
  // would leave: every state but the last stands only in the lineage.
  Metadata new_metadata = metadata;
  std::vector<Lineage_entry> rows = lineage.entries();
  const Simple_date_time time = now();
  for (std::size_t i = 1; i < comments.size(); ++i) rows.push_back(Lineage_entry{time, new_uuid_string()});
  Lineage new_lineage(std::move(rows));
  {
    Book_files_batch batch;
    batch.add(folder, changed_journal);
    batch.add_state(folder, new_metadata, new_lineage, get_user_files().get_short_version());
    batch.replace();
  }
  swap_journals(journal, changed_journal);
  metadata = std::move(new_metadata);
  lineage = std::move(new_lineage);
}

}  // namespace sarnik
