// Lines posted after the close that must reach the next period's book, the
// import of such lines into a daybook, and voucher files attached to daybook
// lines. Each operation writes every file it changes to a temporary first and
// puts them in place together; the book in memory changes only after that.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files_batch.hpp"

namespace sarnik {

namespace fs = std::filesystem;

namespace {

// Whether `path` names a place inside `folder` (or the folder itself), links
// and ".." resolved as far as the path exists.
bool lies_in_folder(const fs::path& path, const fs::path& folder) {
  std::error_code error;
  const fs::path target = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) return false;
  const fs::path base = fs::weakly_canonical(folder, error);
  if (error) return false;
  auto t = target.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++t) {
    if (b->empty()) continue;  // a trailing separator
    if (t == target.end() || *t != *b) return false;
  }
  return true;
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
  // replacement lies in the book folder, where opening the book completes it
  // (and so puts the export in place).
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

void Book::import_daybook_entries(const fs::path& path) {
  PRECONDITION(is_valid());
  check_not_read_only();
  std::ifstream in(path, std::ios::in | std::ios::binary);
  const std::vector<Daybook_entry> imported = read_daybook(in);
  std::vector<Daybook_entry> changed = daybook;
  changed.insert(changed.end(), imported.begin(), imported.end());
  commit_state(nullptr, metadata,
               [&](Book_files_batch& batch) { batch.add_daybook(folder / "kassekladde.csv", changed); });
  daybook.swap(changed);
  logging::log_debug() << imported.size() << " daybook entries imported from \"" << path_text(path) << '"';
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
