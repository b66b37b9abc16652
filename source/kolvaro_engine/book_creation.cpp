// Creating, opening and restoring a book. Creating and restoring reserve a
// folder first and mark its owner existing only once the book is complete;
// only then does the index list it. A failed creation or restore thus leaves
// neither folder nor index entry behind, and a killed one no index entry.
// A restore over an existing book of the same name works the same way and
// lets the copy take over the book's index entry in the last step.
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/checksummed_file.hpp"
#include "foundation/logging.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/book_index.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/folder_copy.hpp"
#include "kolvaro_engine/journal_file.hpp"
#include "kolvaro_engine/restore_failure_text.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {

namespace fs = std::filesystem;

namespace {

// Whether the file's last line is complete and not empty, so that records
// appended to it start a line of their own.
bool ends_with_one_line_end(const fs::path& path) {
  Regular_ifstream in(path);
  char last[2] = {};
  if (!in.seekg(-2, std::ios::end) || !in.read(last, 2)) return false;
  return last[1] == '\n' && last[0] != '\n' && last[0] != '\r';
}

}  // namespace

Book Book::create_new_book(Kolvaro_user_files& user_files, const General_settings& general_settings,
                           const Temporary_settings& temporary_settings, const std::string& name,
                           const Simple_date& start_date, const Simple_date& end_date, const Layout& layout,
                           const Vat_codes& vat_codes, const std::vector<Daybook_entry>& daybook,
                           const Customers& customers, const std::vector<Product>& products,
                           const Invoices& invoices, const Debtor_accounting_data& debtor_accounting,
                           const std::map<std::string, std::string>& company_information) {
  try {
    Book book;
    book.user_files = &user_files;
    book.general_settings = &general_settings;
    book.temporary_settings = &temporary_settings;
    book.name = new_book_name_form(name);
    book.start_date = start_date;
    book.end_date = end_date;
    book.debtor_accounting = debtor_accounting;
    book.layout = layout;
    book.vat_codes = vat_codes;
    book.daybook = daybook;
    book.customers = customers;
    book.products = products;
    book.invoices = invoices;
    book.company_information = company_information;
    logging::log_debug() << "Book: new book \"" << book.name << "\", date_from " << start_date.to_string()
                         << ", date_to " << end_date.to_string();
    if (book.name.empty()) throw std::runtime_error("Regnskabets navn er tomt");
    refuse_undrawable_book_name(book.name);
    if (!start_date.is_set() || !end_date.is_set())
      throw std::runtime_error("Regnskabets start- eller slutdato er ugyldig");

    book.owner.emplace(user_files.reserve_book_folder(book.name));
    book.folder = book.owner->get_folder();
    const Simple_date_time time = now();
    book.metadata = Metadata(book.name, time, start_date, end_date, user_files.get_short_version(), false, false,
                             debtor_accounting.used, debtor_accounting.next_invoice_number);
    book.lineage = new_lineage_from_metadata(book.metadata);
    book.bind_voucher_collections(0);
    book.journal.add_comment(book, "Regnskab oprettet", Transaction_or_invoice_number{});
    book.save_all();
    book.owner->mark_existing();
    book.state_when_opened = book.metadata.uuid2();
    return book;
  } catch (const std::exception& error) {
    logging::log_error() << "Book() exception: " << error.what();
    throw;
  }
}

void Book::count_as_backed_up() {
  Metadata stamped = metadata;
  stamped.set(last_backup_label, stamped.value(last_update_label));
  metadata = save_metadata_file(stamped, metadata_file_path(folder));
}

void Book::bind_voucher_collections(int file_version, bool tidy) {
  daybook_vouchers = Daybook_vouchers::load(daybook_voucher_list_file_path(folder), daybook_voucher_folder_path(folder),
                                            file_version, tidy);
  vouchers = Vouchers::load(voucher_list_file_path(folder), voucher_folder_path(folder), file_version);
}

Book Book::open_existing_book(Kolvaro_user_files& user_files, const General_settings& general_settings,
                              const Temporary_settings& temporary_settings, const std::string& name) {
  try {
    logging::log_trace() << "Book: open existing book \"" << name << '"';
    Book book;
    book.user_files = &user_files;
    book.general_settings = &general_settings;
    book.temporary_settings = &temporary_settings;
    book.owner.emplace(user_files, utf_convert::sanitize(name, 256));
    book.folder = book.owner->get_folder();
    logging::log_debug() << "Book: existing book in folder " << path_text(book.folder);
    book.read_book_folder();
    book.check_stored_name(name);
    // Known by its own row, which an earlier version may have written in
    // another form than its master data.
    book.name = book.owner->get_name();
    if (book.metadata.file_version() != current_file_version && !book.read_only) {
      const bool backed_up = backed_up_since_last_update(book.metadata);
      book.save_all();
      if (backed_up) book.count_as_backed_up();
    }
    book.state_when_opened = book.metadata.uuid2();
    return book;
  } catch (const std::exception& error) {
    logging::log_error() << "Book read existing \"" << name << "\" exception: " << error.what();
    throw;
  }
}

