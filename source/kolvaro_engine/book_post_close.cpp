// Lines posted after the close that must reach the next period's book, the
// import of such lines into a daybook, and voucher files attached to daybook
// lines. Each operation writes every file it changes to a temporary first and
// puts them in place together; the book in memory changes only after that.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/folder_checks.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"
#include "foundation/quoting.hpp"
#include "foundation/simple_date.hpp"
#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/post_close_file.hpp"

namespace sarnik {

namespace fs = std::filesystem;

namespace {

// Where the master data keep each imported file: this label and the file's
// fingerprint name the key, the time of the import is its value.
constexpr std::string_view imported_post_close_file_label = "Indlæst fil med efterposteringer ";

// "bilag, dato, tekst, ...": the heading of a daybook file, as the user reads
// it.
std::string heading_text() {
  std::string text;
  for (const std::string& column : daybook_header()) text += (text.empty() ? "" : ", ") + column;
  return text;
}

// "2025-03-05 kl. 14:07:09" from a stored time; the stored text itself when
// it does not read.
std::string time_of_import_text(const std::string& stored) {
  const Simple_date_time time = try_parse_date_time(stored);
  if (!time.is_set()) return stored;
  std::string text = time.to_string();
  text.replace(text.find('T'), 1, " kl. ");
  return text;
}

}  // namespace

void Book::append_post_close_daybook_entries(const std::vector<Daybook_entry>& lines) {
  PRECONDITION(is_valid());
  std::vector<Daybook_entry> changed = post_close_entries;
  changed.insert(changed.end(), lines.begin(), lines.end());
  commit_state(nullptr, metadata,
               [&](Book_files_batch& batch) { batch.add_daybook(folder / "efterposteringer.csv", changed); });
  post_close_entries.swap(changed);
  logging::log_debug() << lines.size() << " post close daybook entries appended";
}

void Book::transfer_post_close_daybook_entries(const fs::path& path) {
  PRECONDITION(is_valid());
  if (post_close_entries.empty()) {
    logging::log_debug() << "no post close daybook entries to transfer";
    return;
  }
  // The export and the emptied list are put in place together: a file in the
  // book's own folder would be overwritten by the book's files (or overwrite
  // them), and the entries would be lost.
  if (lies_in_folder(path, folder))
    throw std::runtime_error("Efterposteringerne kan ikke overføres til en fil i regnskabets egen mappe");
  // The book's own file comes first, so the record of an interrupted
  // replacement lies in the book folder, where opening the book completes it.
  // A record names nothing outside its folder: the export is put in place,
  // durably, before the record is written, so a killed transfer leaves the
  // entries in the export (and perhaps still in the book), never in neither.
  Book_files_batch batch;
  const std::vector<Daybook_entry> none;
  batch.add_daybook(folder / "efterposteringer.csv", none);
  batch.add_daybook(path, post_close_entries);
  Metadata new_metadata = metadata;
  Lineage new_lineage = lineage;
  if (!read_only) batch.add_state(folder, new_metadata, new_lineage, get_user_files().get_short_version());
  batch.replace();
  post_close_entries.clear();
  metadata = std::move(new_metadata);
  lineage = std::move(new_lineage);
  logging::log_debug() << "post close daybook entries transferred to \"" << path_text(path) << '"';
}

bool Book::import_daybook_entries(const fs::path& path, const std::function<bool()>& accept_unchecked) {
  PRECONDITION(is_valid());
  check_not_read_only();
  check_not_closed();
  return import_daybook_entries(read_post_close_file(path), accept_unchecked);
}

bool Book::import_daybook_entries(const Post_close_file& file, const std::function<bool()>& accept_unchecked) {
  PRECONDITION(is_valid());
  // The file belongs in the book of the period after the one it came from;
  // a closed book is that earlier one, or one closed since.
  check_not_read_only();
  check_not_closed();
  const fs::path& path = file.path;
  const std::string name = in_quotes(path_text(path));
  if (!file.is_post_close_file)
    throw std::runtime_error("Filen " + name +
                             " er ikke en fil med efterposteringer:\nden første linje er hverken overskriften (" +
                             heading_text() + ") eller en kladdepost med en gyldig dato");
  const std::string damaged = "Filen " + name + " er beskadiget og kan ikke indlæses:\n" + file.damage;
  // A line too long to read left the file unread beyond it.
  if (file.fingerprint.empty()) throw std::runtime_error(damaged);

  // The same file twice would post its lines twice.
  const std::string imported_key = std::string(imported_post_close_file_label) + file.fingerprint;
  const std::string imported_at = metadata.value(imported_key);
  if (!imported_at.empty())
    throw std::runtime_error("Filen " + name + " er allerede indlæst i dette regnskab (" +
                             time_of_import_text(imported_at) + ")");

  if (file.has_sidecar && !file.sidecar_matches)
    throw std::runtime_error("Filen " + name + " stemmer ikke med sin kontrolsum i " +
                             in_quotes(path_text(fingerprint_path(path).filename())) +
                             ":\nfilen er ændret eller beskadiget, efter at den blev eksporteret, og kan ikke indlæses");
  if (!file.damage.empty()) throw std::runtime_error(damaged);

  const std::vector<Daybook_entry>& imported = file.entries;
  for (std::size_t n = 0; n < imported.size(); ++n) {
    const std::string& text = imported[n].date;
    const Simple_date date = try_parse_date(text);
    const std::string which = "Kladdepost nr. " + std::to_string(n + 1) + " i filen " + name;
    if (!date.is_set()) throw std::runtime_error(which + " har ingen gyldig dato (" + in_quotes(text) + ")");
    if (date < start_date || date > end_date)
      throw std::runtime_error(which + " er dateret " + date.to_string() + ", uden for regnskabsåret " +
                               start_date.to_string() + " - " + end_date.to_string());
  }
  if (!file.has_sidecar && !accept_unchecked()) {
    logging::log_debug() << "import of \"" << path_text(path) << "\" without a checksum file declined";
    return false;
  }

  std::vector<Daybook_entry> changed = daybook;
  changed.insert(changed.end(), imported.begin(), imported.end());
  Metadata changed_metadata = metadata;
  changed_metadata.set(imported_key, now().to_string());
  commit_state(nullptr, std::move(changed_metadata),
               [&](Book_files_batch& batch) { batch.add_daybook(folder / "kassekladde.csv", changed); });
  daybook.swap(changed);
  logging::log_debug() << imported.size() << " daybook entries imported from \"" << path_text(path) << '"';
  return true;
}

Daybook_vouchers::Add_result Book::add_daybook_voucher(const Transaction_or_invoice_number& key,
                                                       const fs::path& path) {
  PRECONDITION(is_valid());
  check_not_read_only();
  // The voucher list keeps its file and folder in step by itself; the master
  // data follow. Should they fail, the attachment is taken back, so the book
  // on disk and in memory is as it was.
  const Daybook_vouchers::Add_result result = daybook_vouchers.add(key, path);
  try {
    commit_state(nullptr, metadata);
  } catch (...) {
    const std::int32_t sequence = daybook_vouchers.last_sequence_number(key);
    const auto [first, last] = daybook_vouchers.voucher_list().equal_range(key);
    for (auto it = first; it != last; ++it) {
      if (it->sequence_number != sequence) continue;
      const Daybook_voucher_record added = *it;
      try {
        daybook_vouchers.remove(added);
      } catch (const std::exception& error) {
        report_internal_error("Tilknyttet bilagsfil kunne ikke fjernes igen: " + std::string(error.what()));
      }
      break;
    }
    throw;
  }
  return result;
}

}  // namespace sarnik
