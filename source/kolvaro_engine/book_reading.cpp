// Reading a book folder in its fixed order, each register file through its
// checksum sidecar, and the checks that make the folder one consistent book.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/file_system.hpp"
#include "foundation/key_value_file.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/thread_start.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/book_index.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/journal_file.hpp"
#include "kolvaro_engine/layout_file.hpp"

namespace sarnik {

namespace fs = std::filesystem;

namespace {

// A register file read with its context: any failure names the file. The
// file is read once; its fingerprint, computed on the way, decides at the
// end whether what was read counts. A file that fails its check is refused
// as such, also when it did not read as a register either. Returns the
// bytes read.
Placed_bytes read_register(const fs::path& path, std::string_view noun,
                           const std::function<void(fingerprint_checked_ifile&)>& read) {
  try {
    fingerprint_checked_ifile in(path, false);
    const auto refused = [&] {
      // A file the system would not let be read is told by why, not as a
      // file that fails its check.
      if (const std::error_code error = in.read_error())
        return std::runtime_error(with_danish_reason("Fejl ved læsning af filen \"" + path.string() + "\"", error) +
                                  "\n" + danish_remedy(error, false));
      return std::runtime_error(failed_check_text(path));
    };
    try {
      read(in);
    } catch (...) {
      if (!in.matches()) throw refused();
      throw;
    }
    if (!in.matches()) throw refused();
    return std::make_shared<const std::optional<Fingerprinted_bytes>>(in.bytes());
  } catch (const std::exception& error) {
    throw std::runtime_error("Fejl ved læsning af fil med " + std::string(noun) + ", \"" + path_text(path) +
                             "\":\n" + user_error_text(error));
  }
}

// Through the file layer, so that a test can fail the look: a name that is
// not there (nor a folder on the way) is absent, and a look that fails for
// another reason cannot tell, which is raised as a file that cannot be read
// (Read_error), with the system's reason.
bool file_present(const fs::path& path) {
  struct stat status {};
  if (file_system().status(path, status, true) == 0) return true;
  const std::error_code code(errno, std::generic_category());
  if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory) return false;
  throw Read_error(path, code);
}

}  // namespace