Book Book::restore_from_folder(Kolvaro_user_files& user_files, const General_settings& general_settings,
                               const Temporary_settings& temporary_settings, const fs::path& unpacked_folder) {
  return restore(user_files, general_settings, temporary_settings, unpacked_folder, false);
}

Book Book::restore_replacing_existing(Kolvaro_user_files& user_files, const General_settings& general_settings,
                                      const Temporary_settings& temporary_settings, const fs::path& unpacked_folder) {
  return restore(user_files, general_settings, temporary_settings, unpacked_folder, true);
}

std::string Book::check_unpacked_book(const fs::path& unpacked_folder) {
  Book book;
  book.folder = unpacked_folder;
  book.read_book_folder();
  return book.name;
}

std::string Book::check_book_folder_as_it_lies(const fs::path& folder) {
  Book book;
  book.folder = folder;
  book.read_book_folder(false);
  return book.name;
}

Book Book::restore(Kolvaro_user_files& user_files, const General_settings& general_settings,
                   const Temporary_settings& temporary_settings, const fs::path& unpacked_folder,
                   bool replace_existing) {
  // Neither folder is there for the user to look into when the restore has
  // failed: the book's files are named by their paths in the book. The book
  // (and with it its new folder) outlives the handler, which looks into it.
  Book book;
  std::vector<fs::path> folders{unpacked_folder};
  try {
    logging::log_trace() << "Book: restore from folder \"" << path_text(unpacked_folder) << '"';
    book.user_files = &user_files;
    book.general_settings = &general_settings;
    book.temporary_settings = &temporary_settings;
    // A backup of a folder that a killed writer left half saved holds its
    // replacement record: it is completed first, as opening the folder
    // would, so that the name is read from the files as they were meant.
    complete_interrupted_replacements(unpacked_folder);
    const Metadata unpacked = Metadata::read(metadata_file_path(unpacked_folder));
    const std::string stored_name = unpacked.value(book_name_label);
    if (stored_name.empty()) throw std::runtime_error("Regnskabets navn er tomt");
    // The book being replaced stays locked, and listed, until the copy has
    // taken its place in the index.
    std::optional<Book_owner> replaced;
    if (replace_existing) {
      if (const auto existing = user_files.find_restored_book(stored_name))
        replaced.emplace(user_files, existing->name);
    }
    book.owner.emplace(replaced ? user_files.reserve_replacement_folder(*replaced, stored_name)
                                : user_files.reserve_book_folder(stored_name));
    book.folder = book.owner->get_folder();
    folders.push_back(book.folder);
    // The unpacked folder came from outside: links in it are refused, never
    // followed. Its files move into the new folder (or are copied from
    // another file system) and are made durable before the index names it.
    move_or_copy_folder_contents(unpacked_folder, book.folder);
    // The disk writes the folder while the book is read from it.
    Background_sync durable(book.folder);
    book.read_book_folder();
    durable.wait();
    if (!book.read_only) {
      // The archive's own stamp says whether its book was backed up as it
      // stands: the restore's note below changes nothing the user made.
      const bool backed_up = backed_up_since_last_update(book.metadata);
      const fs::path journal_path = book.folder / "posteringer.csv";
      const std::size_t restored_entries = book.journal.size();
      // On failure the book is dropped unfinished, folder and all: its
      // journal in memory may change first, and no copy of it is needed.
      book.journal.add_comment(book, "Indlæst fra sikkerhedskopi", Transaction_or_invoice_number{});
      if (book.metadata.file_version() == current_file_version && ends_with_one_line_end(journal_path)) {
        // The folder is listed nowhere until marked existing below, so the
        // journal may grow in place instead of being written anew: a failure
        // or a kill before that leaves a folder that no index names. Its new
        // fingerprint carries on from the sum of its check when read.
        const Fingerprinted_bytes* read = book.journal_file.known();
        append_to_checksummed_file(journal_path, journal_records_from(book.journal, restored_entries),
                                   read != nullptr ? &read->sum : nullptr);
        book.journal_file = Grown_file{};  // grown in place: no longer the file read
        book.commit_state(nullptr, book.metadata);
      } else {
        book.save_all();
      }
      if (backed_up) book.count_as_backed_up();
    }
    book.owner->mark_existing();
    book.name = book.owner->get_name();
    if (replaced) {
      // The index no longer lists the old folder: whatever stays of it is
      // no book, and later books skip its number.
      std::error_code error;
      fs::remove_all(replaced->get_folder(), error);
      if (error)
        logging::log_error() << "Book: could not remove the replaced folder \"" << path_text(replaced->get_folder())
                             << "\": " << error.message();
    }
    book.state_when_opened = book.metadata.uuid2();
    return book;
  } catch (const std::exception& error) {
    logging::log_error() << "Book() exception: " << error.what();
    rethrow_as_restore_failure(folders);
  }
}

}  // namespace sarnik
