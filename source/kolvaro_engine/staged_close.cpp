/*
 * Prepares the closed state on copies of the book's master data and lineage, and moves them into
 * the book only once the files are replaced.
 */
#include "kolvaro_engine/staged_close.hpp"

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {

Staged_close::Staged_close(Book& book) : book_(book) {
  check_precondition(book.is_valid(), "set_closed", "is_valid()");
  if (book.closed) return;
  metadata_ = book.metadata;
  metadata_.set(closed_label, "ja");
  lineage_ = book.lineage;
  batch_.add_state(book.folder, metadata_, lineage_, book.get_user_files().get_short_version());
  pending_ = true;
}

void Staged_close::put_in_place() {
  if (!pending_) return;
  // A throw here leaves the book in memory untouched and the batch still pending.
  batch_.replace();
  pending_ = false;
  book_.metadata = std::move(metadata_);
  book_.lineage = std::move(lineage_);
  book_.closed = true;
  logging::log_debug() << "book '" << book_.name << "' closed";
}

}  // namespace sarnik