void Book::read_book_folder(bool tidy) {
  logging::log_debug() << "Reading book data from folder " << path_text(folder);
  // A writer killed halfway through a save left a record of it: the save is
  // finished (or, if it had not begun, undone) before anything is read. What
  // it had staged outside a record is of no use to anyone and would only be
  // packed into every backup: the folder's lock is ours, so it goes.
  if (tidy) {
    complete_interrupted_replacements(folder);
    remove_leftover_temporaries(folder);
  }
  metadata = Metadata::read(metadata_file_path(folder));
  metadata.log();
  const int version = metadata.file_version();
  if (version > current_file_version)
    throw std::runtime_error("Regnskabet er oprettet med en nyere version (" + metadata.value(program_version_label) +
                             ") af Kolvaro end denne\nog kan ikke indlæses med denne version af Kolvaro\n");

  // The name in the index's form, which is how the index lists the book:
  // earlier versions stored a name with a byte-order mark in front in the
  // master data as given, and without it in the index.
  name = index_name_form(metadata.value(book_name_label));
  const std::string first_text = metadata.value(first_day_label);
  const std::string last_text = metadata.value(last_day_label);
  if (first_text.empty() || last_text.empty())
    throw std::runtime_error("Regnskabets start- eller slutdato er ugyldig");
  start_date = Simple_date(first_text);
  end_date = Simple_date(last_text);

  closed = metadata.value(closed_label) == "ja";
  read_only = metadata.value(read_only_label) == "ja";
  debtor_accounting.used = metadata.value(debtor_accounting_label) == "ja";
  debtor_accounting.next_invoice_number = Invoice_number(metadata.value(next_invoice_number_label));
  if (debtor_accounting.used && !debtor_accounting.next_invoice_number.is_valid())
    throw std::runtime_error("Værdi for næste fakturanummer er ugyldig");

  // Every save of file version 4 writes the lineage with its sidecar, so such
  // a book without them has lost its history: that is damage, read (and
  // refused) like any changed file. Older books begin one when next saved.
  const fs::path lineage_path = lineage_file_path(folder);
  lineage = version >= 4 || file_present(lineage_path) ? read_lineage_file(lineage_path)
                                                       : new_lineage_from_metadata(metadata);
  if (metadata.uuid1() != lineage_ancestor_uuid(lineage))
    throw std::runtime_error("Konsistensfejl i regnskabet: metadata og slægtslinje stemmer ikke overens");

  if (logging::effective_level() >= logging::severity_level::debug) {
    std::string summary = "book name: \"" + name + "\"; from " + start_date.to_string() + ", to " +
                          end_date.to_string() + ", layout version: " + std::to_string(version) +
                          ", last update: " + metadata.value(last_update_label) +
                          ", last backup: " + get_last_backup_time().to_string();
    if (closed) summary += ", closed";
    if (read_only) summary += ", read only";
    if (debtor_accounting.used) summary += ", debtor accounting used";
    summary += ", next invoice number " + debtor_accounting.next_invoice_number.to_string();
    logging::log_debug() << summary;
  }

  read_register(chart_of_accounts_file_path(folder), "kontoplan", [&](fingerprint_checked_ifile& in) {
    layout = read_layout(in);
    if (debtor_accounting.used) {
      const Account_description debtor = layout.get(std::string_view("&deb"));
      if (!debtor.is_valid())
        throw std::runtime_error("Konsistenscheck fejlede: debitorkonto med genvej &deb ikke fundet");
      debtor_accounting.debtor_account = debtor.number;
    }
  });
  logging::log_debug() << "Layout read";

  if (version >= 4) {
    read_register(folder / "kunder.csv", "kunderegister", [&](fingerprint_checked_ifile& in) { customers = read_customers(in); });
    logging::log_debug() << "Customers read";
    read_register(folder / "varer.csv", "vareregister", [&](fingerprint_checked_ifile& in) { products = read_products(in); });
    logging::log_debug() << "Products read";
    read_register(folder / "fakturaer.csv", "fakturaer", [&](fingerprint_checked_ifile& in) { invoices = read_invoices(in); });
    logging::log_debug() << "Invoices read";
  }

  // The two big files are read side by side. Should both be damaged, the
  // journal's fault is the one reported, as when they were read in turn.
  Journaled_daybook_entries posted_lines;
  Grown_file read_posted_lines_file;
  std::future<void> posted_lines_read = start_beside([&] {
    bool as_written = false;
    read_posted_lines_file.bytes =
        read_register(folder / "bogførte_kladdeposter.csv", "bogførte kassekladdeposter",
                      [&](fingerprint_checked_ifile& in) {
                        as_written = read_journaled_daybook_entries(in, posted_lines, in.size());
                      });
    read_posted_lines_file.records = posted_lines.size();
    read_posted_lines_file.last_record = record_of(posted_lines, posted_lines.size() - 1);
    read_posted_lines_file.as_written = as_written && version == current_file_version;
  });
  Grown_file read_journal_file;
  try {
    bool as_written = false;
    read_journal_file.bytes = read_register(folder / "posteringer.csv", "posteringer", [&](fingerprint_checked_ifile& in) {
      Journal read = read_journal(in, layout, start_date, end_date, version, as_written, in.size());
      swap_journals(journal, read);
    });
    read_journal_file.records = journal.size();
    read_journal_file.last_record = record_of(journal, journal.size() - 1);
    read_journal_file.as_written = as_written && version == current_file_version;
  } catch (...) {
    posted_lines_read.wait();
    throw;
  }
  logging::log_debug() << "Journal read";
  posted_lines_read.get();
  journaled_daybook_entries = std::move(posted_lines);
  journal_file = std::move(read_journal_file);
  posted_lines_file = std::move(read_posted_lines_file);
  logging::log_debug() << "Journaled daybook entries read";

  read_register(folder / "momskoder.csv", "momskoder", [&](fingerprint_checked_ifile& in) { vat_codes = read_vat_codes(in); });
  logging::log_debug() << "Vat codes read";

  const fs::path company_path = folder / "firma.csv";
  if (file_present(company_path)) {
    read_register(company_path, "firmadata", [&](fingerprint_checked_ifile& in) {
      company_information.clear();
      read_key_value_file(in, company_information);
    });
    logging::log_debug() << "company information read";
  } else {
    logging::log_debug() << "company information not found";
  }

  read_register(folder / "kassekladde.csv", "kassekladde", [&](fingerprint_checked_ifile& in) { daybook = read_daybook(in); });
  logging::log_debug() << "Daybook read";

  const fs::path post_close_path = folder / "efterposteringer.csv";
  if (file_present(post_close_path)) {
    read_register(post_close_path, "efterposteringer",
                  [&](fingerprint_checked_ifile& in) { post_close_entries = read_daybook(in); });
    logging::log_debug() << "post close daybook entries read";
  } else {
    logging::log_debug() << "post close daybook entries not found";
  }

  bind_voucher_collections(version, tidy);
  logging::log_debug() << "voucher lists read";

  Money sum;
  for (const auto& [number, account] : layout) {
    if (!account.is_regular_account()) continue;
    sum += journal.balance(*this, Account_or_invoice_number(number));
  }
  if (!sum.is_null()) throw std::runtime_error("Konsistenscheck fejlede - regnskabet balancerer ikke!");
}

void Book::check_stored_name(const std::string& index_name) const {
  if (index_name_form(index_name) != name)
    throw std::runtime_error("Intern fejl ved åbning af eksisterende regnskab " + in_visible_quotes(index_name) +
                             "\nI regnskabets stamdata er navnet " + in_visible_quotes(name) +
                             "\nPrøv at genskabe regnskabet fra seneste back-up");
}

void Book::check_existing_book(const Book_owner& owner) {
  PRECONDITION(owner.holds_lock());
  logging::log_debug() << "Book: check existing book \"" << owner.get_name() << '"';
  Book book;
  book.folder = owner.get_folder();
  book.read_book_folder();
  book.check_stored_name(owner.get_name());
}

}  // namespace sarnik
